#pragma once
// The answers of the listing, folder creation and bdstoken query.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_record.h"
#include "file_api/lenient_readers.h"

namespace vextral::file_api {

struct FileItem {
    std::int64_t fs_id = 0;
    std::string server_filename;
    std::int32_t isdir = 0;
    std::int64_t size = 0;
    std::string path;
    std::int64_t server_mtime = 0;
    std::string md5;
    std::int32_t category = 0;
};

struct FileListResponse {
    std::int32_t errno_code = 0;
    std::vector<FileItem> list;
    // The drive's own word that more follows, when it gave one.
    std::optional<bool> has_more;
    // Not read from the drive: set by the listing when the page came back with
    // as many entries as asked for, so that more may follow.
    bool page_full = false;
    // False when the answer had no "list" at all, which a caller that relies
    // on the listing must not take as empty.
    bool list_present = true;
    // True when "list" came as {}: the drive writes an empty list so in its
    // share records, but a folder listing that does is no answer to act on.
    bool list_as_object = false;
};

struct CreateFolderResponse {
    std::int32_t errno_code = 0;
    std::int64_t fs_id = 0;
    std::string path;
};

struct BdsTokenResult {
    std::string bdstoken;
};

struct BdsTokenResponse {
    std::int32_t errno_code = 0;
    std::optional<BdsTokenResult> result;
};

}  // namespace vextral::file_api

namespace vextral::common {

template <>
struct RecordTraits<file_api::FileItem> {
    using R = file_api::FileItem;
    static constexpr std::string_view name = "FileItem";
    static constexpr auto fields = std::make_tuple(
        field("fs_id", &R::fs_id, Presence::Required),
        field("server_filename", &R::server_filename, Presence::Required),
        field("isdir", &R::isdir, Presence::Required), field("size", &R::size, Presence::Required),
        field("path", &R::path, Presence::Required),
        field("server_mtime", &R::server_mtime, Presence::Required), field("md5", &R::md5),
        field("category", &R::category));
};

template <>
struct RecordTraits<file_api::FileListResponse> {
    using R = file_api::FileListResponse;
    static constexpr std::string_view name = "FileListResponse";
    static constexpr auto fields = std::make_tuple(
        field("errno", &R::errno_code, Presence::Required),
        reporting_object_form(reporting_presence(field("list", &R::list), &R::list_present), &R::list_as_object));
    static constexpr auto hints =
        std::make_tuple(field("has_more", &R::has_more, Presence::Default, &file_api::flag_one_or_true));
};

template <>
struct RecordTraits<file_api::CreateFolderResponse> {
    using R = file_api::CreateFolderResponse;
    static constexpr std::string_view name = "CreateFolderResponse";
    static constexpr auto fields =
        std::make_tuple(field("errno", &R::errno_code, Presence::Required),
                        field("fs_id", &R::fs_id), field("path", &R::path));
};

template <>
struct RecordTraits<file_api::BdsTokenResult> {
    using R = file_api::BdsTokenResult;
    static constexpr std::string_view name = "BdsTokenResult";
    static constexpr auto fields = std::make_tuple(field("bdstoken", &R::bdstoken, Presence::Required));
};

template <>
struct RecordTraits<file_api::BdsTokenResponse> {
    using R = file_api::BdsTokenResponse;
    static constexpr std::string_view name = "BdsTokenResponse";
    static constexpr auto fields = std::make_tuple(field("errno", &R::errno_code, Presence::Required),
                                                   field("result", &R::result, Presence::Optional));
};

}  // namespace vextral::common
