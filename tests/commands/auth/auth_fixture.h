#pragma once
// A session state saved into a temporary folder: the file credential store and
// a real SQLite file holding the auth_cache table.

#include <memory>
#include <string>

#include <sqlite3.h>

#include "services/auth_state.h"
#include "db/init_db.h"
#include "support/temp_dir.h"

namespace vextral::testing {

// Runs one statement and gives the first column of the first row ("" if none).
inline std::string query_text(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
        result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

struct AuthFolder {
    TempDir dir;
    std::filesystem::path database = dir / "vextral.db";
    std::shared_ptr<platform::CredentialStore> credentials =
        platform::file_credential_store(dir / "credentials.json");

    // The real schema, as the setup step creates it.
    AuthFolder() { (void)db::init_db(dir.path()); }

    std::shared_ptr<services::AuthAppState> state(std::string server_url = "http://127.0.0.1:9",
                                                        std::string key = std::string(64, 'a')) const {
        maker::MakerServiceConfig config{std::move(server_url), std::move(key)};
        return std::make_shared<services::AuthAppState>(config,
                                                              services::AuthStorage{credentials, database});
    }
};

}  // namespace vextral::testing
