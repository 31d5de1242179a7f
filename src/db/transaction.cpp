#include "db/transaction.h"

#include <utility>

namespace vextral::db {

Result<Transaction> Transaction::begin(Connection& connection) {
    if (auto begun = connection.exec("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
    return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
    if (connection_) (void)connection_->exec("ROLLBACK");
}

Result<void> Transaction::commit() {
    auto* connection = std::exchange(connection_, nullptr);
    if (auto done = connection->exec("COMMIT"); !done) {
        (void)connection->exec("ROLLBACK");
        return std::unexpected(done.error());
    }
    return {};
}

}  // namespace vextral::db
