/*
 * Carries the rate-limit settings between the command arguments, batch_config.toml and the running
 * services. A save parses the argument and checks it, then writes the file, and only after a
 * successful write hands the values to the live holders. A reset removes the file and hands over
 * the built-in values in the same way. Showing the settings reads the file afresh and does not ask
 * the live holders. Bad arguments leave by exception, while file errors come back as values and
 * become command errors.
 */
#include "commands/settings/rate_limit.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "pacing/batch_config_json.h"
#include "services/data_folder.h"
#include "platform/folders.h"
#include "platform/logging.h"

namespace vextral::commands::settings {
namespace {

constexpr std::string_view kTarget = "vextral::commands::settings";
constexpr std::string_view kFileName = "batch_config.toml";

// Beyond these no setting is meant: a rate of 5e-324 never lets a request
// go, 2^32 requests at once is no bound. The settings page keeps narrower ones.
constexpr double kLeastRate = 1e-9;
// Both ends are allowed: a rate or capacity of 1000000 passes, 1000001 is refused.
constexpr double kMostRate = 1'000'000;
constexpr std::uint64_t kMostAtOnce = 10'000;

// Throws unless the count lies in 1 to 10000, ends included, so 10000 passes and both 0 and 10001
// are refused. The error is filed under the argument "config", and the message names the field
// inside it.
void check_count(const std::string& field, std::uint64_t value) {
    if (value == 0 || value > kMostAtOnce) {
        throw common::ArgumentError("config", fmt::format("{} 应为 1 到 {} 之间的整数: {}", field, kMostAtOnce, value));
    }
}

void check_bounds(const pacing::BatchConfig& config) {
    check_count("batch_operations.batch_size", config.batch_operations.batch_size);
    auto check_entry = [](const std::string& word, const pacing::RateLimitEntry& entry) {
        for (auto [name, value] : {std::pair{"rate", entry.rate}, std::pair{"capacity", entry.capacity}}) {
            // The range is stated positively and then negated, so that NaN, which fails every
            // ordered comparison, is refused with infinity. A rate of 5e-324 is finite and above
            // zero, yet falls to the lower bound.
            if (!(std::isfinite(value) && value >= kLeastRate && value <= kMostRate)) {
                throw common::ArgumentError(
                    "config", fmt::format("限流配置 {} 的 {} 应为 1e-9 到 1000000 之间的数: {}", word, name, value));
            }
        }
        check_count(fmt::format("限流配置 {} 的 concurrency", word), entry.concurrency);
    };
    check_entry("default", config.api_rate_limit.default_entry);
    // One bad path entry refuses the whole configuration; nothing is clamped or dropped.
    for (const auto& [word, entry] : config.api_rate_limit.paths) check_entry(word, entry);
}

// Asks the pacing code for its own objections first and applies this page's narrower bounds last.
// A value that both would refuse is therefore reported in the pacing code's terms. An empty
// problem text means there is no objection.
void check_limits(const pacing::BatchConfig& config) {
    if (auto problem = pacing::batch_limit_problem(config.batch_operations); !problem.empty()) {
        throw common::ArgumentError("config", fmt::format("invalid value: {}, expected a batch size of at least 1", problem));
    }
    auto check = [](std::string_view word, const pacing::RateLimitEntry& entry) {
        if (auto problem = pacing::entry_limit_problem(entry); !problem.empty()) {
            throw common::ArgumentError("config", fmt::format("invalid value: {} in `{}`, expected a positive finite rate "
                                                           "and capacity and a concurrency of at least 1",
                                                           problem, word));
        }
    };
    check("default", config.api_rate_limit.default_entry);
    for (const auto& [word, entry] : config.api_rate_limit.paths) check(word, entry);
    check_bounds(config);
}

// What the settings page shows is what paces the drive from now on.
void put_in_force(services::AppServices& services, const pacing::BatchConfig& config) {
    // The shared configuration takes the whole record, the limiter just its rate table. Both have
    // to be replaced together, or new tasks and the limiter would follow different tables.
    services.batch_config->replace(config);
    services.rate_limiter->replace_table(config.api_rate_limit);
}

}  // namespace

pacing::BatchConfig load_rate_limit_config(const std::filesystem::path& data_dir) {
    auto config = pacing::BatchConfig::load_from(data_dir / kFileName);
    return config ? std::move(*config) : pacing::BatchConfig::defaults();
}

std::expected<void, std::string> write_rate_limit_config(const std::filesystem::path& data_dir,
                                                         const pacing::BatchConfig& config) {
    auto file = data_dir / kFileName;
    // A data folder made here is private like any other; a failure is the save's to report.
    std::error_code ignored;
    // This has to come before the save, which needs the folder to exist. When the existence test
    // itself fails it answers false, so creation is tried then too.
    if (!std::filesystem::exists(data_dir, ignored)) platform::ensure_private_dir(data_dir);
    auto saved = pacing::BatchConfig::save(config, file);
    if (saved) logging::info(kTarget, "限流配置已保存到: {}", file.string());
    return saved;
}

std::expected<pacing::BatchConfig, std::string> delete_rate_limit_config(const std::filesystem::path& data_dir) {
    auto file = data_dir / kFileName;
    // A file that is not there sets this code, which skips the unlink and still counts as a
    // successful reset.
    std::error_code missing;
    (void)std::filesystem::status(file, missing);
    // unlink, unlike remove, refuses a folder standing in the file's place.
    if (!missing && ::unlink(file.c_str()) != 0) {
        return std::unexpected(fmt::format("删除配置文件失败: {}", std::strerror(errno)));
    }
    logging::info(kTarget, "限流配置已重置为默认值");
    return pacing::BatchConfig::defaults();
}

pacing::BatchConfig read_config_argument(const common::CommandArgs& args) {
    // The record may come as an array of its fields; CommandArgs::record takes maps only.
    const auto& payload = args.payload();
    // Points into the payload or at the record that args hands out by reference, so it is good
    // only while args lives; it is not used past the parsing below.
    const nlohmann::json* value = nullptr;
    if (payload.is_object()) {
        auto it = payload.find("config");
        if (it != payload.end() && it->is_array()) value = &*it;
    }
    // Reached for a map, for a missing argument and for a value of another type, which leaves the
    // type check and its error to record().
    if (!value) value = &args.record("config");
    auto config = pacing::batch_config_from_json(*value, pacing::ExtraArrayValues::Refuse);
    if (!config) throw common::ArgumentError("config", config.error());
    // Runs before the caller touches the disk, so a refused configuration changes neither the file
    // nor the live values.
    check_limits(*config);
    return std::move(*config);
}

services::CommandResult get_rate_limit_config(const common::CommandArgs&, services::CommandContext& context) {
    return pacing::batch_config_to_json(load_rate_limit_config(context.services.data_folder->path()));
}

services::CommandResult save_rate_limit_config(const common::CommandArgs& args, services::CommandContext& context) {
    auto config = read_config_argument(args);
    auto saved = write_rate_limit_config(context.services.data_folder->path(), config);
    // Returning here keeps the old values in force when the file could not be written.
    if (!saved) return services::command_error(saved.error());
    put_in_force(context.services, config);
    return nullptr;
}

services::CommandResult reset_rate_limit_config(const common::CommandArgs&, services::CommandContext& context) {
    auto config = delete_rate_limit_config(context.services.data_folder->path());
    if (!config) return services::command_error(config.error());
    put_in_force(context.services, *config);
    // The answer is the configuration now in force, so the caller needs no second request to show
    // it.
    return pacing::batch_config_to_json(*config);
}

}  // namespace vextral::commands::settings
