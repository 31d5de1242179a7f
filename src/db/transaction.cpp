#include "db/transaction.h"

#include <utility>

namespace vextral::db {

Result<Transaction> Transaction::begin(Connection& connection) {
    if (auto begun = connection.exec("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
    return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
    if (connection_) (void)connection_->exec("ROLLBACK");  // a destructor cannot report; SQLite ends the transaction with the connection
}

Result<void> Transaction::commit() {
    auto* connection = std::exchange(connection_, nullptr);
    if (auto done = connection->exec("COMMIT"); !done) {
        (void)connection->exec("ROLLBACK");  // the commit's own failure is the one reported
        return std::unexpected(done.error());
    }
    return {};
}

}  // namespace vextral::db
