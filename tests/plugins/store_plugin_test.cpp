/*
 * Drives the store commands through PluginRouter by name and JSON arguments, then looks at what
 * reached a temporary folder. Values live under a file name and a key; the round-trip test changes
 * them with set and delete, calls save, and then reads the file itself. The other tests check
 * which file names are turned away and that content which does not parse is neither read nor
 * overwritten.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "plugins/plugin_router.h"
#include "support/temp_dir.h"

using namespace vextral::platform;
using namespace vextral::plugins;
using vextral::testing::TempDir;

namespace {

class StorePluginTest : public ::testing::Test {
protected:
    StorePluginTest() {
        install_plugins(router_, {.db_path = [this] { return dir_ / "vextral.db"; },
                                  .app_data_dir = dir_ / "app",
                                  .headless = true,
                                  .version = "1"});
    }

    // Folds two failures into one result: a command the router does not know becomes "not found",
    // while an error from the command itself passes through unchanged.
    PluginResult call(const std::string& command, nlohmann::json args) {
        auto result = router_.invoke("plugin:store|" + command, args, false);
        if (!result) return std::unexpected("not found");
        return *result;
    }

    TempDir dir_;
    PluginRouter router_;
};

TEST_F(StorePluginTest, ValuesRoundTripThroughAPrivateFile) {
    const std::string path = "settings.json";
    // The answer is a pair of value and found flag, so a file that does not exist yet reads as a
    // missing key, not as an error.
    EXPECT_EQ(call("get", {{"path", path}, {"key", "theme"}})->dump(), "[null,false]");
    ASSERT_TRUE(call("set", {{"path", path}, {"key", "theme"}, {"value", {{"dark", true}}}}));
    ASSERT_TRUE(call("set", {{"path", path}, {"key", "count"}, {"value", 3}}));
    EXPECT_EQ(call("get", {{"path", path}, {"key", "theme"}})->dump(), R"([{"dark":true},true])");
    EXPECT_EQ(call("keys", {{"path", path}})->dump(), R"(["count","theme"])");
    EXPECT_EQ(call("delete", {{"path", path}, {"key", "count"}})->dump(), "true");
    EXPECT_EQ(call("delete", {{"path", path}, {"key", "count"}})->dump(), "false");
    ASSERT_TRUE(call("save", {{"path", path}}));

    auto file = dir_ / "app" / path;
    std::ifstream in(file);
    EXPECT_EQ(nlohmann::json::parse(in).dump(), R"({"theme":{"dark":true}})");
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_TRUE(call("clear", {{"path", path}}));
    EXPECT_EQ(call("keys", {{"path", path}})->dump(), "[]");
}

TEST_F(StorePluginTest, OnlyPlainJsonFileNamesInsideTheFolderAreUsed) {
    // The last names are well formed and still refused, so the shape of a name is not the sole
    // test.
    const std::string refused[] = {"../escape.json", "a/b.json",        "/etc/x.json", ".hidden.json",
                                   "notes.txt",      "vextral.db",      "",            ".json",
                                   "a b.json",       "x.json/",         "store.json",  "credentials.json",
                                   "credentials/credentials.json"};
    for (const auto& path : refused) {
        auto result = call("set", {{"path", path}, {"key", "k"}, {"value", 1}});
        EXPECT_FALSE(result) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.json"));
    // A refused set must fail before it creates even the data folder.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "app"));
}

TEST_F(StorePluginTest, ADamagedFileIsReportedAndLeftAlone) {
    std::filesystem::create_directories(dir_ / "app");
    std::ofstream(dir_ / "app" / "broken.json") << "{not json";
    EXPECT_FALSE(call("get", {{"path", "broken.json"}, {"key", "k"}}));
    EXPECT_FALSE(call("set", {{"path", "broken.json"}, {"key", "k"}, {"value", 1}}));
    std::ifstream in(dir_ / "app" / "broken.json");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "{not json");
}

}  // namespace
