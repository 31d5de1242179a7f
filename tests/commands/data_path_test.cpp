/*
 * Checks how the data folder is found, changed and carried over to a new place. A change takes two
 * stages: the command only records the chosen folder and the one to move from in store.json, and
 * the next start, played here by calling settle_data_folder in the same process, copies the
 * database, settings and credentials. The old copies go in a third step, remove_leftover_copies,
 * once the new database is open. A move that fails must leave both folders as they were and drop
 * the request. All tests work in an isolated home folder and read results from the files
 * themselves, the command answers and the captured log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "services/data_folder.h"
#include "services/data_folder_move.h"
#include "services/leftover_copies.h"
#include "services/settings_file.h"
#include "commands/settings/data_path.h"
#include "db/connection.h"
#include "db/init_db.h"
#include "runtime/clock.h"
#include "support/command_caller.h"
#include "support/isolated_home.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using namespace vextral;
namespace vt = vextral::testing;

namespace {

// Reads the bytes unchanged. A missing file gives an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates the folders above the file when needed and replaces any earlier content.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every name below `folder`, relative to it, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    // Links are listed but linked folders are not entered, so a planted link shows up as one name.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    // The order of directory iteration is unspecified, so the names are sorted to be comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::int64_t count_rows(const fs::path& db_file, const std::string& table) {
    auto connection = db::connection::open_db(db_file);
    EXPECT_TRUE(connection);
    // A failed query gives -1, which cannot pass for a real count.
    return connection->query_int64("SELECT COUNT(*) FROM " + table).value_or(-1);
}

class DataPathTest : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the home folder is already
    // isolated when the command caller is created.
    DataPathTest() {
        auto services = std::make_shared<services::AppServices>();
        services->clock = clock_;
        caller_ = std::make_unique<vt::CommandCaller>(services);
    }

    vt::IsolatedHome home_;
    vt::LogCapture log_;
    std::shared_ptr<runtime::FakeClock> clock_ = std::make_shared<runtime::FakeClock>(1'700'000'000);
    std::unique_ptr<vt::CommandCaller> caller_;
    // Read from home_, so both paths must stay declared after it.
    fs::path app_dir_ = home_.app_dir();
    fs::path store_ = home_.app_dir() / "store.json";
};

}  // namespace

TEST_F(DataPathTest, WithoutASettingsFileTheDefaultFolderApplies) {
    // Replies are compared as text, and ordered_json keeps the keys in the order written here.
    EXPECT_EQ(caller_->call("get_data_path"),
              (vt::Answer{true, nlohmann::ordered_json{{"current_path", app_dir_.string()},
                                                       {"default_path", app_dir_.string()},
                                                       {"is_custom", false}}
                                    .dump()}));
    EXPECT_EQ(caller_->call("get_db_path"), (vt::Answer{true, vt::quoted((app_dir_ / "vextral.db").string())}));
    // One line for two commands: get_db_path adds nothing to the log.
    EXPECT_EQ(log_.records(), (std::vector<std::string>{"[vextral::commands::settings][INFO] 使用默认数据目录: \"" +
                                                        app_dir_.string() + "\""}));
}

TEST_F(DataPathTest, OnlyAnExistingNonEmptyStringCountsAsACustomFolder) {
    auto custom = home_.root() / "custom";
    fs::create_directories(custom);
    struct Case {
        std::string store;
        bool counts;
    } cases[] = {
        {nlohmann::json{{"custom_data_path", custom.string()}}.dump(), true},
        {R"({"custom_data_path": ""})", false},
        {R"({"custom_data_path": 5})", false},
        {nlohmann::json{{"custom_data_path", (home_.root() / "gone").string()}}.dump(), false},
        {"not json", false},
        {R"(["custom_data_path"])", false},
    };
    // The same caller serves every case while the file changes under it, so the setting has to be
    // read anew on each call rather than remembered.
    for (const auto& c : cases) {
        write_file(store_, c.store);
        auto info = caller_->result("get_data_path");
        EXPECT_EQ(info["is_custom"], c.counts) << c.store;
        EXPECT_EQ(info["current_path"], (c.counts ? custom : app_dir_).string()) << c.store;
        // The command and the service function must agree on the folder.
        EXPECT_EQ(services::get_data_dir(), c.counts ? custom : app_dir_) << c.store;
    }
    auto messages = log_.messages();
    // The first case is the valid one, so its message is the first in the log.
    EXPECT_EQ(messages.front(), "使用自定义数据目录: \"" + custom.string() + "\"");

    // A folder that cannot be looked at is not silently replaced by the default one.
    fs::create_symlink("loop", home_.root() / "loop");
    auto unreadable = (home_.root() / "loop" / "data").string();
    write_file(store_, nlohmann::json{{"custom_data_path", unreadable}}.dump());
    EXPECT_EQ(caller_->result("get_data_path")["current_path"], unreadable);
    // The unreadable folder remains the one in use, so a command that needs the database reports
    // the system's own error.
    EXPECT_EQ(caller_->call("cleanup_logs", {{"days", 1}}),
              (vt::Answer{false, vt::quoted("打开数据库失败: Too many levels of symbolic links")}));
}

TEST_F(DataPathTest, SetDataPathRefusesAMissingOrTheSameFolder) {
    fs::create_directories(app_dir_);
    EXPECT_EQ(caller_->call("set_data_path", {{"newPath", (home_.root() / "nowhere").string()}}),
              (vt::Answer{false, vt::quoted("目标目录不存在")}));
    // A trailing slash, a doubled slash and a dot component are only other spellings of the same
    // folder.
    for (auto same : {app_dir_.string(), app_dir_.string() + "/", app_dir_.string() + "//./"}) {
        EXPECT_EQ(caller_->call("set_data_path", {{"newPath", same}}), (vt::Answer{false, vt::quoted("新路径与当前路径相同")}))
            << same;
    }
    // None of the refusals has written a settings file.
    EXPECT_FALSE(fs::exists(store_));
    EXPECT_EQ(caller_->call("set_data_path", nlohmann::json::object()).json,
              vt::quoted("invalid args `newPath` for command `set_data_path`: command set_data_path missing required key newPath"));
}

// The comparison works on the text of the paths and never asks the file system. Separators of both
// kinds, repeated slashes and single dots make no difference. Letter case does, and so does a
// leading slash. Two dots are not resolved, so /a/b/.. is not the same as /a.
TEST(SameFolder, ComparesComponentByComponent) {
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"/a/b", "/a/b/", true},         {"/a/b", "/a//b", true},   {"/a/./b", "/a/b", true},
        {"C:\\data\\", "C:/data", true}, {"/a/B", "/a/b", false},   {"/a/b", "a/b", false},
        {"/a/b/..", "/a", false},        {"/a/bc", "/a/b/c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(commands::settings::same_folder(c.a, c.b), c.same) << c.a << " | " << c.b;
}

// The change is only written down: until the restart the database stays
// where every reader and writer has it open.
TEST_F(DataPathTest, SetDataPathRecordsTheChangeForTheNextStart) {
    fs::create_directories(app_dir_);
    ASSERT_TRUE(db::init_db(app_dir_));
    auto target = home_.root() / "target";
    fs::create_directories(target);
    // The other keys in the file are kept, nested values included. The rewritten file has them
    // sorted and indented by two spaces, with the Chinese text left unescaped.
    write_file(store_, R"({"zeta": [1, 2], "alpha": {"b": 1, "a": "中"}})");
    ASSERT_EQ(caller_->call("set_data_path", {{"newPath", target.string()}}), (vt::Answer{true, "null"}));

    // Not one file is copied while the application is running.
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(read_file(store_), "{\n  \"alpha\": {\n    \"a\": \"中\",\n    \"b\": 1\n  },\n  \"custom_data_path\": \"" +
                                     target.string() + "\",\n  \"pending_move_from\": \"" + app_dir_.string() +
                                     "\",\n  \"zeta\": [\n    1,\n    2\n  ]\n}");
    // Until the restart the two commands differ on purpose: the database path is still in the old
    // folder, while get_data_path already names the chosen one.
    EXPECT_EQ(caller_->call("get_db_path").json, vt::quoted((app_dir_ / "vextral.db").string()));
    auto info = caller_->result("get_data_path");
    EXPECT_EQ(info["current_path"], target.string());
    EXPECT_EQ(info["is_custom"], true);
    // Choosing the same folder again is no change; choosing the one in use again undoes it.
    EXPECT_EQ(caller_->call("set_data_path", {{"newPath", target.string() + "/"}}),
              (vt::Answer{false, vt::quoted("新路径与当前路径相同")}));
    // Going back to the folder in use leaves nothing to carry over, so the recorded move is
    // removed.
    ASSERT_EQ(caller_->call("set_data_path", {{"newPath", app_dir_.string()}}), (vt::Answer{true, "null"}));
    EXPECT_FALSE(services::read_pending_move(app_dir_));
    auto messages = log_.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "数据路径已更新为: " + target.string() + "，重启后生效"),
              messages.end());
}

TEST_F(DataPathTest, SetDataPathWithoutADatabaseOnlyStoresTheFolder) {
    auto target = home_.root() / "target";
    fs::create_directories(target);
    // Settings that cannot be parsed do not block the change: the file is replaced by one with
    // just the two keys.
    write_file(store_, "garbage {");
    EXPECT_EQ(caller_->call("set_data_path", {{"newPath", target.string()}}), (vt::Answer{true, "null"}));
    EXPECT_TRUE(fs::is_empty(target));
    // The move is recorded even though the old folder has no database yet.
    EXPECT_EQ(read_file(store_), "{\n  \"custom_data_path\": \"" + target.string() + "\",\n  \"pending_move_from\": \"" +
                                     app_dir_.string() + "\"\n}");
    EXPECT_EQ(caller_->call("set_data_path", {{"newPath", "relative/dir"}}),
              (vt::Answer{false, vt::quoted("目标目录必须是绝对路径")}));
}

// What start-up does before anything opens the database.
TEST_F(DataPathTest, TheNextStartCarriesTheDataIntoTheChosenFolder) {
    fs::create_directories(app_dir_);
    ASSERT_TRUE(db::init_db(app_dir_));
    {
        // The enclosing braces close this connection, so the row is committed and the file is no
        // longer open when the move copies it.
        auto connection = db::connection::open_db(app_dir_ / "vextral.db");
        ASSERT_TRUE(connection && connection->exec("INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, "
                                                   "message) VALUES ('batch', 't', 1, 'info', 'written before the restart')"));
    }
    write_file(app_dir_ / "batch_config.toml", "the user's limits");
    auto target = home_.root() / "target";
    // The target already holds a database and a log file under the names the move needs. The old
    // log must not stay beside the new database, where SQLite would look for it under that name.
    write_file(target / "vextral.db", "the user's older database");
    write_file(target / "vextral.db-wal", "stale log");
    // The same two keys that set_data_path writes.
    write_file(store_, nlohmann::json{{"custom_data_path", target.string()}, {"pending_move_from", app_dir_.string()}}.dump());

    EXPECT_EQ(services::settle_data_folder().path, target);
    {
        auto copy = db::connection::open_db(target / "vextral.db");
        ASSERT_TRUE(copy);
        // SQLite answers with the single row ok when it finds no damage in the copied file.
        auto check = copy->prepare("PRAGMA integrity_check");
        ASSERT_TRUE(check && *check->step());
        EXPECT_EQ(check->column_text(0), "ok");
    }
    // The row written before the restart has come along.
    EXPECT_EQ(count_rows(target / "vextral.db", "baidu_task_logs"), 1);
    // Read and write for the owner alone: 0600.
    EXPECT_EQ(fs::status(target / "vextral.db").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(target / "batch_config.toml"), "the user's limits");
    // Backup names have a part that is not fixed here, so they are found by the marker in the name
    // and compared by content, sorted because directory order is unspecified.
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(target)) {
        auto name = entry.path().filename().string();
        if (name.find(".backup.") != std::string::npos) kept.push_back(read_file(entry.path()));
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"stale log", "the user's older database"}));
    EXPECT_TRUE(fs::exists(app_dir_ / "vextral.db"));  // copied, not moved
    // The request is cleared but the chosen folder stays set, so the next start uses the folder
    // without moving again.
    EXPECT_FALSE(services::read_pending_move(app_dir_));
    EXPECT_EQ(services::configured_data_path(app_dir_), target.string());
    // Done once: a later start copies nothing over the rows written since.
    EXPECT_EQ(services::settle_data_folder().path, target);
    EXPECT_EQ(count_rows(target / "vextral.db", "baidu_task_logs"), 1);
}

// After a move the old folder keeps its copies until the new folder's
// database is open; then they go, and only they.
TEST_F(DataPathTest, TheOldCopiesGoOnceTheNewFolderIsInUseAndNothingElseOfTheOldFolder) {
    fs::create_directories(app_dir_);
    ASSERT_TRUE(db::init_db(app_dir_));
    // The old folder gets each kind of file the move copies, plus one it knows nothing about.
    write_file(app_dir_ / "batch_config.toml", "the user's limits");
    write_file(app_dir_ / "credentials" / "credentials.json", R"({"session":"token"})");
    write_file(app_dir_ / "notes.txt", "the user's own file");
    auto target = home_.root() / "target";
    fs::create_directories(target);
    write_file(store_, nlohmann::json{{"custom_data_path", target.string()}, {"pending_move_from", app_dir_.string()}}.dump());

    ASSERT_EQ(services::settle_data_folder().path, target);
    // Until the new folder is in use, the old copies are the ones to fall back on.
    EXPECT_TRUE(fs::exists(app_dir_ / "vextral.db"));
    // The finished move records where the old copies are, so that they can be removed later.
    EXPECT_EQ(services::read_leftover_folder(app_dir_), app_dir_);
    EXPECT_EQ(read_file(target / "credentials" / "credentials.json"), R"({"session":"token"})");
    // The source was written without setting a mode, so the restriction to the owner is applied by
    // the copy.
    EXPECT_EQ(fs::status(target / "credentials" / "credentials.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The new database has to be opened before the old copies may go.
    ASSERT_TRUE(db::init_db(target));
    services::remove_leftover_copies(target);
    // The two side files of SQLite are included, since they belong to the removed database.
    for (const auto* gone : {"vextral.db", "vextral.db-wal", "vextral.db-shm", "batch_config.toml"}) {
        EXPECT_FALSE(fs::exists(app_dir_ / gone)) << gone;
    }
    EXPECT_FALSE(fs::exists(app_dir_ / "credentials" / "credentials.json"));
    EXPECT_EQ(read_file(app_dir_ / "notes.txt"), "the user's own file");
    EXPECT_TRUE(fs::exists(store_));
    // With the copies gone the record is dropped as well, so later calls have nothing to clean up.
    EXPECT_FALSE(services::read_leftover_folder(app_dir_));
    // The migration rows show that the database in use was not touched by the cleanup.
    EXPECT_GT(count_rows(target / "vextral.db", "_migrations"), 0);
    EXPECT_EQ(read_file(target / "batch_config.toml"), "the user's limits");
}

TEST_F(DataPathTest, AnOldFileWithoutACopyInTheFolderInUseIsTheOnlyOneAndStays) {
    auto old = home_.root() / "old";
    // The folder in use gets a database below but no credentials, so just one of these two files
    // has a counterpart there.
    write_file(old / "vextral.db", "the old database");
    write_file(old / "credentials" / "credentials.json", "the only session");
    auto target = home_.root() / "target";
    fs::create_directories(target);
    fs::create_directories(app_dir_);
    ASSERT_TRUE(db::init_db(target));
    ASSERT_TRUE(services::write_leftover_folder(app_dir_, old));
    services::remove_leftover_copies(target);
    // Removal is decided file by file: the database goes because the folder in use has one, while
    // the credentials stay because no copy of them exists.
    EXPECT_FALSE(fs::exists(old / "vextral.db"));
    EXPECT_EQ(read_file(old / "credentials" / "credentials.json"), "the only session");
    // The folder in use is never its own leftover.
    ASSERT_TRUE(services::write_leftover_folder(app_dir_, target));
    // The record is dropped without deleting anything, even though every file trivially has a
    // counterpart in its own folder.
    services::remove_leftover_copies(target);
    EXPECT_TRUE(fs::exists(target / "vextral.db"));
    EXPECT_FALSE(services::read_leftover_folder(app_dir_));
}

TEST_F(DataPathTest, AChangeThatCannotBeCarriedOutKeepsTheOldFolder) {
    // SQLite cannot read this as a database, so the copy fails at its first step.
    write_file(app_dir_ / "vextral.db", "this is not a database, but the user's file");
    auto target = home_.root() / "target";
    fs::create_directories(target);
    write_file(store_, nlohmann::json{{"custom_data_path", target.string()}, {"pending_move_from", app_dir_.string()}}.dump());
    // A failed move is no fatal error: the old folder is returned for use, and the reason comes
    // along so that it can be shown.
    auto settled = services::settle_data_folder();
    EXPECT_EQ(settled.path, app_dir_);
    ASSERT_TRUE(settled.failed_move);
    EXPECT_EQ(settled.failed_move->to, target);
    EXPECT_EQ(settled.failed_move->from, app_dir_);
    // Only the beginning is fixed; the rest is the reason reported for the failed copy.
    EXPECT_TRUE(settled.failed_move->reason.starts_with("复制数据库失败: ")) << settled.failed_move->reason;
    EXPECT_TRUE(fs::is_empty(target));  // not even the lock the move took
    EXPECT_EQ(read_file(app_dir_ / "vextral.db"), "this is not a database, but the user's file");
    // The choice is emptied together with the request. If it were kept, the next start would use a
    // folder that has no data.
    EXPECT_EQ(services::configured_data_path(app_dir_), "");
    EXPECT_FALSE(services::read_pending_move(app_dir_));
    auto messages = log_.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.starts_with("迁移数据目录失败，继续使用原数据目录 ") && m.find("复制数据库失败: ") != std::string::npos;
    }));
}

TEST_F(DataPathTest, AnUnwritableSettingsFileGivesTheSaveErrorAndKeepsTheOldSetting) {
    fs::create_directories(store_);  // a folder where the file should be: the rename over it fails
    auto target = home_.root() / "target";
    fs::create_directories(target);
    auto answer = caller_->call("set_data_path", {{"newPath", target.string()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.json.starts_with("\"保存配置失败: ")) << answer.json;
    // A reset writes the same file, so it fails in the same way.
    EXPECT_EQ(caller_->call("reset_data_path").ok, false);
    // The failed change has no effect on the folder reported afterwards.
    EXPECT_EQ(caller_->result("get_data_path")["is_custom"], false);
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(app_dir_)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("store.json.tmp")) << entry.path();
    }
}

// A reset is a change to the default folder like any other: the data of the
// folder in use goes along at the next start.
TEST_F(DataPathTest, ResetDataPathWritesAnEmptyFolder) {
    auto custom = home_.root() / "custom";
    fs::create_directories(custom);
    write_file(store_, nlohmann::json{{"custom_data_path", custom.string()}, {"other", 1}}.dump());
    EXPECT_EQ(caller_->call("reset_data_path"), (vt::Answer{true, "null"}));
    // The setting is emptied, not removed, and the unrelated key is kept. The folder to move from
    // is the custom one.
    const auto expected = "{\n  \"custom_data_path\": \"\",\n  \"other\": 1,\n  \"pending_move_from\": \"" +
                          custom.string() + "\"\n}";
    EXPECT_EQ(read_file(store_), expected);
    EXPECT_EQ(caller_->result("get_data_path")["is_custom"], false);
    // The database stays in the custom folder until the restart, although the default folder is
    // already reported as chosen.
    EXPECT_EQ(caller_->call("get_db_path").json, vt::quoted((custom / "vextral.db").string()));
    // A second reset must not overwrite the folder to move from with the default one, or the data
    // in the custom folder would be left behind.
    EXPECT_EQ(caller_->call("reset_data_path"), (vt::Answer{true, "null"}));
    EXPECT_EQ(read_file(store_), expected);
    auto messages = log_.messages();
    // The repeated reset succeeds and logs its line again, though the file stays the same.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "数据路径已恢复为默认，重启后生效"), 2);
}

namespace {

// A folder chosen for the data, with the change recorded as the command records it.
fs::path chosen_with_pending_move(const vt::IsolatedHome& home, const fs::path& from, const std::string& name) {
    auto target = home.root() / name;
    fs::create_directories(target);
    // Writes the two keys directly, without going through set_data_path and its checks.
    write_file(home.app_dir() / "store.json",
               nlohmann::json{{"custom_data_path", target.string()}, {"pending_move_from", from.string()}}.dump());
    return target;
}

}  // namespace

// A name the move writes that is a link would send the data wherever it points.
TEST_F(DataPathTest, SetDataPathRefusesAFolderWhereANameTheMoveWritesIsALinkOrNoFolder) {
    fs::create_directories(app_dir_);
    ASSERT_TRUE(db::init_db(app_dir_));
    // The file and the folder that the links point to. Both are read again at the end to show that
    // nothing was written through a link.
    const auto victim = home_.root() / "victim.txt";
    write_file(victim, "someone else's file");
    const auto elsewhere = home_.root() / "elsewhere";
    fs::create_directories(elsewhere);
    // Each case occupies one name the move would write. A dangling link is refused too, so the
    // link itself is examined and not what it points to. For the credentials, both the folder and
    // the file inside it are checked, and a plain file in place of the folder has its own message.
    const struct {
        std::string planted;
        std::function<void(const fs::path&)> plant;
        std::string answer;
    } cases[] = {
        {"vextral.db", [&](const fs::path& t) { fs::create_symlink(victim, t / "vextral.db"); }, "目标目录中的 vextral.db 是符号链接"},
        {"vextral.db-wal", [&](const fs::path& t) { fs::create_symlink(victim, t / "vextral.db-wal"); },
         "目标目录中的 vextral.db-wal 是符号链接"},
        {"dangling batch_config.toml", [&](const fs::path& t) { fs::create_symlink(home_.root() / "nowhere", t / "batch_config.toml"); },
         "目标目录中的 batch_config.toml 是符号链接"},
        {"credentials folder", [&](const fs::path& t) { fs::create_directory_symlink(elsewhere, t / "credentials"); },
         "目标目录中的 credentials 是符号链接"},
        {"credentials file",
         [&](const fs::path& t) {
             fs::create_directories(t / "credentials");
             fs::create_symlink(victim, t / "credentials" / "credentials.json");
         },
         "目标目录中的 credentials/credentials.json 是符号链接"},
        {"vextral.lock", [&](const fs::path& t) { fs::create_symlink(victim, t / "vextral.lock"); }, "目标目录中的 vextral.lock 是符号链接"},
        {"credentials as a file", [&](const fs::path& t) { write_file(t / "credentials", "x"); }, "目标目录中的 credentials 不是文件夹"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a folder of its own, so that what one plants cannot answer for another.
        auto target = home_.root() / ("target" + std::to_string(n++));
        fs::create_directories(target);
        c.plant(target);
        EXPECT_EQ(caller_->call("set_data_path", {{"newPath", target.string()}}), (vt::Answer{false, vt::quoted(c.answer)}))
            << c.planted;
    }
    // Not one of the refused folders was recorded.
    EXPECT_FALSE(fs::exists(store_));
    EXPECT_EQ(read_file(victim), "someone else's file");
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Links planted after the change was asked for: the start makes no move,
// says why, and leaves the chosen folder as it found it.
TEST_F(DataPathTest, AMoveRefusedAtStartSaysWhyAndLeavesTheChosenFolderAsItWas) {
    fs::create_directories(app_dir_);
    ASSERT_TRUE(db::init_db(app_dir_));
    write_file(app_dir_ / "batch_config.toml", "the user's limits");
    const auto victim = home_.root() / "victim.txt";
    write_file(victim, "someone else's file");
    auto target = chosen_with_pending_move(home_, app_dir_, "target");
    // Set after the request is on file, so the check made by the command cannot have seen it and
    // the start has to check again.
    fs::create_symlink(victim, target / "vextral.db-wal");

    auto settled = services::settle_data_folder();
    EXPECT_EQ(settled.path, app_dir_);
    ASSERT_TRUE(settled.failed_move);
    // The wording is the same as in the answer of the command.
    EXPECT_EQ(settled.failed_move->reason, "目标目录中的 vextral.db-wal 是符号链接");
    EXPECT_EQ(settled.failed_move->to, target);
    // The link is all the folder holds: no database, lock or backup was added.
    EXPECT_EQ(names_in(target), std::vector<std::string>{"vextral.db-wal"});
    EXPECT_EQ(read_file(victim), "someone else's file");
    // Both the choice and the request are cleared, so the next start does not try the same move
    // again.
    EXPECT_EQ(services::configured_data_path(app_dir_), "");
    EXPECT_FALSE(services::read_pending_move(app_dir_));
}

// The credential file cannot be copied (a link, which is never followed)
// once the database has been: the copy goes, and so does the folder made for it.
TEST_F(DataPathTest, AMoveThatFailsPartWayTakesBackEveryFileItMade) {
    fs::create_directories(app_dir_);
    ASSERT_TRUE(db::init_db(app_dir_));
    write_file(app_dir_ / "batch_config.toml", "the user's limits");
    write_file(home_.root() / "session.json", R"({"session":"token"})");
    fs::create_directories(app_dir_ / "credentials");
    // The link is in the old folder this time, so the check of the target finds nothing wrong and
    // the move fails only when it reaches this file.
    fs::create_symlink(home_.root() / "session.json", services::credential_file(app_dir_));
    auto target = chosen_with_pending_move(home_, app_dir_, "target");
    // The move has to put this file aside to place its own copy, so taking the move back means
    // restoring it as well.
    write_file(target / "vextral.db", "the user's older database");

    auto settled = services::settle_data_folder();
    EXPECT_EQ(settled.path, app_dir_);
    ASSERT_TRUE(settled.failed_move);
    EXPECT_TRUE(settled.failed_move->reason.starts_with("复制凭据文件失败: ")) << settled.failed_move->reason;
    // One name is left: the copied settings, the new credentials folder, the lock and the backup
    // are all gone again.
    EXPECT_EQ(names_in(target), std::vector<std::string>{"vextral.db"});
    // The older content is back under its own name.
    EXPECT_EQ(read_file(target / "vextral.db"), "the user's older database");
    // The source database still opens and has its rows after the failed move.
    EXPECT_GT(count_rows(app_dir_ / "vextral.db", "_migrations"), 0);
}

// A start killed during its move leaves temporary copies; the next one
// removes them, and only them, and finishes the move.
TEST_F(DataPathTest, CopiesLeftByAKilledStartGoAtTheNextStartWhichFinishesTheMove) {
    fs::create_directories(app_dir_);
    ASSERT_TRUE(db::init_db(app_dir_));
    auto target = chosen_with_pending_move(home_, app_dir_, "target");
    // Temporary names are a name the move writes, then .tmp- and a suffix; the journal of a
    // temporary database has one more ending.
    write_file(target / "vextral.db.tmp-Ab12Cd", "part of a copy");
    write_file(target / "vextral.db.tmp-Ab12Cd-journal", "its journal");
    write_file(target / "batch_config.toml.tmp-Xy34Zw", "part of a copy");
    write_file(target / "credentials" / "credentials.json.tmp-Qr56St", "part of a copy");
    // It looks much like a temporary copy, but notes is no name the move writes, so it must be
    // kept.
    write_file(target / "notes.tmp-1", "the user's own file");

    auto settled = services::settle_data_folder();
    EXPECT_EQ(settled.path, target);
    EXPECT_FALSE(settled.failed_move);
    // The old folder has no batch_config.toml, so none appears here: partial copies are deleted,
    // never completed. The credentials folder stays, as it was there before this start. The lock
    // file remains after a successful move, whereas a failed one removes it.
    EXPECT_EQ(names_in(target), (std::vector<std::string>{"credentials", "notes.tmp-1", "vextral.db", "vextral.lock"}));
    // The database is a full copy made by this start, not the partial one found in the folder.
    EXPECT_GT(count_rows(target / "vextral.db", "_migrations"), 0);
}
