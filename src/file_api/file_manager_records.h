/*
 * Describes what is sent to the file manager and what it answers, and ties each member to its JSON
 * key. Move and rename items are the input side; a FileOperationTask is the answer and holds one
 * FileInfo for each item reported. The RecordTraits give the keys and say which must be present,
 * so a new member also needs an entry there. The key "errno" maps to errno_code because errno is a
 * macro in the C library.
 */
#pragma once
// The items and the answer of the drive's file manager (copy, move, rename, delete).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_record.h"

namespace vextral::file_api {

struct MoveFileItem {
    std::string path;
    std::string dest;
    std::string newname;
    std::optional<std::string> ondup;
};

struct RenameFileItem {
    std::string path;
    std::string newname;
};

// The result for a single path, with its own errno beside the one of the whole task.
// collect_no_space_paths picks from these.
struct FileInfo {
    std::int32_t errno_code = 0;
    std::string path;
};

struct FileOperationTask {
    std::int32_t errno_code = 0;
    std::int64_t taskid = 0;
    std::vector<FileInfo> info;
};

}  // namespace vextral::file_api

namespace vextral::common {

// ondup is written as a full Field because it also sets the last member to true, which the field()
// calls here leave alone.
template <>
struct RecordTraits<file_api::MoveFileItem> {
    using R = file_api::MoveFileItem;
    static constexpr std::string_view name = "MoveFileItem";
    static constexpr auto fields = std::make_tuple(
        field("path", &R::path, Presence::Required), field("dest", &R::dest, Presence::Required),
        field("newname", &R::newname, Presence::Required),
        Field<file_api::MoveFileItem, std::optional<std::string>>{"ondup", &R::ondup, Presence::Optional, nullptr, {},
                                                        true});
};

template <>
struct RecordTraits<file_api::RenameFileItem> {
    using R = file_api::RenameFileItem;
    static constexpr std::string_view name = "RenameFileItem";
    static constexpr auto fields = std::make_tuple(field("path", &R::path, Presence::Required),
                                                   field("newname", &R::newname, Presence::Required));
};

template <>
struct RecordTraits<file_api::FileInfo> {
    using R = file_api::FileInfo;
    static constexpr std::string_view name = "FileInfo";
    static constexpr auto fields = std::make_tuple(field("errno", &R::errno_code, Presence::Required),
                                                   field("path", &R::path, Presence::Required));
};

// Only errno is Required. An answer without the others keeps taskid 0 and an empty info, so an
// empty info does not prove that every item succeeded.
template <>
struct RecordTraits<file_api::FileOperationTask> {
    using R = file_api::FileOperationTask;
    static constexpr std::string_view name = "FileOperationTask";
    static constexpr auto fields = std::make_tuple(field("errno", &R::errno_code, Presence::Required),
                                                   field("taskid", &R::taskid),
                                                   field("info", &R::info));
};

}  // namespace vextral::common

namespace vextral::file_api {

// The paths of the per-item results whose errno is -10 (drive full), in order.
std::vector<std::string> collect_no_space_paths(const std::vector<FileInfo>& info);

}  // namespace vextral::file_api
