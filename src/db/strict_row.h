#pragma once
// Reading a result row column by column, each column as exactly one storage
// class. The C API converts silently (a text reads as 0, NULL as 0 or ""),
// which would hand a damaged row on as if it were sound; here a value of
// another class, a NULL where none may be, an integer beyond 32 bits in a
// 32-bit column or text that is not UTF-8 fails the row instead.
//
//     db::StrictRow row(statement);
//     Task task{.id = row.text(), .total = row.int64(), ...};
//     if (row.failed()) return std::unexpected(*row.error());
//
// A long record reads its fields in column order, each as its type asks:
//
//     row.read(task.id, task.total, task.note);  // text, int64, optional text
//
// The first fault is kept; later reads after it answer empty values.

#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.h"

namespace vextral::db {

class StrictRow {
public:
    explicit StrictRow(const Statement& statement, int first_column = 0)
        : statement_(statement), next_(first_column) {}

    std::string text();
    std::optional<std::string> optional_text();
    std::int64_t int64();
    std::optional<std::int64_t> optional_int64();
    std::int32_t int32();
    std::optional<std::int32_t> optional_int32();
    // A 32-bit integer read as a flag: true when it is not 0.
    bool flag();
    std::optional<bool> optional_flag();
    // A real, or an integer taken as one.
    std::optional<double> optional_real();

    // The next columns into `fields`, in order, each read by its type: a text,
    // a 64- or 32-bit integer, a flag (bool) or a real; an optional field
    // takes NULL as none, any other refuses it.
    template <typename... Fields>
    void read(Fields&... fields) {
        (read_into(fields), ...);
    }

    bool failed() const { return error_.has_value(); }
    const std::optional<Error>& error() const { return error_; }

private:
    void read_into(std::string& field) { field = text(); }
    void read_into(std::optional<std::string>& field) { field = optional_text(); }
    void read_into(std::int64_t& field) { field = int64(); }
    void read_into(std::optional<std::int64_t>& field) { field = optional_int64(); }
    void read_into(std::int32_t& field) { field = int32(); }
    void read_into(std::optional<std::int32_t>& field) { field = optional_int32(); }
    void read_into(bool& field) { field = flag(); }
    void read_into(std::optional<bool>& field) { field = optional_flag(); }
    void read_into(std::optional<double>& field) { field = optional_real(); }

    // The index of the next column when it holds `wanted` (or NULL and
    // `null_allowed`); otherwise the fault is recorded and none is answered.
    std::optional<int> take(StorageClass wanted, bool null_allowed);
    std::optional<std::int32_t> narrow(int index);
    std::optional<std::string> utf8_at(int index);
    void fail(int index, std::string what);

    const Statement& statement_;
    int next_;
    std::optional<Error> error_;
};

}  // namespace vextral::db
