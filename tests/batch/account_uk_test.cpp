/*
 * Checks that a cookie is paced under the uk stored for its account, and that a cookie with no
 * stored account gets an id that does not reveal it.
 */
#include <gtest/gtest.h>

#include "batch/account_uk.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "support/temp_dir.h"

using namespace vextral;

namespace {

TEST(StoredAccountUk, PacesAStoredAccountByItsUk) {
    vextral::testing::TempDir dir;
    ASSERT_TRUE(db::init_db(dir.path()));
    auto file = dir.path() / db::kDatabaseFileName;
    auto connection = db::connection::open_db(file);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->exec(
        "INSERT INTO baidu_accounts (uk, username, bduss, stoken, last_login_at, created_at, updated_at) "
        "VALUES (42, 'alice', 'bduss-a', 'stoken-a', 0, 0, 0)"));
    auto find = batch::stored_account_uk(file);
    EXPECT_EQ(pacing::pacing_account_id_from_cookie("bduss-a", find), "baidu:42");
    // No row holds bduss-b, so there is no uk to use and the id takes its fallback form.
    auto other = pacing::pacing_account_id_from_cookie("bduss-b", find);
    EXPECT_TRUE(other.starts_with("baidu:bduss-"));
    EXPECT_EQ(other.find("bduss-b"), std::string::npos);
}

}  // namespace
