/*
 * Sets up a run, lists folders page by page, sorts failures into kinds and closes the run by its
 * counters. start_drive_run builds the DriveRun the other functions take. Both listings hand
 * collect_pages a function that fetches one page, one through the retry rule and one with a plain
 * request. Request failures pass through step_error, so callers can branch on the kind instead of
 * the text. close_drive_run reads the counters, so all booking must be done before it.
 */
#include "batch/run/drive_run.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

namespace vextral::batch {
namespace {

constexpr std::string_view kSessionExpiredPrefix = "SESSION_EXPIRED";
// A configured interval of 0 would make a polling loop query without a pause. With this floor 20
// ms becomes 100 ms, while 500 ms stays.
constexpr std::chrono::milliseconds kLeastPollingInterval{100};

StepError session_expired() { return {StepError::Kind::SessionExpired, std::string(kSessionExpiredText)}; }

// Only the start of the text is compared, so details after the marker do not hide an expired
// session.
bool names_expired_session(std::string_view text) { return text.starts_with(kSessionExpiredPrefix); }

// Compares ids and paths in order: pages of different length, or with the same entries in another
// order, count as different.
bool same_page(std::span<const file_api::FileItem> a, std::span<const file_api::FileItem> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.fs_id == y.fs_id && x.path == y.path; });
}

// Pages `fetch(page)` on until a short page; `fetch` answers one page or fails.
// A drive that hands the same full page again would be listed for ever.
template <typename Fetch>
StepResult<std::vector<file_api::FileItem>> collect_pages(DriveRun& run, Fetch fetch) {
    std::vector<file_api::FileItem> entries;
    // Where the last collected page begins in `entries`. It is an index because appending may move
    // the storage; the span is rebuilt from it each round. With pages of 100, after page 2 it is
    // 100 and the span covers entries 100 to 199.
    std::size_t previous_start = 0;
    for (std::int32_t page = 1; page <= kMaxListingPages; ++page) {
        if (run.token.is_cancelled()) return std::unexpected(StepError::cancelled());
        StepResult<file_api::FileListResponse> listing = fetch(page);
        if (!listing) return std::unexpected(std::move(listing.error()));
        std::span<const file_api::FileItem> previous(entries.data() + previous_start, entries.size() - previous_start);
        // This must come before the append, which moves the items out of the listing and may
        // invalidate the span. An empty page is not taken for a repeat; page_full decides about
        // it.
        if (page > 1 && !listing->list.empty() && same_page(listing->list, previous)) {
            return std::unexpected(StepError::failed(fmt::format("第 {} 页与上一页相同，未能列完", page)));
        }
        previous_start = entries.size();
        std::move(listing->list.begin(), listing->list.end(), std::back_inserter(entries));
        // The entries of the last page are already appended here, so a short page still counts in
        // full.
        if (!listing->page_full) return entries;
    }
    return std::unexpected(StepError::failed(fmt::format("超过 {} 页，未能列完", kMaxListingPages)));
}

}  // namespace

pacing::PacedCall DriveRun::paced(std::string api_word, std::string label, bool log_notices) const {
    pacing::RetryLogSink sink;
    if (log_notices) {
        // The sink takes its own copy of the reporter, so it does not depend on this run staying
        // alive. Without notices the sink stays empty.
        sink = [reporter = reporter](std::string_view level, std::string_view message) {
            reporter.log(std::string(level), std::string(message));
        };
    }
    // The limiter is dereferenced here, so a run must not be given a null one.
    return {*limiter, {account_id, std::move(api_word)}, std::move(label), 3, std::move(sink), token};
}

runtime::Clock::Duration DriveRun::polling_interval() const {
    return std::max<runtime::Clock::Duration>(std::chrono::milliseconds(config.polling_interval), kLeastPollingInterval);
}

