#pragma once
// The answer of the drive's task query.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "file_api/lenient_readers.h"
#include "file_api/record.h"

namespace vextral::file_api {

struct FileMeta {
    std::int32_t isdir = 0;
    std::int64_t mtime = 0;
    std::int64_t size = 0;
};

struct TaskListItem {
    std::int32_t error_code = 0;
    std::string from;
    std::string to;
    std::optional<FileMeta> from_meta;
    std::optional<FileMeta> to_meta;
};

struct TaskStatusResponse {
    std::int32_t errno_code = 0;
    std::string status;
    std::int32_t progress = 0;
    std::int32_t task_errno = 0;
    std::vector<TaskListItem> list;

    // Only these two end a task; any other status means it runs on.
    bool is_finished() const { return status == "success" || status == "failed"; }
};

template <>
struct RecordTraits<FileMeta> {
    static constexpr std::string_view name = "FileMeta";
    static constexpr auto fields = std::make_tuple(
        field("isdir", &FileMeta::isdir, Presence::Required),
        field("mtime", &FileMeta::mtime, Presence::Required, &i64_from_integer_or_numeric_string),
        field("size", &FileMeta::size, Presence::Required, &i64_from_integer_or_numeric_string));
};

template <>
struct RecordTraits<TaskListItem> {
    static constexpr std::string_view name = "TaskListItem";
    static constexpr auto fields = std::make_tuple(
        field("error_code", &TaskListItem::error_code), field("from", &TaskListItem::from),
        field("to", &TaskListItem::to), field("from_meta", &TaskListItem::from_meta),
        field("to_meta", &TaskListItem::to_meta));
};

template <>
struct RecordTraits<TaskStatusResponse> {
    static constexpr std::string_view name = "TaskStatusResponse";
    static constexpr auto fields = std::make_tuple(
        field("errno", &TaskStatusResponse::errno_code, Presence::Required),
        field("status", &TaskStatusResponse::status, Presence::Required),
        field("progress", &TaskStatusResponse::progress), field("task_errno", &TaskStatusResponse::task_errno),
        field("list", &TaskStatusResponse::list));
};

}  // namespace vextral::file_api
