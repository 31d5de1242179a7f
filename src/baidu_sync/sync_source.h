#pragma once
// What a sync task copies from, as the two JSON texts of its row hold it:
//   - `source_config`: one object whose form follows `sync_type` ("share",
//     "friend", "group"); the friend and group forms carry the picked folders;
//   - `source_selected_dirs`: an array of source folder paths, one pass each.
// Only the task form composes them. The readers here are strict (duplicate
// keys, trailing text, wrong types and out-of-range integers are refused,
// unknown keys skipped, nesting limited to 127 levels), and every refusal ends
// with where reading stopped: "missing field `share_pwd` at line 1 column 42".
// The drive's answer to a friend or group transfer is read the same way as
// file_api::BaiduTransferResponse (`errno` required, `total`, `limit` 0 when absent).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json_record.h"

namespace vextral::baidu_sync {

struct BaiduShareSourceConfig {
    std::string share_url;   // the line the link was taken from, as entered
    std::string share_surl;  // the short code after "/s/", leading "1" included
    std::string share_pwd;   // the extraction code, "" when none
};

struct FriendDirectorySelection {
    std::string msg_id;  // the friend's share message holding the folder
    std::string fs_id;
    std::string path;
    std::string server_filename;
    std::int64_t from_uk = 0;  // required, but a run uses the config's friend_uk
    std::int64_t to_uk = 0;    // required, but a run uses the account's uk
};

struct BaiduFriendSourceConfig {
    std::int64_t friend_uk = 0;  // sender of every listing and transfer
    std::string friend_name;
    std::optional<std::string> friend_avatar;
    std::vector<FriendDirectorySelection> selected_directories;
};

struct GroupDirectorySelection {
    std::string gid;
    std::string msg_id;  // the group library message holding the folder
    std::string fs_id;
    std::string path;
    std::string server_filename;
    std::int64_t from_uk = 0;  // the member who shared the message; sent with listings and transfers
};

struct BaiduGroupSourceConfig {
    std::string gid;
    std::string group_name;
    std::vector<GroupDirectorySelection> selected_directories;
};

// Reads one of the three configurations (or a selection) from its text.
template <typename Config>
[[nodiscard]] std::expected<Config, std::string> read_source_config(std::string_view text) {
    return common::parse_json_as<Config>(text);
}

// Reads `source_selected_dirs`. A text that is not an array of strings is
// refused with the reader's message, on which a run fails.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_selected_dirs(std::string_view text);

// Checks that `text` reads as the configuration that `sync_type` names; an
// unknown type is refused with "未知的同步类型: {}".
[[nodiscard]] std::expected<void, std::string> check_source_config(std::string_view sync_type, std::string_view text);


}  // namespace vextral::baidu_sync

namespace vextral::common {

template <>
struct RecordTraits<baidu_sync::BaiduShareSourceConfig> {
    using R = baidu_sync::BaiduShareSourceConfig;
    static constexpr std::string_view name = "BaiduShareSourceConfig";
    static constexpr auto fields =
        std::make_tuple(field("share_url", &R::share_url, Presence::Required),
                        field("share_surl", &R::share_surl, Presence::Required),
                        field("share_pwd", &R::share_pwd, Presence::Required));
};

template <>
struct RecordTraits<baidu_sync::FriendDirectorySelection> {
    using R = baidu_sync::FriendDirectorySelection;
    static constexpr std::string_view name = "FriendDirectorySelection";
    static constexpr auto fields = std::make_tuple(
        field("msg_id", &R::msg_id, Presence::Required), field("fs_id", &R::fs_id, Presence::Required),
        field("path", &R::path, Presence::Required), field("server_filename", &R::server_filename, Presence::Required),
        field("from_uk", &R::from_uk, Presence::Required), field("to_uk", &R::to_uk, Presence::Required));
};

template <>
struct RecordTraits<baidu_sync::BaiduFriendSourceConfig> {
    using R = baidu_sync::BaiduFriendSourceConfig;
    static constexpr std::string_view name = "BaiduFriendSourceConfig";
    static constexpr auto fields = std::make_tuple(
        field("friend_uk", &R::friend_uk, Presence::Required), field("friend_name", &R::friend_name, Presence::Required),
        field("friend_avatar", &R::friend_avatar, Presence::Optional),
        field("selected_directories", &R::selected_directories, Presence::Required));
};

template <>
struct RecordTraits<baidu_sync::GroupDirectorySelection> {
    using R = baidu_sync::GroupDirectorySelection;
    static constexpr std::string_view name = "GroupDirectorySelection";
    static constexpr auto fields = std::make_tuple(
        field("gid", &R::gid, Presence::Required), field("msg_id", &R::msg_id, Presence::Required),
        field("fs_id", &R::fs_id, Presence::Required), field("path", &R::path, Presence::Required),
        field("server_filename", &R::server_filename, Presence::Required),
        field("from_uk", &R::from_uk, Presence::Required));
};

template <>
struct RecordTraits<baidu_sync::BaiduGroupSourceConfig> {
    using R = baidu_sync::BaiduGroupSourceConfig;
    static constexpr std::string_view name = "BaiduGroupSourceConfig";
    static constexpr auto fields =
        std::make_tuple(field("gid", &R::gid, Presence::Required), field("group_name", &R::group_name, Presence::Required),
                        field("selected_directories", &R::selected_directories, Presence::Required));
};

}  // namespace vextral::common
