/*
 * Converts a BatchConfig to and from JSON. Reading walks down from the root record to the batch
 * values, the rate table and its entries; each level fetches its fields by index, stores those
 * present and reports a missing required one last. The choice about surplus array values travels
 * down unchanged. A failure at any depth is thrown as ReadError and becomes error text only in the
 * public reader, so a caller never receives a half-read configuration.
 */
#include "pacing/batch_config_json.h"

#include <array>
#include <limits>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

#include "common/command_args.h"
#include "common/json_document.h"
#include "common/json_integer.h"

namespace vextral::pacing {
namespace {

using nlohmann::json;

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The fields of one record, by name for an object or by position for an array.
class RecordFields {
public:
    // Keeps a reference to the value and a view of the names, so both must outlive the object. A
    // short array passes here: `["a", "b", 1, 2]` read as an entry has four values, so get(4)
    // gives null and `concurrency` is reported as missing.
    RecordFields(const json& value, std::string_view record, std::span<const std::string_view> names,
                 ExtraArrayValues extra)
        : value_(value), names_(names) {
        if (value.is_array()) {
            if (extra == ExtraArrayValues::Refuse && value.size() > names.size()) {
                throw ReadError(fmt::format("invalid length {}, expected struct {} with {} elements", value.size(),
                                            record, names.size()));
            }
            return;
        }
        if (!value.is_object()) throw ReadError(common::invalid_type(value, fmt::format("struct {}", record)));
    }

