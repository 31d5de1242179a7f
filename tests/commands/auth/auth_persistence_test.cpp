/*
 * Checks what part of a session reaches the credential store and the auth_cache row, and what a
 * later state reads back. A restart is played by making a second state over the same AuthFolder
 * and calling restore_auth_state on it; until then the new state holds nothing. Tokens and user
 * are stored in separate places, so several cases have one without the other. The last test covers
 * refreshes: begin_refresh takes a snapshot, and store_refreshed_tokens accepts it only while the
 * session it came from is current.
 */
#include <gtest/gtest.h>

#include "commands/auth/auth_fixture.h"
#include "commands/auth/auth_persistence.h"
#include "commands/auth/keychain.h"
#include "commands/auth/session_changes.h"

using namespace vextral::commands::auth;
using vextral::maker::SessionGrant;
using vextral::maker::UserInfo;
using vextral::testing::AuthFolder;
using vextral::testing::query_text;

namespace {
const UserInfo kUser{42, "alice", "alice@example.com"};
SessionGrant grant(std::string access = "acc-1", std::string refresh = "ref-1") {
    return {kUser, std::move(access), std::move(refresh), "bearer"};
}
}  // namespace

TEST(AuthPersistence, SignInSurvivesARestart) {
    AuthFolder folder;
    // The state is a temporary that is gone after this statement, so the checks below can only see
    // what was stored.
    store_signed_in_session(*folder.state(), grant());
    EXPECT_EQ(query_text(folder.database, "SELECT user_json FROM auth_cache WHERE id = 1"),
              R"({"user_id":42,"username":"alice","email":"alice@example.com"})");
    // Relies on the check above: a missing row would give "" here, which also differs from "0".
    EXPECT_NE(query_text(folder.database, "SELECT updated_at FROM auth_cache WHERE id = 1"), "0");

    auto next_run = folder.state();
    restore_auth_state(*next_run);
    EXPECT_EQ(next_run->access_token(), "acc-1");
    EXPECT_EQ(next_run->refresh_token(), "ref-1");
    EXPECT_EQ(next_run->user(), kUser);
}

TEST(AuthPersistence, SignOutKeepsTheCachedUserOnly) {
    AuthFolder folder;
    auto state = folder.state();
    store_signed_in_session(*state, grant());
    clear_session(*state);
    EXPECT_EQ(state->access_token(), std::nullopt);
    EXPECT_EQ(state->user(), std::nullopt);

    auto next_run = folder.state();
    restore_auth_state(*next_run);
    EXPECT_EQ(next_run->access_token(), std::nullopt);
    EXPECT_EQ(next_run->refresh_token(), std::nullopt);
    // The user returns from the row although sign-out had emptied the memory, so holding a user
    // does not mean being signed in.
    EXPECT_EQ(next_run->user(), kUser);
}

TEST(AuthPersistence, RestoreCases) {
    struct Case {
        std::string name;
        // nullopt leaves the entry or row out altogether, while "" is written and must then be
        // read back as no token.
        std::optional<std::string> access, refresh, user_json;
        bool signed_in, user_held;
    } cases[] = {
        {"tokens, no row", "a", "r", std::nullopt, true, false},
        {"row, no tokens", std::nullopt, std::nullopt, R"({"user_id":1,"username":"u","email":"e"})", false, true},
        {"empty token is none", "", "", R"({"user_id":1,"username":"u","email":"e","extra":[1]})", false, true},
        {"null user", "a", "r", "null", true, false},
        {"empty user text", "a", "r", "", true, false},
        {"user without email", "a", "r", R"({"user_id":1,"username":"u"})", true, false},
        {"user id as text", "a", "r", R"({"user_id":"1","username":"u","email":"e"})", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so nothing stored by one case is there for the next.
        AuthFolder folder;
        if (c.access) {
            ASSERT_TRUE(folder.credentials->write(kKeychainService, kAccessTokenEntry, *c.access));
        }
        if (c.refresh) {
            ASSERT_TRUE(folder.credentials->write(kKeychainService, kRefreshTokenEntry, *c.refresh));
        }
        if (c.user_json) {
            // The JSON is placed between single quotes in the SQL, so a case text must not contain
            // one. The insert gives no row, and the returned "" is dropped.
            query_text(folder.database, "INSERT INTO auth_cache (id, user_json, updated_at) VALUES (1, '" +
                                            *c.user_json + "', 5)");
        }
        auto state = folder.state();
        restore_auth_state(*state);
        // The two results are independent: with the user id as text, the row is rejected but token
        // "a" still counts as signed in.
        EXPECT_EQ(state->access_token().has_value(), c.signed_in);
        EXPECT_EQ(state->user().has_value(), c.user_held);
    }
}

TEST(AuthPersistence, SavingWithoutTokensKeepsThePreviousEntries) {
    AuthFolder folder;
    store_signed_in_session(*folder.state(), grant());
    auto state = folder.state();  // nothing held
    // Saving a state without tokens leaves the stored entries alone, but the missing user does
    // replace the row, as the JSON text null.
    persist_auth_state(*state);
    EXPECT_EQ(read_keychain_entry(*folder.credentials, kAccessTokenEntry), "acc-1");
    EXPECT_EQ(query_text(folder.database, "SELECT user_json FROM auth_cache WHERE id = 1"), "null");
}

TEST(AuthPersistence, MissingDatabaseTableIsSilent) {
    // A bare folder instead of AuthFolder, whose constructor would create the table.
    vextral::testing::TempDir dir;
    auto credentials = vextral::platform::file_credential_store(dir / "c.json");
    vextral::services::AuthAppState state({"http://x", "k"}, {credentials, dir / "vextral.db"});
    store_signed_in_session(state, grant());  // no auth_cache table: the row is simply not saved
    vextral::services::AuthAppState next({"http://x", "k"}, {credentials, dir / "vextral.db"});
    restore_auth_state(next);
    EXPECT_EQ(next.access_token(), "acc-1");
    EXPECT_EQ(next.user(), std::nullopt);
}

TEST(AuthPersistence, RefreshAfterSignOutIsDropped) {
    AuthFolder folder;
    auto state = folder.state();
    store_signed_in_session(*state, grant());
    // The snapshot is taken before the sign-out, like a refresh whose request is already on its
    // way.
    auto start = begin_refresh(*state);
    EXPECT_EQ(start.refresh_token, "ref-1");
    clear_session(*state);
    EXPECT_FALSE(store_refreshed_tokens(*state, start, {"acc-2", "ref-2", "bearer"}));
    EXPECT_EQ(state->access_token(), std::nullopt);
    EXPECT_EQ(read_keychain_entry(*folder.credentials, kAccessTokenEntry), std::nullopt);

    // A refresh overtaken by a new sign-in must not overwrite it either.
    store_signed_in_session(*state, grant("acc-3", "ref-3"));
    // A token is held again at this point, so the presence of a token is not enough: the snapshot
    // must belong to this very sign-in.
    auto stale = start;
    EXPECT_FALSE(store_refreshed_tokens(*state, stale, {"acc-2", "ref-2", "bearer"}));
    EXPECT_EQ(state->access_token(), "acc-3");

    // Taken after the second sign-in, so it matches and the new pair goes to both memory and
    // store. The user stays as it was, since a refreshed pair carries none.
    auto current = begin_refresh(*state);
    EXPECT_TRUE(store_refreshed_tokens(*state, current, {"acc-4", "ref-4", "bearer"}));
    EXPECT_EQ(read_keychain_entry(*folder.credentials, kRefreshTokenEntry), "ref-4");
    EXPECT_EQ(state->user(), kUser);
}
