/*
 * Opens the database, migrates it over that one connection and closes it on every return, since
 * the connection is a local; an error from either step reaches the caller unchanged and skips the
 * completion line.
 */
#include "db/init_db.h"

#include "common/quoted_path.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "platform/logging.h"

namespace vextral::db {

Result<void> init_db(const std::filesystem::path& data_dir) {
    constexpr std::string_view kTarget = "vextral::db";
    auto path = data_dir / kDatabaseFileName;
    auto connection = connection::open_db(path);
    if (!connection) return std::unexpected(connection.error());
    logging::info(kTarget, "数据库路径: {}", common::quoted_path(path));
    if (auto done = run_migrations(*connection); !done) return done;
    logging::info(kTarget, "数据库初始化完成");
    return {};
}

}  // namespace vextral::db
