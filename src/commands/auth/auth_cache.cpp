#include "commands/auth/auth_cache.h"

#include "db/connection.h"

namespace vextral::commands::auth {

void save_cached_user(const std::filesystem::path& database, const std::string& user_json, std::int64_t updated_at) {
    // A connection of its own for the call: the file is shared with the other
    // stores under WAL and the busy timeout.
    auto db = db::connection::open_db(database);
    if (!db) return;
    auto statement = db->prepare("INSERT OR REPLACE INTO auth_cache (id, user_json, updated_at) VALUES (1, ?1, ?2)");
    if (!statement) return;
    statement->bind(1, std::string_view(user_json)).bind(2, updated_at);
    (void)statement->run();  // a cache: without it the user is asked to sign in again, as when it cannot be opened
}

std::optional<std::string> load_cached_user(const std::filesystem::path& database) {
    auto db = db::connection::open_db(database);
    if (!db) return std::nullopt;
    auto statement = db->prepare("SELECT user_json FROM auth_cache WHERE id = 1");
    if (!statement) return std::nullopt;
    auto row = statement->step();
    if (!row || !*row || statement->column_is_null(0)) return std::nullopt;
    return statement->column_text(0);
}

}  // namespace vextral::commands::auth
