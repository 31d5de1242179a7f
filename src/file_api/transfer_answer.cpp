/*
 * Turns a transfer answer into a reason, a list of conflicting names, an outcome per entry and a
 * refusal text, without keeping state. The answer's errno picks which part is read: 4 the
 * duplicates list, 12 the per-item info. conflicting_names is the shared step: entry_outcomes and
 * transfer_refusal both build on it.
 */
#include "file_api/transfer_answer.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "file_api/errno_message.h"

namespace vextral::file_api {
namespace {

constexpr std::int32_t kFileLimitErrno = 130;
constexpr std::int32_t kPartlySavedErrno = 12;
constexpr std::int32_t kDuplicatesErrno = 4;

// "/docs/a.txt" gives "a.txt", a path without a slash is returned whole, and one ending in a slash
// gives an empty string.
std::string last_component(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The limit the answer names for its counts, as the split takes it.
std::optional<std::int64_t> named_limit(const BaiduShareTransferResponse& answer) {
    // target_file_nums_limit wins when both are present; with neither the result is empty and the
    // counts are not used.
    return answer.target_file_nums_limit ? answer.target_file_nums_limit : answer.non_vip_limit;
}

}  // namespace

std::string transfer_reason(const BaiduShareTransferResponse& answer) {
    if (!answer.show_msg.empty()) return answer.show_msg;
    auto limit = named_limit(answer);
    // Errno 12 also covers partial saves, so the counts must prove the limit: 600 files against
    // 500 qualify, 500 against 500 do not.
    if (answer.errno_code == kPartlySavedErrno && answer.target_file_nums && limit && *answer.target_file_nums > *limit) {
        return fmt::format("{}（{} 个文件，上限 {}）", errno_message(kFileLimitErrno), *answer.target_file_nums, *limit);
    }
    return {};
}

std::vector<std::string> conflicting_names(const BaiduShareTransferResponse& answer) {
    std::vector<std::string> names;
    if (answer.errno_code == kDuplicatesErrno && answer.duplicated) {
        for (const auto& item : answer.duplicated->list) {
            names.push_back(item.server_filename.empty() ? last_component(item.path) : item.server_filename);
        }
    } else if (answer.errno_code == kPartlySavedErrno) {
        for (const auto& item : answer.info) {
            if (item.errno_code == kNameTaken) names.push_back(last_component(item.path));
        }
    }
    // Drops entries whose path gave no name, so a refusal does not list blanks.
    std::erase(names, std::string());
    return names;
}

std::vector<EntryOutcome> entry_outcomes(const BaiduShareTransferResponse& answer, const std::vector<std::string>& names) {
    auto conflicts = conflicting_names(answer);
    // A duplicates answer refuses the request as a whole: its items say nothing was saved.
    std::vector<std::string> saved;
    if (answer.errno_code != kDuplicatesErrno) {
        for (const auto& item : answer.info) {
            if (item.errno_code == 0) saved.push_back(last_component(item.path));
        }
    }
    auto holds = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    std::vector<EntryOutcome> outcomes;
    outcomes.reserve(names.size());
    for (const auto& name : names) {
        // Outcomes line up with names by index. With errno 12, a marked 0 and b marked kNameTaken,
        // the names a, b, c give Saved, Conflict, Unsaid. Conflict is tested first and wins if a
        // name is in both lists.
        outcomes.push_back(holds(conflicts, name) ? EntryOutcome::Conflict
                           : holds(saved, name)   ? EntryOutcome::Saved
                                                  : EntryOutcome::Unsaid);
    }
    return outcomes;
}

std::string transfer_refusal(const BaiduShareTransferResponse& answer) {
    auto text = errno_message(answer.errno_code);
    if (auto conflicts = conflicting_names(answer); !conflicts.empty()) {
        text = fmt::format("{}: {}", errno_message(kNameTaken), fmt::join(conflicts, ", "));
    }
    return with_drive_reason(std::move(text), transfer_reason(answer));
}

}  // namespace vextral::file_api
