/*
 * Holds the answers as plain structs and gives each one a RecordTraits specialisation that ties
 * JSON keys to its members. The answers nest: a group list holds groups with their photo entries,
 * and a library answer holds a records object, then libraries, then files. The traits go from
 * inner record to outer, because a specialisation must be declared before any use that would
 * instantiate the primary template. In each response errno is the one key marked Required; some
 * fields also name a reader from lenient_readers for values whose JSON type varies.
 */
#pragma once
// The answers of the group list, a group's libraries, a group's shared folder,
// and of the friend and group transfers.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "file_api/lenient_readers.h"
#include "common/json_record.h"

namespace vextral::file_api {

struct BaiduGroupPhotoInfo {
    std::int64_t uk = 0;
    std::string uname;
    std::string photo;
};

struct BaiduGroupItem {
    // Kept as text whichever way it was written, so 123 and "123" both arrive as "123" and callers
    // can compare strings.
    std::string gid;
    std::string gnum;
    std::string name;
    std::int64_t uk = 0;
    std::string uname;
    // None stands apart from an empty string here; in the plain strings above, an absent key and
    // "" look the same.
    std::optional<std::string> avatar_url;
    std::optional<std::string> group_remark;
    std::vector<BaiduGroupPhotoInfo> photoinfo;
};

struct BaiduGroupListResponse {
    // Not called errno, because the C library defines that as a macro; the JSON key keeps the real
    // name in the traits below.
    std::int32_t errno_code = 0;
    std::vector<BaiduGroupItem> records;
    std::int32_t count = 0;
};

// Used by both the library answer and the shared folder answer, so a change to its members or
// readers alters how both are read.
struct BaiduGroupFileItem {
    std::string fs_id;
    std::string server_filename;
    // A string that does not parse becomes 0, the same value as an absent key.
    std::int32_t isdir = 0;
    std::string path;
    std::optional<std::string> md5;
    // Zero does not prove an empty file: an absent key gives 0, and so does a string that is not a
    // number.
    std::int64_t size = 0;
};

struct BaiduGroupFileLibrary {
    std::string msg_id;
    std::string group_id;
    std::int64_t uk = 0;
    std::string uname;
    std::optional<std::string> nick_name;
    std::optional<std::string> avatar_url;
    std::vector<BaiduGroupFileItem> file_list;
};

// The object between a library answer and its list. Under "records" a library answer has this
// object, while a folder answer has an array of files there, hence two response types.
struct BaiduGroupLibraryRecords {
    std::int32_t msg_count = 0;
    std::vector<BaiduGroupFileLibrary> msg_list;
};

struct BaiduGroupLibraryResponse {
    std::int32_t errno_code = 0;
    BaiduGroupLibraryRecords records;
    std::int32_t has_more = 0;
};

struct BaiduGroupFileListResponse {
    std::int32_t errno_code = 0;
    std::vector<BaiduGroupFileItem> records;
    std::int32_t has_more = 0;
    // False when the answer had no "records" at all (not an empty one).
    bool records_present = true;
};

struct BaiduTransferResponse {
    std::int32_t errno_code = 0;
    std::int32_t total = 0;
    std::int32_t limit = 0;
    // A drive task that does the transfer (async=4 lets the drive answer with
    // one); 0 when the drive did it at once.
    std::int64_t task_id = 0;
};

}  // namespace vextral::file_api

