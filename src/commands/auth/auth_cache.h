#pragma once
// The single auth_cache row (id 1) of the application database: the last
// signed-in user as JSON text and when it was saved. Every failure is silent;
// the caller goes on without the value.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vextral::commands::auth {

void save_cached_user(const std::filesystem::path& database, const std::string& user_json, std::int64_t updated_at);
std::optional<std::string> load_cached_user(const std::filesystem::path& database);

}  // namespace vextral::commands::auth