    // The field's value, or null when it is absent.
    const json* get(std::size_t index) const {
        // Absent means no such position or key. A JSON null counts as present, so a null label
        // fails as a wrong type instead of staying empty.
        if (value_.is_array()) return index < value_.size() ? &value_[index] : nullptr;
        auto it = value_.find(std::string(names_[index]));
        if (it == value_.end()) return nullptr;
        if (common::key_repeated(value_, names_[index])) throw ReadError(common::duplicate_field(names_[index]));
        return &*it;
    }

private:
    const json& value_;
    std::span<const std::string_view> names_;
};

// Missing required fields are reported after the present ones were read, in
// declared order, so the first cause found is the one named.
class MissingFields {
public:
    void note(std::string_view name) {
        if (first_.empty()) first_ = name;
    }
    void check() const {
        if (!first_.empty()) throw ReadError(fmt::format("missing field `{}`", first_));
    }

private:
    // Empty while nothing is missing. The view points into the constant name tables below, so it
    // stays valid.
    std::string_view first_;
};

std::uint64_t read_u64(const json& v) {
    auto n = common::json_integer<std::uint64_t>(v);
    if (n) return *n;
    if (n.error() == common::IntegerFault::OutOfRange) throw ReadError(common::invalid_value(v, "u64"));
    throw ReadError(common::invalid_type(v, "u64"));
}

// Takes integers as well as floats, so `5` reads as 5.0. Only the type is checked here: zero,
// negative and non-finite numbers pass, and judging them is left to entry_limit_problem.
double read_f64(const json& v) {
    if (v.is_number()) return v.get<double>();
    throw ReadError(common::invalid_type(v, "f64"));
}

std::string read_text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    throw ReadError(common::invalid_type(v, "a string"));
}

// Positions matter: the get() indices and the array form both follow this order, so moving a name
// changes which field is read.
constexpr std::array<std::string_view, 5> kEntryFields = {"name", "group", "rate", "capacity", "concurrency"};
constexpr std::uint64_t kLongestInterval = 86'400'000;  // ms: one day
constexpr std::array<std::string_view, 3> kBatchFields = {"batch_size", "request_interval", "polling_interval"};
constexpr std::array<std::string_view, 2> kTableFields = {"default", "paths"};
constexpr std::array<std::string_view, 2> kRootFields = {"batch_operations", "api_rate_limit"};

RateLimitEntry read_entry(const json& value, ExtraArrayValues extra) {
    RecordFields fields(value, "RateLimitEntry", kEntryFields, extra);
    MissingFields missing;
    RateLimitEntry entry;
    if (const auto* v = fields.get(0)) entry.name = read_text(*v);
    if (const auto* v = fields.get(1)) entry.group = read_text(*v);
    if (const auto* v = fields.get(2)) entry.rate = read_f64(*v); else missing.note("rate");
    if (const auto* v = fields.get(3)) entry.capacity = read_f64(*v); else missing.note("capacity");
    if (const auto* v = fields.get(4)) entry.concurrency = read_u64(*v); else missing.note("concurrency");
    // For `{"capacity": "x"}` the wrong type of `capacity` is thrown at its read, before the noted
    // absence of `rate` can be reported. For `{}` the error names `rate`, the first one noted.
    missing.check();
    return entry;
}

BatchOperationsConfig read_batch(const json& value, ExtraArrayValues extra) {
    RecordFields fields(value, "BatchOperationsConfig", kBatchFields, extra);
    MissingFields missing;
    BatchOperationsConfig batch;
    // Same order as kBatchFields, so one index names the field and picks its target. Index 0, the
    // batch size, is exempt from the interval limit below; for the other two 86400000 passes and
    // 86400001 is refused.
    std::uint64_t* targets[] = {&batch.batch_size, &batch.request_interval, &batch.polling_interval};
    for (std::size_t i = 0; i < kBatchFields.size(); ++i) {
        const auto* v = fields.get(i);
        if (!v) {
            missing.note(kBatchFields[i]);
            continue;
        }
        *targets[i] = read_u64(*v);
        // A pause beyond a day is no setting anyone means, and past 2^63 ns it
        // would wrap round to no pause at all.
        if (i > 0 && *targets[i] > kLongestInterval) {
            throw ReadError(common::invalid_value(*v, "an interval of at most 86400000 ms"));
        }
    }
    missing.check();
    return batch;
}

ApiRateLimitConfig read_table(const json& value, ExtraArrayValues extra) {
    RecordFields fields(value, "ApiRateLimitConfig", kTableFields, extra);
    MissingFields missing;
    ApiRateLimitConfig table;
    if (const auto* v = fields.get(0)) table.default_entry = read_entry(*v, extra); else missing.note("default");
    if (const auto* v = fields.get(1)) {
        // Needed because items() also walks arrays, giving "0", "1" and so on as keys, which would
        // then be stored as path words.
        if (!v->is_object()) throw ReadError(common::invalid_type(*v, "a map"));
        for (const auto& [word, entry] : v->items()) table.paths.emplace(word, read_entry(entry, extra));
    }
    missing.check();
    return table;
}

BatchConfig read_root(const json& value, ExtraArrayValues extra) {
    RecordFields fields(value, "BatchConfig", kRootFields, extra);
    MissingFields missing;
    BatchConfig config;
    if (const auto* v = fields.get(0)) config.batch_operations = read_batch(*v, extra); else missing.note("batch_operations");
    if (const auto* v = fields.get(1)) config.api_rate_limit = read_table(*v, extra); else missing.note("api_rate_limit");
    missing.check();
    return config;
}

// The ordered type keeps the fields in the order written here; plain json would sort them by key.
nlohmann::ordered_json entry_json(const RateLimitEntry& entry) {
    return {{"name", entry.name},
            {"group", entry.group},
            {"rate", entry.rate},
            {"capacity", entry.capacity},
            {"concurrency", entry.concurrency}};
}

}  // namespace

std::expected<BatchConfig, std::string> batch_config_from_json(const json& value, ExtraArrayValues extra) {
    try {
        return read_root(value, extra);
    } catch (const ReadError& error) {
        return std::unexpected(error.what());
    }
}

nlohmann::ordered_json batch_config_to_json(const BatchConfig& config) {
    // Created as an object so that an empty map is written as `{}` and not as null.
    nlohmann::ordered_json paths = nlohmann::ordered_json::object();
    for (const auto& [word, entry] : config.api_rate_limit.paths) paths[word] = entry_json(entry);
    const auto& batch = config.batch_operations;
    return {{"batch_operations",
             {{"batch_size", batch.batch_size},
              {"request_interval", batch.request_interval},
              {"polling_interval", batch.polling_interval}}},
            {"api_rate_limit", {{"default", entry_json(config.api_rate_limit.default_entry)}, {"paths", paths}}}};
}

}  // namespace vextral::pacing
