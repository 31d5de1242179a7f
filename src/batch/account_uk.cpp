/*
 * Builds the lookup that turns a BDUSS cookie into the uk stored for it. The returned closure owns
 * the database path and opens a connection anew on each call, so no connection is held between two
 * lookups.
 */
#include "batch/account_uk.h"

#include "db/connection.h"

namespace vextral::batch {

pacing::UkByBduss stored_account_uk(std::filesystem::path db_file) {
    return [db_file = std::move(db_file)](std::string_view bduss) -> std::optional<std::uint64_t> {
        auto connection = db::connection::open_db(db_file);
        if (!connection) return std::nullopt;
        auto statement = connection->prepare("SELECT uk FROM baidu_accounts WHERE bduss = ?1 LIMIT 1");
        if (!statement) return std::nullopt;
        statement->bind(1, bduss);
        auto row = statement->step();
        if (!row || !*row) return std::nullopt;
        return static_cast<std::uint64_t>(statement->column_int64(0));
    };
}

}  // namespace vextral::batch
