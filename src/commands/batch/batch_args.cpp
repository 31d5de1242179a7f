#include "commands/batch/batch_args.h"

#include <algorithm>

#include <fmt/format.h>

#include "batch/record_reader.h"
#include "commands/account_args.h"
#include "net/header_value.h"

namespace vextral::commands::batch {

const nlohmann::json& raw_argument(const common::CommandArgs& args, const std::string& key) { return args.raw(key); }

namespace {
// Paths and keywords go into the task's stored configuration and its history
// answers: each has a bound.
constexpr std::size_t kLongestItem = 4096;

void check_length(const std::string& key, std::size_t index, const std::string& item) {
    if (item.size() > kLongestItem) {
        throw common::ArgumentError(key, fmt::format("{} 的第 {} 项过长: 最多 {} 字节", key, index + 1, kLongestItem));
    }
}

bool has_control_character(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A path stays on one line as well.
void check_path(const std::string& key, std::size_t index, const std::string& item) {
    if (has_control_character(item)) {
        throw common::ArgumentError(key, fmt::format("{} 的第 {} 项不能包含控制字符", key, index + 1));
    }
}
}  // namespace

void check_text_bound(const std::string& key, std::string_view field, std::string_view text, std::size_t most) {
    if (text.size() > most) throw common::ArgumentError(key, fmt::format("{}过长: 最多 {} 字节", field, most));
}

std::string path_argument(const common::CommandArgs& args, const std::string& key) {
    auto path = args.text(key);
    check_text_bound(key, key + " ", path, kLongestItem);
    if (has_control_character(path)) throw common::ArgumentError(key, fmt::format("{} 不能包含控制字符", key));
    return path;
}

std::vector<std::string> text_list_argument(const common::CommandArgs& args, const std::string& key) {
    std::vector<std::string> items;
    try {
        items = vextral::batch::read_text_list(raw_argument(args, key));
    } catch (const vextral::batch::RecordError& e) {
        throw common::ArgumentError(key, e.what());
    }
    for (std::size_t i = 0; i < items.size(); ++i) check_length(key, i, items[i]);
    return items;
}

std::vector<std::string> path_list_argument(const common::CommandArgs& args, const std::string& key) {
    auto paths = text_list_argument(args, key);
    for (std::size_t i = 0; i < paths.size(); ++i) check_path(key, i, paths[i]);
    return paths;
}

vextral::batch::BatchTaskServices batch_task_services(services::CommandContext& context) {
    auto& services = context.services;
    return {context.window, services.history_db, services.batch_registry, services.clock};
}

std::optional<std::int32_t> optional_i32_argument(const common::CommandArgs& args, const std::string& key) {
    return args.optional_i32(key);
}

file_api::Account read_drive_account(const common::CommandArgs& args) {
    // A task keeps its account for requests made long after the start, so a
    // cookie is refused here rather than at its first request: a line break
    // would end the request header early.
    auto stored_cookie = [](const std::string& key, const std::string& value) {
        check_text_bound(key, key + " ", value, kLongestStoredText);
        if (!net::is_valid_header_value(value)) throw common::ArgumentError(key, vextral::batch::kCookieWithLineBreak);
    };
    return account_of(args, {.with_bdstoken = true, .check_cookie = stored_cookie});
}

}  // namespace vextral::commands::batch
