/*
 * Holds the task answer as plain structs and, for each one, a RecordTraits table that ties a JSON
 * key to the member it fills. TaskStatusResponse is the outer record: its list holds one
 * TaskListItem per entry, and an item may carry FileMeta for either end. A new member needs a line
 * in its table as well, or it keeps its default. A poller decides by is_finished, which looks at
 * status and not at progress or the errnos.
 */
#pragma once
// The answer of the drive's task query.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "file_api/lenient_readers.h"
#include "common/json_record.h"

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
    // Unset means the item named no metadata, which is different from a FileMeta of zeros.
    std::optional<FileMeta> from_meta;
    std::optional<FileMeta> to_meta;
};

struct TaskStatusResponse {
    // Left out by the drive while a task runs and in some answers at its end: 0.
    std::int32_t errno_code = 0;
    std::string status;
    std::int32_t progress = 0;
    std::int32_t task_errno = 0;
    std::vector<TaskListItem> list;

    // Only these two end a task; any other status means it runs on.
    bool is_finished() const { return status == "success" || status == "failed"; }
};

}  // namespace vextral::file_api

namespace vextral::common {

template <>
struct RecordTraits<file_api::FileMeta> {
    using R = file_api::FileMeta;
    static constexpr std::string_view name = "FileMeta";
    static constexpr auto fields = std::make_tuple(
        field("isdir", &R::isdir, Presence::Required),
        field("mtime", &R::mtime, Presence::Required, &file_api::i64_from_integer_or_numeric_string),
        field("size", &R::size, Presence::Required, &file_api::i64_from_integer_or_numeric_string));
};

template <>
struct RecordTraits<file_api::TaskListItem> {
    using R = file_api::TaskListItem;
    static constexpr std::string_view name = "TaskListItem";
    static constexpr auto fields = std::make_tuple(
        field("error_code", &R::error_code), field("from", &R::from),
        field("to", &R::to), field("from_meta", &R::from_meta),
        field("to_meta", &R::to_meta));
};

template <>
struct RecordTraits<file_api::TaskStatusResponse> {
    using R = file_api::TaskStatusResponse;
    static constexpr std::string_view name = "TaskStatusResponse";
    // The key is "errno" but the member is errno_code, because errno is a macro in the standard
    // library.
    static constexpr auto fields = std::make_tuple(
        field("errno", &R::errno_code),
        field("status", &R::status, Presence::Required),
        field("progress", &R::progress), field("task_errno", &R::task_errno),
        field("list", &R::list));
};

}  // namespace vextral::common
