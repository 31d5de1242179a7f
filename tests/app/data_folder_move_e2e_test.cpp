// A change of data folder carried out at the next start, against the built
// program: a move that fails there is told to the page of that start, with
// why, and leaves nothing in the chosen folder; a start killed during the
// move leaves a temporary copy, which the next start removes as it finishes.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "support/program_under_test.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vextral::testing::ProgramUnderTest;
using vextral::testing::TempDir;

namespace {

// Every name below `folder`, relative to it, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::int64_t rows_of(const fs::path& database) {
    auto connection = vextral::db::connection::open_db(database);
    return connection ? connection->query_int64("SELECT count(*) FROM baidu_task_logs").value_or(-1) : -1;
}

// The payload of the retained event `name` that the program sends a page as it opens its stream.
std::optional<nlohmann::json> retained_event(const ProgramUnderTest& program, const std::string& name) {
    auto client = program.client(10s);
    const std::string marker = "event: " + name + "\ndata: ";
    std::string stream;
    std::optional<nlohmann::json> payload;
    client.Get("/events", program.session(), [&](const char* data, std::size_t size) {
        stream.append(data, size);
        auto at = stream.find(marker);
        auto end = at == std::string::npos ? std::string::npos : stream.find('\n', at + marker.size());
        if (end == std::string::npos) return true;
        payload = nlohmann::json::parse(stream.substr(at + marker.size(), end - at - marker.size()), nullptr, false);
        return false;
    });
    return payload;
}

// A first run that asks for the move into `chosen` and ends; the next start carries it out.
void ask_for_move(const TempDir& home, const fs::path& chosen) {
    ProgramUnderTest first({}, home.path());
    ASSERT_TRUE(first.started()) << first.process().error_output();
    auto [status, answer] = first.call("set_data_path", nlohmann::json{{"newPath", chosen.string()}}.dump());
    ASSERT_EQ(status, 200) << answer;
    first.process().send_signal(SIGTERM);
    ASSERT_EQ(first.process().wait(), 0);
}

void expect_told(const ProgramUnderTest& program, const fs::path& chosen, const std::string& reason) {
    auto told = retained_event(program, "data-folder-move-failed");
    ASSERT_TRUE(told && told->is_object()) << "the page was not told";
    EXPECT_EQ((*told)["target"], chosen.string());
    EXPECT_EQ((*told)["folder"], program.data_dir().string());
    EXPECT_TRUE((*told)["reason"].get<std::string>().starts_with(reason)) << *told;
    auto info = nlohmann::json::parse(program.call("get_data_path").second);
    EXPECT_EQ(info["is_custom"], false);
}

// A tmpfs of `size` at `folder`, seen by this test and the programs it
// starts only (a mount namespace of their own); none where mounts are not allowed.
class SmallFileSystem {
public:
    SmallFileSystem(const fs::path& folder, const std::string& size) : folder_(folder) {
        mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::uintmax_t free_bytes() const {
        struct statvfs info {};
        return ::statvfs(folder_.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize : 0;
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST(DataFolderMove, LinksPlantedInTheChosenFolderAfterTheChangeAreToldAtTheNextStartAndLeaveItAsItWas) {
    TempDir home;
    const auto chosen = home / "chosen";
    fs::create_directories(chosen);
    ask_for_move(home, chosen);
    // Planted between the change and the next start.
    const auto victim = home / "victim.txt";
    std::ofstream(victim) << "someone else's file";
    fs::create_directories(home / "elsewhere");
    fs::create_symlink(victim, chosen / "vextral.db");
    fs::create_symlink(home / "nowhere", chosen / "batch_config.toml");
    fs::create_directory_symlink(home / "elsewhere", chosen / "credentials");

    ProgramUnderTest second({}, home.path());
    ASSERT_TRUE(second.started()) << second.process().error_output();
    expect_told(second, chosen, "目标目录中的 vextral.db 是符号链接");
    EXPECT_EQ(names_in(chosen), (std::vector<std::string>{"batch_config.toml", "credentials", "vextral.db"}));
    EXPECT_EQ(read_file(victim), "someone else's file");
    EXPECT_TRUE(fs::is_empty(home / "elsewhere"));
    EXPECT_TRUE(fs::exists(second.data_dir() / "vextral.db"));
}

TEST(DataFolderMove, AChosenFolderThatFilledUpIsToldAtTheNextStartAndLeftAsItWas) {
    TempDir home;
    const auto chosen = home / "chosen";
    fs::create_directories(chosen);
    SmallFileSystem small(chosen, "4m");
    if (!small.mounted()) GTEST_SKIP() << "no mount namespace here to give the chosen folder a small file system";
    ask_for_move(home, chosen);
    {
        // Filled between the change and the next start, to within what no database fits in.
        std::ofstream filler(chosen / "filler", std::ios::binary);
        filler << std::string(small.free_bytes() - 64 * 1024, 'f');
    }

    ProgramUnderTest second({}, home.path());
    ASSERT_TRUE(second.started()) << second.process().error_output();
    expect_told(second, chosen, "目标目录空间不足: 需要 ");
    EXPECT_EQ(names_in(chosen), std::vector<std::string>{"filler"});
    // Asked again while it is full, the change is refused at once.
    auto [status, answer] = second.call("set_data_path", nlohmann::json{{"newPath", chosen.string()}}.dump());
    EXPECT_EQ(status, 400);
    EXPECT_TRUE(nlohmann::json::parse(answer).get<std::string>().starts_with("目标目录空间不足: 需要 ")) << answer;
    EXPECT_EQ(names_in(chosen), std::vector<std::string>{"filler"});
}

TEST(DataFolderMove, AStartKilledDuringTheCopyLeavesATemporaryCopyThatTheNextStartRemovesAsItFinishes) {
    TempDir home;
    const auto chosen = home / "chosen";
    fs::create_directories(chosen);
    ask_for_move(home, chosen);
    const auto old_database = home / "data" / "vextral" / "vextral.db";
    {
        // Enough rows that the copy takes a while.
        auto connection = vextral::db::connection::open_db(old_database);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 40000) "
            "INSERT INTO baidu_task_logs (task_type, task_id, timestamp, level, message) "
            "SELECT 'batch', 't', i, 'info', hex(randomblob(500)) FROM n"));
    }
    const auto rows = rows_of(old_database);
    ASSERT_GE(rows, 40000);

    auto environment = vextral::testing::program_home(home.path(), vextral::testing::free_loopback_port());
    vextral::testing::ChildProcess killed({VEXTRAL_BINARY, "--headless"}, environment);
    bool copying = false;
    for (int i = 0; i < 20000 && !copying; ++i) {
        for (const auto& entry : fs::directory_iterator(chosen)) {
            copying = copying || entry.path().filename().string().starts_with("vextral.db.tmp-");
        }
        if (!copying) std::this_thread::sleep_for(1ms);
    }
    killed.send_signal(SIGKILL);
    killed.wait();
    ASSERT_TRUE(copying) << "the copy was never seen under way";

    ProgramUnderTest next({}, home.path());
    ASSERT_TRUE(next.started()) << next.process().error_output();
    EXPECT_EQ(nlohmann::json::parse(next.call("get_db_path").second), (chosen / "vextral.db").string());
    for (const auto& name : names_in(chosen)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    EXPECT_EQ(rows_of(chosen / "vextral.db"), rows);
}

}  // namespace
