#pragma once
// Writes that belong together: BEGIN IMMEDIATE on construction, ROLLBACK when
// the scope ends without commit(). IMMEDIATE takes the write lock at once, so a
// busy database fails the begin rather than a statement half-way.

#include "db/sqlite.h"

namespace vextral::db {

class Transaction {
public:
    [[nodiscard]] static Result<Transaction> begin(Connection& connection);
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    [[nodiscard]] Result<void> commit();

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

}  // namespace vextral::db