namespace vextral::common {

template <>
struct RecordTraits<file_api::BaiduGroupPhotoInfo> {
    using R = file_api::BaiduGroupPhotoInfo;
    static constexpr std::string_view name = "BaiduGroupPhotoInfo";
    static constexpr auto fields = std::make_tuple(field("uk", &R::uk), field("uname", &R::uname), field("photo", &R::photo));
};

template <>
struct RecordTraits<file_api::BaiduGroupItem> {
    using R = file_api::BaiduGroupItem;
    static constexpr std::string_view name = "BaiduGroupItem";
    // Only gid and gnum name a lenient reader. It returns strings as they are and bare integers as
    // their digits, and fails on null, true, arrays and objects.
    static constexpr auto fields = std::make_tuple(
        // The drive writes a group's id and number as text or as a number.
        field("gid", &R::gid, Presence::Default, &file_api::text_from_integer_or_string),
        field("gnum", &R::gnum, Presence::Default, &file_api::text_from_integer_or_string), field("name", &R::name),
        field("uk", &R::uk),
        field("uname", &R::uname), field("avatar_url", &R::avatar_url), field("group_remark", &R::group_remark),
        field("photoinfo", &R::photoinfo));
};

template <>
struct RecordTraits<file_api::BaiduGroupListResponse> {
    using R = file_api::BaiduGroupListResponse;
    static constexpr std::string_view name = "BaiduGroupListResponse";
    static constexpr auto fields = std::make_tuple(field("errno", &R::errno_code, Presence::Required),
                                                   field("records", &R::records), field("count", &R::count));
};

template <>
struct RecordTraits<file_api::BaiduGroupFileItem> {
    using R = file_api::BaiduGroupFileItem;
    static constexpr std::string_view name = "BaiduGroupFileItem";
    // Three readers absorb the drive's varying types: fs_id becomes text, while isdir and size
    // become numbers. For example, "size":"2048" and "size":2048 both give 2048, and "size":""
    // gives 0 without failing the answer.
    static constexpr auto fields = std::make_tuple(
        field("fs_id", &R::fs_id, Presence::Default, &file_api::text_from_integer_or_string),
        field("server_filename", &R::server_filename),
        field("isdir", &R::isdir, Presence::Default, &file_api::i32_from_string_or_integer), field("path", &R::path),
        field("md5", &R::md5), field("size", &R::size, Presence::Default, &file_api::i64_from_string_or_integer));
};

template <>
struct RecordTraits<file_api::BaiduGroupFileLibrary> {
    using R = file_api::BaiduGroupFileLibrary;
    static constexpr std::string_view name = "BaiduGroupFileLibrary";
    static constexpr auto fields = std::make_tuple(
        field("msg_id", &R::msg_id), field("group_id", &R::group_id), field("uk", &R::uk), field("uname", &R::uname),
        field("nick_name", &R::nick_name), field("avatar_url", &R::avatar_url), field("file_list", &R::file_list));
};

template <>
struct RecordTraits<file_api::BaiduGroupLibraryRecords> {
    using R = file_api::BaiduGroupLibraryRecords;
    static constexpr std::string_view name = "BaiduGroupLibraryRecords";
    static constexpr auto fields = std::make_tuple(field("msg_count", &R::msg_count), field("msg_list", &R::msg_list));
};

template <>
struct RecordTraits<file_api::BaiduGroupLibraryResponse> {
    using R = file_api::BaiduGroupLibraryResponse;
    static constexpr std::string_view name = "BaiduGroupLibraryResponse";
    static constexpr auto fields = std::make_tuple(field("errno", &R::errno_code, Presence::Required),
                                                   field("records", &R::records), field("has_more", &R::has_more));
};

template <>
struct RecordTraits<file_api::BaiduGroupFileListResponse> {
    using R = file_api::BaiduGroupFileListResponse;
    static constexpr std::string_view name = "BaiduGroupFileListResponse";
    // An absent "records" and an empty array both leave the vector empty, so reporting_presence
    // ties the key to records_present to keep the two cases apart.
    static constexpr auto fields = std::make_tuple(field("errno", &R::errno_code, Presence::Required),
                                                   reporting_presence(field("records", &R::records), &R::records_present), field("has_more", &R::has_more));
};

template <>
struct RecordTraits<file_api::BaiduTransferResponse> {
    using R = file_api::BaiduTransferResponse;
    static constexpr std::string_view name = "BaiduTransferResponse";
    // The task_id reader turns any string that does not parse into 0, which callers read as no
    // task. The share transfer's reader is stricter: it accepts "" as 0 but fails on other text
    // that is not an integer.
    static constexpr auto fields =
        std::make_tuple(field("errno", &R::errno_code, Presence::Required), field("total", &R::total),
                        field("limit", &R::limit),
                        field("task_id", &R::task_id, Presence::Default, &file_api::i64_from_string_or_integer));
};

}  // namespace vextral::common
