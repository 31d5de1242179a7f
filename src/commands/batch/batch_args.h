#pragma once
// Argument readers the batch commands need beyond CommandArgs: raw records
// (which may come as arrays), text lists and 32-bit limits.

#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/cookie_bounds.h"
#include "services/command.h"
#include "common/command_args.h"
#include "batch/executor/batch_executor.h"
#include "batch/task_frame.h"

namespace vextral::commands::batch {

const nlohmann::json& raw_argument(const common::CommandArgs& args, const std::string& key);
std::vector<std::string> text_list_argument(const common::CommandArgs& args, const std::string& key);
// A text list of drive paths: no item holds a control character.
std::vector<std::string> path_list_argument(const common::CommandArgs& args, const std::string& key);
// One drive path, bounded as an item of a list.
std::string path_argument(const common::CommandArgs& args, const std::string& key);
// Refuses a text longer than `most` bytes as the argument `key`, naming `field`.
void check_text_bound(const std::string& key, std::string_view field, std::string_view text, std::size_t most);
// Texts of accounts and links stored with a task (a path, a cookie, a link's
// parts) have the same bound as a path, and as every command's cookie.
inline constexpr std::size_t kLongestStoredText = kLongestCookie;
std::optional<std::int32_t> optional_i32_argument(const common::CommandArgs& args, const std::string& key);

// "bduss", "stoken" and "bdstoken", read in this order.
file_api::Account read_drive_account(const common::CommandArgs& args);
// What the common task frame needs of a start command's context.
vextral::batch::BatchTaskServices batch_task_services(services::CommandContext& context);

// Runs a record reader on an argument; its error becomes the argument error.
template <typename Reader>
auto read_record_argument(const common::CommandArgs& args, const std::string& key, Reader reader) {
    auto record = reader(raw_argument(args, key));
    if (!record) throw common::ArgumentError(key, record.error());
    return std::move(*record);
}

}  // namespace vextral::commands::batch
