// The start commands of share-link transfer and smart links: read the records
// strictly, start the task in the common frame and answer with its id. A
// refused argument leaves no id, history row or registry entry.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "batch/smart_link/smart_link_executor.h"
#include "batch/task_frame.h"
#include "batch/transfer/transfer_executor.h"
#include "commands/batch/batch_args.h"
#include "commands/batch/batch_commands.h"

namespace vextral::commands::batch {
namespace {

namespace vb = vextral::batch;

// Takes the usernames alone, in record order and with duplicates kept, so that the config JSON
// built from them carries no bduss, stoken or bdstoken.
std::vector<std::string> usernames(const std::vector<vb::BaiduTransferTargetAccount>& accounts) {
    std::vector<std::string> names;
    for (const auto& account : accounts) names.push_back(account.username);
    return names;
}

// A fixed password goes to the drive as typed, so only what the drive takes is let through.
bool is_share_password(const std::string& pwd) {
    // The size counts bytes. "a1B2" passes and "a1B" does not; one Chinese character and a letter
    // also make four bytes in UTF-8, but its bytes are no ASCII letters or digits. The parameter
    // is unsigned char because isalnum is undefined for the negative values a plain char can hold.
    return pwd.size() == 4 && std::all_of(pwd.begin(), pwd.end(), [](unsigned char c) { return std::isalnum(c); });
}

// Links and accounts are stored with the task and echoed in its history and
// log: each text has a bound, and a refusal names the text.
constexpr std::size_t kLongestSurl = 256;
// Bounds the pwd of a link, whose form is not checked here; the rule of four letters or digits is
// for the share_pwd of a smart link only.
constexpr std::size_t kLongestCode = 64;
// 1,048,576, used for the input_text of a smart link alone.
constexpr std::size_t kLongestInputText = 1024 * 1024;

// Returns nothing, so a text over its bound can stop the command only by an exception out of
// check_text_bound. An empty list passes.
void check_links(const std::string& key, const std::vector<vb::BaiduShareLink>& links) {
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Counts from one for the reader: the first link under the key "links" gives "links 的第 1
        // 项的 ", which the name of the text then completes.
        const auto item = fmt::format("{} 的第 {} 项的 ", key, i + 1);
        check_text_bound(key, item + "surl ", links[i].surl, kLongestSurl);
        check_text_bound(key, item + "pwd ", links[i].pwd, kLongestCode);
        check_text_bound(key, item + "raw_url ", links[i].raw_url, kLongestStoredText);
    }
}

// The same walk for accounts, with one shared bound for all five texts.
void check_accounts(const std::string& key, const std::vector<vb::BaiduTransferTargetAccount>& accounts) {
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const auto item = fmt::format("{} 的第 {} 项的 ", key, i + 1);
        const auto& account = accounts[i];
        // The pairs hold references into the account, so no cookie is copied for the check.
        for (const auto& [name, text] : {std::pair<std::string_view, const std::string&>{"save_path ", account.save_path},
                                         {"bduss ", account.bduss},
                                         {"stoken ", account.stoken},
                                         {"bdstoken ", account.bdstoken},
                                         {"username ", account.username}}) {
            // The name becomes a std::string first because a string and a string_view are not
            // joined with + before C++26.
            check_text_bound(key, item + std::string(name), text, kLongestStoredText);
        }
    }
}

}  // namespace

// Both lists are read and checked before the task starts. Links go first, so when both lists are
// bad the refusal is about the links.
CommandResult batch_baidu_transfer_save(const CommandArgs& args, CommandContext& context) {
    auto links = read_record_argument(args, "links", vb::read_share_links);
    check_links("links", links);
    auto accounts = read_record_argument(args, "targetAccounts", vb::read_target_accounts);
    check_accounts("targetAccounts", accounts);
    std::vector<std::string> surls;
    // The surls are copied here because the links themselves are moved into the task below.
    for (const auto& link : links) surls.push_back(link.surl);
    nlohmann::json config = {{"accounts", usernames(accounts)}, {"links", surls}};
    vb::BatchTaskSpec spec{"transfer_save", std::move(config), "百度批量转存失败: {}", "批量转存失败: {}"};
    // Executor and window are copied out so that the task holds its own and keeps no reference to
    // the context.
    auto executor = context.services.transfer_executor;
    auto window = context.window;
    return vb::start_batch_task(batch_task_services(context), std::move(spec),
                                [executor, window, links = std::move(links), accounts = std::move(accounts)](
                                    const std::string& id, const runtime::CancellationToken& token) {
                                    return executor->execute(window, id, links, accounts, token);
                                });
}

// Everything that can be refused is settled before start_batch_task_with_result. Unlike the plain
// transfer, the task hands back a JSON text, which its failure can carry too.
CommandResult batch_smart_link_transfer(const CommandArgs& args, CommandContext& context) {
    auto config = read_record_argument(args, "config", vb::read_smart_link_config);
    check_text_bound("config", "config 的 input_text ", config.input_text, kLongestInputText);
    check_links("config", config.links);
    check_accounts("config", config.target_accounts);
    // An empty share_pwd passes and means that no fixed password was given.
    if (!config.share_pwd.empty() && !is_share_password(config.share_pwd)) {
        return services::command_error("分享密码必须为4位字母或数字");
    }
    // Built before config is moved into the task, since it reads the accounts and the link count
    // from it. The share password and the input text are left out.
    nlohmann::json history = {{"accounts", usernames(config.target_accounts)},
                              {"links_count", config.links.size()},
                              {"share_period", config.share_period}};
    vb::BatchTaskSpec spec{"smart_link", std::move(history), "智能转链失败: {}", "智能转链失败: {}"};
    auto executor = context.services.smart_link_executor;
    auto window = context.window;
    return vb::start_batch_task_with_result(
        batch_task_services(context), std::move(spec),
        [executor, window, config = std::move(config)](const std::string& id, const runtime::CancellationToken& token)
            -> std::expected<std::optional<std::string>, vb::TaskFailure> {
            // With no result at all there is nothing to report but the error text.
            auto result = executor->execute(window, id, config, token);
            if (!result) return std::unexpected(vb::TaskFailure(std::move(result.error())));
            // Stored with the keys in record order, as the result event sends them.
            auto json = vb::smart_link_result_json(*result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            // A result that holds a failure still ends the task as failed, but its JSON goes
            // along, so what was recorded up to then is not lost.
            if (result->failure) return std::unexpected(vb::TaskFailure(*result->failure, std::move(json)));
            return json;
        });
}

}  // namespace vextral::commands::batch
