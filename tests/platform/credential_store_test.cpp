#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "platform/credential_store.h"
#include "support/temp_dir.h"

using namespace vextral::platform;

TEST(FileCredentialStore, EntriesOutliveTheStoreAndStayPrivate) {
    vextral::testing::TempDir dir;
    auto file = dir / "credentials.json";
    {
        auto store = file_credential_store(file);
        EXPECT_EQ(store->read("Vextral", "access_token").value(), std::nullopt);
        ASSERT_TRUE(store->write("Vextral", "access_token", "tok-1"));
        ASSERT_TRUE(store->write("Vextral", "refresh_token", "ref-1"));
        ASSERT_TRUE(store->write("Other", "access_token", "other"));
        ASSERT_TRUE(store->write("Vextral", "access_token", "tok-2"));
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto reopened = file_credential_store(file);
    EXPECT_EQ(reopened->read("Vextral", "access_token").value(), "tok-2");
    EXPECT_EQ(reopened->read("Other", "access_token").value(), "other");
    ASSERT_TRUE(reopened->remove("Vextral", "access_token"));
    ASSERT_TRUE(reopened->remove("Vextral", "access_token"));  // missing is fine
    EXPECT_EQ(reopened->read("Vextral", "access_token").value(), std::nullopt);
    EXPECT_EQ(reopened->read("Vextral", "refresh_token").value(), "ref-1");
    // Only the store file is left: no temporary files behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileCredentialStore, CorruptFileIsAnErrorNotAnEmptyStore) {
    vextral::testing::TempDir dir;
    auto file = dir / "credentials.json";
    { std::ofstream(file) << "{not json"; }
    auto store = file_credential_store(file);
    EXPECT_FALSE(store->read("Vextral", "access_token").has_value());
    // A write must not silently throw away what the file held.
    EXPECT_FALSE(store->write("Vextral", "access_token", "x").has_value());
}

TEST(CredentialStoreChoice, AlwaysGivesAStore) {
    // Headless machines have no Secret Service: the choice must fall back, not fail or hang.
    vextral::testing::TempDir dir;
    EXPECT_NE(open_credential_store(dir.path()), nullptr);
}

TEST(CredentialStoreChoice, TheFileLivesInAPrivateFolderAndAnOlderOneMovesThere) {
    vextral::testing::TempDir dir;
    // An earlier version kept the file directly in the data folder.
    { std::ofstream(dir / "credentials.json") << R"({"Vextral":{"refresh_token":"rt-old"}})"; }
    auto file = credential_file_path(dir.path());
    EXPECT_EQ(file, dir / "credentials" / "credentials.json");
    auto store = file_credential_store(file);
    // The choice moves it (a headless machine answers with the file store).
    if (!secret_service_store()) {
        open_credential_store(dir.path());
        EXPECT_FALSE(std::filesystem::exists(dir / "credentials.json"));
        EXPECT_EQ(store->read("Vextral", "refresh_token").value(), "rt-old");
        struct stat info {};
        ASSERT_EQ(::stat((dir / "credentials").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}
