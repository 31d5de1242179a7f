#pragma once
// The answers of the listing, folder creation and bdstoken query.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "file_api/record.h"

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
    // Not read from the drive: set by the listing when the page came back with
    // as many entries as asked for, so that more may follow.
    bool page_full = false;
    // Not read from the drive either: false when the answer had no "list" at
    // all, which a caller that relies on the listing must not take as empty.
    bool list_present = true;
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

template <>
struct RecordTraits<FileItem> {
    static constexpr std::string_view name = "FileItem";
    static constexpr auto fields = std::make_tuple(
        field("fs_id", &FileItem::fs_id, Presence::Required),
        field("server_filename", &FileItem::server_filename, Presence::Required),
        field("isdir", &FileItem::isdir, Presence::Required), field("size", &FileItem::size, Presence::Required),
        field("path", &FileItem::path, Presence::Required),
        field("server_mtime", &FileItem::server_mtime, Presence::Required), field("md5", &FileItem::md5),
        field("category", &FileItem::category));
};

template <>
struct RecordTraits<FileListResponse> {
    static constexpr std::string_view name = "FileListResponse";
    static constexpr auto fields = std::make_tuple(field("errno", &FileListResponse::errno_code, Presence::Required),
                                                   field("list", &FileListResponse::list));
};

template <>
struct RecordTraits<CreateFolderResponse> {
    static constexpr std::string_view name = "CreateFolderResponse";
    static constexpr auto fields =
        std::make_tuple(field("errno", &CreateFolderResponse::errno_code, Presence::Required),
                        field("fs_id", &CreateFolderResponse::fs_id), field("path", &CreateFolderResponse::path));
};

template <>
struct RecordTraits<BdsTokenResult> {
    static constexpr std::string_view name = "BdsTokenResult";
    static constexpr auto fields = std::make_tuple(field("bdstoken", &BdsTokenResult::bdstoken, Presence::Required));
};

template <>
struct RecordTraits<BdsTokenResponse> {
    static constexpr std::string_view name = "BdsTokenResponse";
    static constexpr auto fields = std::make_tuple(field("errno", &BdsTokenResponse::errno_code, Presence::Required),
                                                   field("result", &BdsTokenResponse::result, Presence::Optional));
};

}  // namespace vextral::file_api
