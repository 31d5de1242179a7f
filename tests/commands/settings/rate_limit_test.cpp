/*
 * Calls the get, save and reset commands of the rate limit settings and checks what each leaves
 * behind: the JSON answer, the TOML file, the log lines and the live services. Get builds its
 * answer from the file and falls back to the built-in table where the file is of no use. Save
 * validates first, then writes the file and updates the configuration and limiter in memory; reset
 * deletes the file and restores the defaults. The fixture gives each test its own temporary home,
 * so files and services start fresh.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "pacing/batch_config_json.h"
#include "support/command_caller.h"
#include "support/isolated_home.h"
#include "support/log_capture.h"

using vextral::pacing::BatchConfig;
using vextral::services::AppServices;
using vextral::runtime::CancellationToken;
using vextral::testing::Answer;
using vextral::testing::CommandCaller;
using vextral::testing::IsolatedHome;
using vextral::testing::LogCapture;

namespace {

// The three commands over the registry with the program's own table, on the data
// folder of a temporary home.
class RateLimitCommands : public ::testing::Test {
protected:
    // The body is JSON text, so tests can pass exact input; the default "{}" suits commands
    // without arguments.
    Answer call(const std::string& name, const std::string& body = "{}") {
        return caller_.call(name, nlohmann::json::parse(body));
    }

    std::filesystem::path data_dir() const { return home_.app_dir(); }
    std::filesystem::path file() const { return data_dir() / "batch_config.toml"; }
    // Creates the data folder first, since the fixture starts without one, and replaces any
    // earlier content.
    void write_file(const std::string& text) {
        std::filesystem::create_directories(data_dir());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // Returns an empty string when the file cannot be opened.
    std::string file_text() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The lines the commands logged themselves, without the data folder's own.
    std::vector<std::string> own_lines() const {
        std::vector<std::string> lines;
        for (const auto& line : log_.records()) {
            if (line.find("数据目录") == std::string::npos) lines.push_back(line);
        }
        return lines;
    }
    static std::string json_of(const BatchConfig& config) { return vextral::pacing::batch_config_to_json(config).dump(); }

    // Member order matters: the temporary home and the log capture exist before caller_ builds its
    // services, and services_ comes last because its initializer reads caller_.
    IsolatedHome home_;
    LogCapture log_;
    CommandCaller caller_;
    AppServices* services_ = &caller_.services();
};

// A fragment, not a full JSON document: key and value without outer braces, so it can be searched
// for inside the raw answer.
const std::string kBuiltinDefault = R"("default":{"name":"默认配置","group":"","rate":0.5,"capacity":5.0,"concurrency":1})";

TEST_F(RateLimitCommands, GetShowsTheBuiltInTableForNoUnreadableAndPartialFiles) {
    // One case uses this text alone and expects the pure defaults: without a default table the
    // file's batch numbers are ignored too. The last case adds the table, and then batch_size 3
    // shows.
    const std::string batch = "[batch_operations]\nbatch_size = 3\nrequest_interval = 4\npolling_interval = 5\n";
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::function<void(const nlohmann::json&)> check;
    } cases[] = {
        {"no file", std::nullopt,
         [](const nlohmann::json& answer) {
             EXPECT_EQ(answer, nlohmann::json::parse(json_of(BatchConfig::defaults())));
             EXPECT_EQ(answer["api_rate_limit"]["paths"]["share_pset"]["name"], "创建分享链接");
         }},
        {"a syntax error", "[batch_operations\n",
         [](const nlohmann::json& answer) { EXPECT_EQ(answer, nlohmann::json::parse(json_of(BatchConfig::defaults()))); }},
        {"no default table", batch,
         [](const nlohmann::json& answer) { EXPECT_EQ(answer, nlohmann::json::parse(json_of(BatchConfig::defaults()))); }},
        {"numbers only, a default rate of 0 and an unknown word",
         batch + "[api_rate_limit.default]\nrate = 0\ncapacity = 9\nconcurrency = 9\n"
                 "[api_rate_limit.paths.file_list]\nrate = 2\ncapacity = 6\nconcurrency = 2\n"
                 "[api_rate_limit.paths.not_ours]\nrate = 2\ncapacity = 6\nconcurrency = 2\n",
         [](const nlohmann::json& answer) {
             EXPECT_EQ(answer["batch_operations"]["batch_size"], 3);
             // substr(10) drops the ten characters of "default": and leaves the object. The rate
             // of 0 discards the entry as a whole, so the file's capacity and concurrency of 9
             // give way to 5.0 and 1 as well.
             EXPECT_EQ(answer["api_rate_limit"]["default"],
                       nlohmann::json::parse(kBuiltinDefault.substr(10)));
             // The file gave only numbers; name and group are filled in from the built-in table.
             EXPECT_EQ(answer["api_rate_limit"]["paths"]["file_list"],
                       nlohmann::json::parse(R"({"name":"查询文件列表","group":"文件管理","rate":2.0,"capacity":6.0,"concurrency":2})"));
             EXPECT_FALSE(answer["api_rate_limit"]["paths"].contains("not_ours"));
             // The unknown path neither adds an entry nor costs one of the built-in 17.
             EXPECT_EQ(answer["api_rate_limit"]["paths"].size(), 17u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file; removing a missing one is no error. The same services
        // answer all the cases, so get has to follow the file as it changes between calls.
        std::filesystem::remove(file());
        if (c.file) write_file(*c.file);
        auto answer = call("get_rate_limit_config");
        ASSERT_TRUE(answer.ok) << answer.json;
        // Every case shows the built-in default entry, byte for byte.
        EXPECT_NE(answer.json.find(kBuiltinDefault), std::string::npos) << answer.json;
        c.check(nlohmann::json::parse(answer.json));
    }
}

// Very small and very large rates take an exponent without "+" or padding.
TEST_F(RateLimitCommands, TheTableIsWrittenInTheShortestNumberForm) {
    write_file("[batch_operations]\nbatch_size = 3\nrequest_interval = 4\npolling_interval = 5\n"
               "[api_rate_limit.default]\nrate = 0.5\ncapacity = 5\nconcurrency = 1\n"
               "[api_rate_limit.paths.file_list]\nrate = 1e-7\ncapacity = 1e20\nconcurrency = 1\n");
    auto answer = call("get_rate_limit_config");
    ASSERT_TRUE(answer.ok) << answer.json;
    // Searched in the raw text because parsing would hide the difference: 1e-7 and 1e-07 are the
    // same number.
    EXPECT_NE(answer.json.find(R"("file_list":{"name":"查询文件列表","group":"文件管理","rate":1e-7,"capacity":1e20,)"),
              std::string::npos)
        << answer.json;
}

TEST_F(RateLimitCommands, SaveWritesTheFileAndPutsTheTableInForce) {
    auto config = BatchConfig::defaults();
    config.batch_operations.batch_size = 40;
    // Name and group are sent empty, followed by rate 4, capacity 8 and concurrency 2. The names
    // are not stored: the file must not contain "name", and get shows the built-in one again.
    config.api_rate_limit.paths.at("file_list") = {"", "", 4, 8, 2};
    auto answer = call("save_rate_limit_config", R"({"config":)" + json_of(config) + "}");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    EXPECT_EQ(file_text().find("name"), std::string::npos);
    // Compares the whole list, so a second line logged by the save would fail too.
    EXPECT_EQ(own_lines(), std::vector<std::string>{"[vextral::commands::settings][INFO] 限流配置已保存到: " +
                                                    file().string()});

    auto shown = nlohmann::json::parse(call("get_rate_limit_config").json);
    EXPECT_EQ(shown["batch_operations"]["batch_size"], 40);
    EXPECT_EQ(shown["api_rate_limit"]["paths"]["file_list"]["capacity"], 8.0);
    EXPECT_EQ(shown["api_rate_limit"]["paths"]["file_list"]["name"], "查询文件列表");

    // New tasks read the saved values, and the live limiter paces by them.
    EXPECT_EQ(services_->batch_config->current().batch_operations.batch_size, 40u);
    CancellationToken token;
    // The first result is still in scope when the second is requested; concurrency 2 and capacity
    // 8 leave room for both.
    auto first = services_->rate_limiter->acquire({"baidu:1", "file_list"}, token);
    auto second = services_->rate_limiter->acquire({"baidu:1", "file_list"}, token);
    EXPECT_TRUE(first && second);
    // Read after the acquires on the same key, so the bucket exists and shows the saved capacity.
    EXPECT_EQ(services_->rate_limiter->bucket_state({"baidu:1", "file_list"})->capacity, 8);
}

TEST_F(RateLimitCommands, SaveRefusesArgumentsThatDoNotFitAndTouchesNothing) {
    // A marker that is not a valid configuration; a refused save must leave these bytes in place.
    write_file("old");
    auto config = nlohmann::json::parse(json_of(BatchConfig::defaults()));
    // Applies one change to a fresh copy of a valid configuration, so each case is refused for
    // that change alone.
    auto with = [&](const std::function<void(nlohmann::json&)>& change) {
        auto copy = config;
        change(copy);
        return R"({"config":)" + copy.dump() + "}";
    };
    const std::string prefix = "invalid args `config` for command `save_rate_limit_config`: ";
    // The first three cases fail on shape: a missing key, a wrong type, a missing field. The last
    // two are well typed but out of range. A rate of 0 in the file's default table makes get fall
    // back, but in a save it is an error.
    struct Case {
        std::string body;
        std::string error;
    } cases[] = {
        {"{}", "command save_rate_limit_config missing required key config"},
        {with([](auto& c) { c["api_rate_limit"]["default"]["concurrency"] = 2.5; }),
         "invalid type: floating point `2.5`, expected u64"},
        {with([](auto& c) { c.erase("batch_operations"); }), "missing field `batch_operations`"},
        {with([](auto& c) { c["api_rate_limit"]["paths"]["file_list"]["rate"] = 0; }),
         "invalid value: rate=0 in `file_list`, expected a positive finite rate and capacity and a concurrency of at least 1"},
        {with([](auto& c) { c["batch_operations"]["batch_size"] = 0; }),
         "invalid value: batch_size=0, expected a batch size of at least 1"},
    };
    for (const auto& c : cases) {
        auto answer = call("save_rate_limit_config", c.body);
        EXPECT_FALSE(answer.ok);
        // The full text is compared, so the error must name the argument and the command as well
        // as the reason.
        EXPECT_EQ(nlohmann::json::parse(answer.json), prefix + c.error);
    }
    EXPECT_EQ(file_text(), "old");
    EXPECT_TRUE(own_lines().empty());
    // An array in place of the record is read by position.
    auto as_array = nlohmann::json::array({config["batch_operations"], config["api_rate_limit"]});
    // Position 0 is batch_operations and position 1 is api_rate_limit, so reordering the record's
    // fields would break such input.
    EXPECT_TRUE(call("save_rate_limit_config", R"({"config":)" + as_array.dump() + "}").ok);
}

TEST_F(RateLimitCommands, SaveCreatesTheDataFolderAndReportsAWriteFailure) {
    // Confirms that building the services did not create the folder, so the save below must do it.
    ASSERT_FALSE(std::filesystem::exists(data_dir()));
    EXPECT_TRUE(call("save_rate_limit_config", R"({"config":)" + json_of(BatchConfig::defaults()) + "}").ok);
    EXPECT_TRUE(std::filesystem::is_regular_file(file()));
    // The mask keeps just the nine access bits; they must equal 0700, with nothing for group or
    // others.
    EXPECT_EQ(std::filesystem::status(data_dir()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::filesystem::remove(file());
    // A folder at the file's path makes the write fail whatever rights the test user has, which a
    // read-only file would not do for root.
    std::filesystem::create_directory(file());
    auto answer = call("save_rate_limit_config", R"({"config":)" + json_of(BatchConfig::defaults()) + "}");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("写入配置文件失败: Is a directory")");
}

TEST_F(RateLimitCommands, ResetDeletesTheFileAndRestoresTheBuiltInPacing) {
    auto builtin = json_of(BatchConfig::defaults());
    // Without a file it succeeds all the same.
    auto answer = call("reset_rate_limit_config");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(nlohmann::json::parse(answer.json), nlohmann::json::parse(builtin));

    auto config = BatchConfig::defaults();
    // A value set before the reset, so the later comparison with the defaults checks a real change
    // back.
    config.batch_operations.polling_interval = 1;
    ASSERT_TRUE(call("save_rate_limit_config", R"({"config":)" + json_of(config) + "}").ok);
    ::chmod(file().c_str(), 0444);
    // Mode 0444 does not prevent this: deleting needs write permission on the folder, not on the
    // file.
    answer = call("reset_rate_limit_config");
    ASSERT_TRUE(answer.ok);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // The copy in memory must go back too, not just the file.
    EXPECT_EQ(services_->batch_config->current(), BatchConfig::defaults());

    // A folder in the file's place stays, and the reset says why it failed.
    std::filesystem::create_directory(file());
    // The folder is empty, and std::filesystem::remove would delete an empty folder without an
    // error, so a reset built on it alone would fail here.
    answer = call("reset_rate_limit_config");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("删除配置文件失败: Is a directory")");
    EXPECT_TRUE(std::filesystem::is_directory(file()));
    // One line per successful reset, none for the failed one.
    auto lines = own_lines();
    // The two are the reset without a file and the one after the save; the save's own line does
    // not match.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[vextral::commands::settings][INFO] 限流配置已重置为默认值"), 2);
}

}  // namespace
