#pragma once
// The items and the answer of the drive's file manager (copy, move, rename, delete).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "file_api/record.h"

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

struct FileInfo {
    std::int32_t errno_code = 0;
    std::string path;
};

struct FileOperationTask {
    std::int32_t errno_code = 0;
    std::int64_t taskid = 0;
    std::vector<FileInfo> info;
};

template <>
struct RecordTraits<MoveFileItem> {
    static constexpr std::string_view name = "MoveFileItem";
    static constexpr auto fields = std::make_tuple(
        field("path", &MoveFileItem::path, Presence::Required), field("dest", &MoveFileItem::dest, Presence::Required),
        field("newname", &MoveFileItem::newname, Presence::Required),
        Field<MoveFileItem, std::optional<std::string>>{"ondup", &MoveFileItem::ondup, Presence::Optional, nullptr, {},
                                                        true});
};

template <>
struct RecordTraits<RenameFileItem> {
    static constexpr std::string_view name = "RenameFileItem";
    static constexpr auto fields = std::make_tuple(field("path", &RenameFileItem::path, Presence::Required),
                                                   field("newname", &RenameFileItem::newname, Presence::Required));
};

template <>
struct RecordTraits<FileInfo> {
    static constexpr std::string_view name = "FileInfo";
    static constexpr auto fields = std::make_tuple(field("errno", &FileInfo::errno_code, Presence::Required),
                                                   field("path", &FileInfo::path, Presence::Required));
};

template <>
struct RecordTraits<FileOperationTask> {
    static constexpr std::string_view name = "FileOperationTask";
    static constexpr auto fields = std::make_tuple(field("errno", &FileOperationTask::errno_code, Presence::Required),
                                                   field("taskid", &FileOperationTask::taskid),
                                                   field("info", &FileOperationTask::info));
};

// The paths of the per-item results whose errno is -10 (drive full), in order.
std::vector<std::string> collect_no_space_paths(const std::vector<FileInfo>& info);

}  // namespace vextral::file_api
