/*
 * Starts the batch tasks for sharing folders, cleaning out advertising files and inserting them,
 * and runs the scan that lists what a clean-up would match. Each start command reads the account
 * and a request, builds the config from them, then moves both into a task body that the common
 * frame runs. The scan works differently: it runs inside the command and returns its matches
 * directly. Scan and clean-up read folders, scope and keywords through one helper, so the same
 * arguments give both the same selection.
 */
#include "commands/batch/share_ads_commands.h"

#include <string_view>

#include <fmt/format.h>

#include "batch/ads/clean_ads_executor.h"
#include "batch/ads/insert_ads_executor.h"
#include "batch/ads/keywords.h"
#include "batch/share/batch_share_executor.h"
#include "batch/share_password.h"
#include "commands/batch/batch_args.h"

namespace vextral::commands::batch {
namespace {

namespace vb = vextral::batch;

// The body of a task that runs one executor's `execute` with its request.
template <typename Executor, typename Request>
vb::BatchTaskBody run_executor_task(std::shared_ptr<const Executor> executor, platform::Window window,
                                    file_api::Account account, Request request) {
    // The body owns everything it needs, including a share of the executor, so it does not depend
    // on the command's locals or context. The lambda is not mutable, so execute receives the
    // account and request as const.
    return [executor = std::move(executor), window = std::move(window), account = std::move(account),
            request = std::move(request)](const std::string& task_id, const runtime::CancellationToken& token) {
        return executor->execute(window, task_id, account, request, token);
    };
}

// This wrapper and the two after it each tie one executor type to its request type, and let the
// context's pointer convert to a pointer to const, which template deduction alone would not do.
vb::BatchTaskBody run_batch_share_task(std::shared_ptr<const vb::BatchShareExecutor> executor, platform::Window window,
                                       file_api::Account account, vb::BatchShareRequest request) {
    return run_executor_task(std::move(executor), std::move(window), std::move(account), std::move(request));
}

vb::BatchTaskBody run_clean_ads_task(std::shared_ptr<const vb::CleanAdsExecutor> executor, platform::Window window,
                                     file_api::Account account, vb::CleanAdsRequest request) {
    return run_executor_task(std::move(executor), std::move(window), std::move(account), std::move(request));
}

vb::BatchTaskBody run_insert_ads_task(std::shared_ptr<const vb::InsertAdsExecutor> executor, platform::Window window,
                                      file_api::Account account, vb::InsertAdsRequest request) {
    return run_executor_task(std::move(executor), std::move(window), std::move(account), std::move(request));
}

// Starts the task; its error end writes `failure` ("批量分享失败: {}") to the
// system log and as the closing line.
[[nodiscard]] services::CommandResult start_task(services::CommandContext& context, std::string operation_type, nlohmann::json config,
                              std::string failure, vb::BatchTaskBody body) {
    // The failure text is given twice because the spec has separate fields for the system log and
    // the closing line.
    vb::BatchTaskSpec spec{std::move(operation_type), std::move(config), failure, failure};
    return vb::start_batch_task(batch_task_services(context), std::move(spec), std::move(body));
}

}  // namespace

services::CommandResult batch_share_files(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = read_drive_account(args);
    vb::BatchShareRequest request;
    request.target_dirs = path_list_argument(args, "targetDirs");
    request.recursive_dirs = args.boolean("recursiveDirs");
    request.recursive_files = args.boolean("recursiveFiles");
    request.share_period = args.i32("sharePeriod");
    request.share_pwd = args.text("sharePwd");
    // An empty password skips the format check and is passed on as it is. A non-empty one has to
    // pass here, so a bad password is refused before a task exists.
    if (!request.share_pwd.empty() && !vb::is_valid_share_password(request.share_pwd)) {
        return services::command_error(std::string(vb::kInvalidSharePasswordText));
    }
    // Must come before the request is moved below. The folders are recorded as a count, and the
    // share password is left out of the config.
    nlohmann::json config = {{"recursive_dirs", request.recursive_dirs},
                             {"recursive_files", request.recursive_files},
                             {"share_period", request.share_period},
                             {"target_count", request.target_dirs.size()}};
    auto body = run_batch_share_task(context.services.batch_share_executor, context.window, std::move(account),
                                     std::move(request));
    return start_task(context, "share", std::move(config), "批量分享失败: {}", std::move(body));
}

namespace {

// The folders, the scope and the keywords of a clean-up, as both the scan and
// the run read them.
vb::CleanAdsRequest clean_ads_request(const common::CommandArgs& args) {
    vb::CleanAdsRequest request;
    request.target_dirs = path_list_argument(args, "targetDirs");
    request.recursive = args.boolean("recursive");
    // Only the keywords that usable_keywords keeps reach the request, so callers must check for an
    // empty list before they scan or delete.
    request.keywords = vb::usable_keywords(text_list_argument(args, "keywords"));
    return request;
}

// A blank keyword is part of every name: cleaning by it would delete everything.
constexpr std::string_view kNoKeyword = "至少需要一个非空关键词";

// Besides the matches, the answer reports the scanned and failed folders, so the interface can
// tell when a listing is incomplete.
nlohmann::ordered_json scan_json(const vb::CleanAdsScan& scan) {
    auto matches = nlohmann::ordered_json::array();
    for (const auto& match : scan.matches) matches.push_back({{"path", match.path}, {"is_dir", match.is_dir}});
    return {{"matches", std::move(matches)},
            {"scanned_folders", scan.scanned_folders},
            {"failed_folders", scan.failed_folders}};
}

}  // namespace

// Runs to its end before answering, without a task or an id. The token passed to the executor is a
// fresh one that nobody else holds, so no stop command can reach it.
services::CommandResult scan_clean_ads(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = read_drive_account(args);
    auto request = clean_ads_request(args);
    // Same check as in batch_clean_ads, so keywords refused for the run are refused for the scan
    // too.
    if (request.keywords.empty()) return services::command_error(std::string(kNoKeyword));
    // The scan only lists; nothing stops it but its end, and it deletes nothing.
    auto scan = context.services.clean_ads_executor->scan(context.window, account, request, runtime::CancellationToken{});
    if (!scan) return services::command_error(fmt::format("扫描广告文件失败: {}", scan.error().text()));
    return scan_json(*scan);
}

services::CommandResult batch_clean_ads(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = read_drive_account(args);
    auto request = clean_ads_request(args);
    // Reads the list a second time as it was given, for the config. If three keywords are sent and
    // one is unusable, the config shows three while the request works with two.
    auto keywords = text_list_argument(args, "keywords");
    // This has to stay ahead of start_task: it is what keeps a clean-up without usable keywords
    // from starting.
    if (request.keywords.empty()) return services::command_error(std::string(kNoKeyword));
    const auto& given = args.payload();
    // An absent key and an explicit null are treated alike and leave confirmed_paths at its
    // default. The contains test must come first, because reading a missing key from a const JSON
    // object is undefined. Any other value is read as a path list, under the same length and
    // control-character rules as the folders.
    if (given.contains("confirmedPaths") && !given["confirmedPaths"].is_null()) {
        request.confirmed_paths = path_list_argument(args, "confirmedPaths");
    }
    nlohmann::json config = {{"keywords", keywords},
                             {"recursive", request.recursive},
                             {"target_count", request.target_dirs.size()}};
    // The request is given away here, so config has to be complete by this point.
    auto body = run_clean_ads_task(context.services.clean_ads_executor, context.window, std::move(account),
                                   std::move(request));
    return start_task(context, "clean_ads", std::move(config), "批量清理广告失败: {}", std::move(body));
}

services::CommandResult batch_insert_ads(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = read_drive_account(args);
    vb::InsertAdsRequest request;
    request.source_paths = path_list_argument(args, "sourcePaths");
    request.target_dirs = path_list_argument(args, "targetDirs");
    request.recursive = args.boolean("recursive");
    // Kept in a local because it is used twice: the request gets the usable keywords, while the
    // config records the list as it was sent.
    auto keywords = text_list_argument(args, "keywords");
    request.keywords = vb::usable_keywords(keywords);
    request.conflict_action = args.text("conflictAction");
    // Source files and target folders are recorded as counts only; the paths themselves travel in
    // the request.
    nlohmann::json config = {{"conflict_action", request.conflict_action},
                             {"keywords", keywords},
                             {"recursive", request.recursive},
                             {"source_count", request.source_paths.size()},
                             {"target_count", request.target_dirs.size()}};
    // Account and request are moved into the body, so neither may be used after this line.
    auto body = run_insert_ads_task(context.services.insert_ads_executor, context.window, std::move(account),
                                    std::move(request));
    return start_task(context, "insert_ads", std::move(config), "批量插广告失败: {}", std::move(body));
}

}  // namespace vextral::commands::batch
