/*
 * Holds the answers that the friend calls of the client parse, from the friend list through a
 * conversation down to the files shared in it. Each answer has an errno_code beside its payload,
 * and that code must be checked first, because the payload members may be missing and then keep
 * their defaults. The structs give those defaults, while the RecordTraits give the JSON keys, the
 * required ones and the readers for values whose JSON type varies. A session record carries the
 * msg_id and the two uk values that listing or transferring its files asks for.
 */
#pragma once
// The answers of the friend list, a friend conversation and a friend's shared folder.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "file_api/lenient_readers.h"
#include "common/json_record.h"

namespace vextral::file_api {

// uk and uname are Required; the rest may be missing. The two optional members keep "not given"
// apart from an empty string, which remark cannot do.
struct BaiduFriendItem {
    std::int64_t uk = 0;
    std::string uname;
    std::string remark;
    std::int32_t isFriend = 0;
    std::optional<std::string> avatar_url;
    std::optional<std::string> nick_name;
};

struct BaiduFriendListResponse {
    std::int32_t errno_code = 0;
    std::vector<BaiduFriendItem> records;
    std::int32_t has_more = 0;
};

// Used both inside a session record and in the shared folder listing, so a change here affects
// both. No field is Required, so fs_id can be empty and should be checked before it is used in a
// request.
struct BaiduFriendFileItem {
    std::string fs_id;
    std::string server_filename;
    std::int32_t isdir = 0;
    std::string path;
    std::optional<std::string> md5;
    std::int64_t size = 0;
    std::optional<std::string> dlink;
};

struct BaiduFriendFileList {
    std::vector<BaiduFriendFileItem> list;
    // Read from the answer independently of list; nothing here makes it equal list.size().
    std::int32_t total = 0;
};

struct BaiduFriendSessionRecord {
    std::string msg_id;
    std::int64_t from_uk = 0;
    std::int64_t to_uk = 0;
    std::string from_uname;
    std::string to_uname;
    BaiduFriendFileList filelist;
};

// In the session answer "records" is an object with its own list and paging state, while in the
// friend list and file list it is the array itself. cursor is the value to hand back to
// list_friend_sessions for the next page.
struct BaiduFriendSessionRecords {
    std::vector<BaiduFriendSessionRecord> list;
    std::int32_t has_more = 0;
    std::string cursor;
};

struct BaiduFriendSessionListResponse {
    std::int32_t errno_code = 0;
    BaiduFriendSessionRecords records;
};

struct BaiduFriendFileListResponse {
    std::int32_t errno_code = 0;
    std::vector<BaiduFriendFileItem> records;
    std::int32_t has_more = 0;
    // False when the answer had no "records" at all (not an empty one).
    bool records_present = true;
};

}  // namespace vextral::file_api

namespace vextral::common {

template <>
struct RecordTraits<file_api::BaiduFriendItem> {
    using R = file_api::BaiduFriendItem;
    static constexpr std::string_view name = "BaiduFriendItem";
    static constexpr auto fields = std::make_tuple(
        field("uk", &R::uk, Presence::Required), field("uname", &R::uname, Presence::Required),
        field("remark", &R::remark), field("isFriend", &R::isFriend), field("avatar_url", &R::avatar_url),
        field("nick_name", &R::nick_name));
};

template <>
struct RecordTraits<file_api::BaiduFriendListResponse> {
    using R = file_api::BaiduFriendListResponse;
    static constexpr std::string_view name = "BaiduFriendListResponse";
    static constexpr auto fields = std::make_tuple(field("errno", &R::errno_code, Presence::Required),
                                                   field("records", &R::records), field("has_more", &R::has_more));
};

// fs_id, isdir and size go through readers that take a string or an integer, so a size of "2048"
// and one of 2048 both give 2048. fs_id is kept as text, the form in which the listing and
// transfer requests send it.
template <>
struct RecordTraits<file_api::BaiduFriendFileItem> {
    using R = file_api::BaiduFriendFileItem;
    static constexpr std::string_view name = "BaiduFriendFileItem";
    static constexpr auto fields = std::make_tuple(
        field("fs_id", &R::fs_id, Presence::Default, &file_api::text_from_integer_or_string),
        field("server_filename", &R::server_filename),
        field("isdir", &R::isdir, Presence::Default, &file_api::i32_from_string_or_integer), field("path", &R::path),
        field("md5", &R::md5), field("size", &R::size, Presence::Default, &file_api::i64_from_string_or_integer),
        field("dlink", &R::dlink));
};

template <>
struct RecordTraits<file_api::BaiduFriendFileList> {
    using R = file_api::BaiduFriendFileList;
    static constexpr std::string_view name = "BaiduFriendFileList";
    static constexpr auto fields =
        std::make_tuple(field("list", &R::list), field("total", &R::total));
};

template <>
struct RecordTraits<file_api::BaiduFriendSessionRecord> {
    using R = file_api::BaiduFriendSessionRecord;
    static constexpr std::string_view name = "BaiduFriendSessionRecord";
    static constexpr auto fields =
        std::make_tuple(field("msg_id", &R::msg_id), field("from_uk", &R::from_uk), field("to_uk", &R::to_uk),
                        field("from_uname", &R::from_uname), field("to_uname", &R::to_uname),
                        field("filelist", &R::filelist));
};

template <>
struct RecordTraits<file_api::BaiduFriendSessionRecords> {
    using R = file_api::BaiduFriendSessionRecords;
    static constexpr std::string_view name = "BaiduFriendSessionRecords";
    static constexpr auto fields =
        std::make_tuple(field("list", &R::list), field("has_more", &R::has_more), field("cursor", &R::cursor));
};

// Only errno is Required, so an answer holding nothing but an error code still parses, with an
// empty list, has_more 0 and an empty cursor. The caller then sees the code instead of a parse
// failure.
template <>
struct RecordTraits<file_api::BaiduFriendSessionListResponse> {
    using R = file_api::BaiduFriendSessionListResponse;
    static constexpr std::string_view name = "BaiduFriendSessionListResponse";
    static constexpr auto fields =
        std::make_tuple(field("errno", &R::errno_code, Presence::Required), field("records", &R::records));
};

// reporting_presence ties records_present to the "records" key. list_friend_share_files sets the
// flag again from the raw body after parsing, so a change to its meaning has to be made in both
// places.
template <>
struct RecordTraits<file_api::BaiduFriendFileListResponse> {
    using R = file_api::BaiduFriendFileListResponse;
    static constexpr std::string_view name = "BaiduFriendFileListResponse";
    static constexpr auto fields = std::make_tuple(field("errno", &R::errno_code, Presence::Required),
                                                   reporting_presence(field("records", &R::records), &R::records_present), field("has_more", &R::has_more));
};

}  // namespace vextral::common
