#pragma once
// The numbers that pace the program's traffic to the drive: the batch values of
// the batch tasks and the per-API rate table the one rate limiter is built from.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace vextral::pacing {

struct RateLimitEntry {
    std::string name;   // label on the settings page
    std::string group;  // heading the settings page groups the entry under; may be empty
    double rate = 0;    // requests per second, and the ceiling a slowed bucket recovers to
    double capacity = 0;  // burst size in tokens
    std::uint64_t concurrency = 0;  // requests of one account and path word in flight at once

    bool operator==(const RateLimitEntry&) const = default;
};

struct BatchOperationsConfig {
    std::uint64_t batch_size = 0;        // items per request
    std::uint64_t request_interval = 0;  // ms between two requests of a series
    std::uint64_t polling_interval = 0;  // ms between two status queries

    bool operator==(const BatchOperationsConfig&) const = default;
};

struct ApiRateLimitConfig {
    RateLimitEntry default_entry;  // "default": every path word without an entry of its own
    std::unordered_map<std::string, RateLimitEntry> paths;

    // The entry that paces `api_path`.
    const RateLimitEntry& entry_for(const std::string& api_path) const;
    bool operator==(const ApiRateLimitConfig&) const = default;
};

struct BatchConfig {
    BatchOperationsConfig batch_operations;
    ApiRateLimitConfig api_rate_limit;

    // The built-in configuration, built afresh on each call.
    static BatchConfig defaults();

    // Reads `file` as it is (labels it lacks stay empty, words it lacks are paced by
    // the default entry). A missing file gives the built-in configuration.
    [[nodiscard]] static std::expected<BatchConfig, std::string> load(const std::filesystem::path& file);
    // Reads `file` and lays its numbers over the built-in table: exactly the built-in
    // words with their built-in labels. A missing file gives the built-in configuration.
    [[nodiscard]] static std::expected<BatchConfig, std::string> load_from(const std::filesystem::path& file);
    // Writes the numbers (no labels) as the whole file, through a temporary file and
    // a rename so that a failed write leaves the previous file whole.
    [[nodiscard]] static std::expected<void, std::string> save(const BatchConfig& config, const std::filesystem::path& file);

    bool operator==(const BatchConfig&) const = default;
};

// Why a value cannot pace anything, or an empty text when it is usable: a rate or
// capacity that is no positive finite number, a concurrency or batch size of 0.
std::string entry_limit_problem(const RateLimitEntry& entry);
std::string batch_limit_problem(const BatchOperationsConfig& batch);

// Replaces every value outside those limits by its built-in one, logging one
// warning line per replaced value.
void apply_limits(BatchConfig& config);

}  // namespace vextral::pacing
