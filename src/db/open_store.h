#pragma once
// A store of the application opens its own connection to vextral.db in the
// data folder (the schema is already brought up to date by init_db) and keeps
// it for its life; its callers take a failure to open as text.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "db/connection.h"
#include "db/init_db.h"

namespace vextral::db {

// The store `Store`, built as Store(connection, args...) over a connection of
// its own to the database in `data_dir`; or why it could not be opened.
template <typename Store, typename... Args>
[[nodiscard]] std::expected<std::shared_ptr<Store>, std::string> open_store(const std::filesystem::path& data_dir,
                                                                            Args&&... args) {
    auto connection = connection::open_db(data_dir / kDatabaseFileName);
    if (!connection) return std::unexpected(connection.error().text());
    return std::make_shared<Store>(std::move(*connection), std::forward<Args>(args)...);
}

}  // namespace vextral::db