DriveRun start_drive_run(const DriveRunParts& parts, const platform::Window& window, const std::string& task_id,
                         const DriveAccount& account, const runtime::CancellationToken& token,
                         std::string program_log_name, std::string_view log_target) {
    // This copy is what the run keeps, so settings changed later do not reach a run already
    // started.
    auto config = parts.config->current().batch_operations;
    // A chunk of nothing would never end the run.
    config.batch_size = std::max<std::uint64_t>(config.batch_size, 1);
    DriveRun run{
        .reporter = {window, task_id, parts.history_db, parts.clock, log_target, std::move(program_log_name)},
        .account = account,
        .token = token,
        .config = config,
        .client = parts.client->bound_to(token),
        .limiter = parts.rate_limiter,
        .clock = parts.clock,
        .account_id = pacing::pacing_account_id_from_cookie(account.bduss, parts.find_uk),
        .started_at = parts.clock->unix_seconds(),
        .counters = {},
    };
    // The stored log of a task holds the lines of its own run only.
    if (parts.history_db) (void)parts.history_db->clear_logs("batch", task_id);
    return run;
}

RunResult<void> close_drive_run(const DriveRun& run, std::string_view run_name, const std::string& done_line,
                                const std::string& more) {
    const auto& c = run.counters;
    // A text in `more` fails the run even with no errors counted, while skipped items alone do
    // not. With 8 done, 2 failed, 1 skipped and `more` set to "x", the counts read "成功 8，失败 2，跳过
    // 1；x".
    if (c.errors == 0 && more.empty()) {
        run.reporter.log("success", done_line);
        return {};
    }
    auto failures = fmt::format("成功 {}，失败 {}，跳过 {}{}{}", c.success, c.errors, c.skipped, more.empty() ? "" : "；",
                                more);
    run.reporter.log("error", fmt::format("{}结束，有失败项: {}", run_name, failures));
    return std::unexpected(fmt::format("有失败项: {}", failures));
}

StepError step_error(const DriveRun& run, const pacing::RetryError& error) {
    using Kind = pacing::RetryError::Kind;
    // The token is asked before the session is looked at, so a request that broke off because of a
    // stop is not reported as a failure, whatever its own error says.
    if (error.kind == Kind::Cancelled || run.token.is_cancelled()) return StepError::cancelled();
    // An expired session can also arrive as plain text under another kind, so the message is
    // checked too. Either way the step carries the one fixed text.
    if (error.kind == Kind::SessionExpired || names_expired_session(error.message)) return session_expired();
    return StepError::failed(error.message);
}

StepError step_error(const DriveRun& run, const file_api::DriveError& error) {
    // Here the token is the only sign of a stop, since no kind of the client's error is consulted.
    if (run.token.is_cancelled()) return StepError::cancelled();
    if (names_expired_session(error.message)) return session_expired();
    return StepError::failed(error.message);
}

StepResult<std::vector<file_api::FileItem>> list_all_entries(DriveRun& run, const std::string& dir,
                                                             std::int32_t page_size, const std::string& label) {
    // Each page is a paced call of its own, so a retry repeats that page alone and the pages
    // already collected are kept.
    return collect_pages(run, [&](std::int32_t page) -> StepResult<file_api::FileListResponse> {
        auto listing = paced_drive_call(run.paced("file_list", label, false), [&] {
            return run.client.list_files(run.account.bduss, run.account.stoken, dir, page, page_size);
        });
        if (!listing) return std::unexpected(step_error(run, listing.error()));
        return std::move(*listing);
    });
}

StepResult<std::vector<file_api::FileItem>> list_all_entries_unpaced(DriveRun& run, const std::string& dir,
                                                                     std::int32_t page_size) {
    return collect_pages(run, [&](std::int32_t page) -> StepResult<file_api::FileListResponse> {
        auto listing = run.client.list_files(run.account.bduss, run.account.stoken, dir, page, page_size);
        if (!listing) return std::unexpected(step_error(run, listing.error()));
        // No retry rule judges the answer here, so its errno is checked by hand. The test for -6
        // must come first, or the general one below would turn an expired session into an ordinary
        // failure.
        if (listing->errno_code == -6) return std::unexpected(session_expired());
        if (listing->errno_code != 0) return std::unexpected(StepError::failed(fmt::format("errno={}", listing->errno_code)));
        return std::move(*listing);
    });
}

}  // namespace vextral::batch
