#include "commands/auth/auth_cache.h"

#include <memory>

#include <sqlite3.h>

namespace vextral::commands::auth {
namespace {
using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Opened for the call, like every store's own connection: WAL and a 5 s busy
// timeout, since the file is shared with the other stores.
std::optional<Connection> open(const std::filesystem::path& database) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection connection(raw, &sqlite3_close);
    if (rc != SQLITE_OK) return std::nullopt;
    if (sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) return std::nullopt;
    if (sqlite3_busy_timeout(raw, 5000) != SQLITE_OK) return std::nullopt;
    return connection;
}

std::optional<Statement> prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::nullopt;
    }
    return Statement(raw, &sqlite3_finalize);
}
}  // namespace

void save_cached_user(const std::filesystem::path& database, const std::string& user_json, std::int64_t updated_at) {
    auto db = open(database);
    if (!db) return;
    auto statement =
        prepare(db->get(), "INSERT OR REPLACE INTO auth_cache (id, user_json, updated_at) VALUES (1, ?1, ?2)");
    if (!statement) return;
    sqlite3_bind_text(statement->get(), 1, user_json.data(), static_cast<int>(user_json.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement->get(), 2, updated_at);
    (void)sqlite3_step(statement->get());
}

std::optional<std::string> load_cached_user(const std::filesystem::path& database) {
    auto db = open(database);
    if (!db) return std::nullopt;
    auto statement = prepare(db->get(), "SELECT user_json FROM auth_cache WHERE id = 1");
    if (!statement || sqlite3_step(statement->get()) != SQLITE_ROW) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), 0));
    if (!text) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement->get(), 0)));
}

}  // namespace vextral::commands::auth
