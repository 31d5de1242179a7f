/*
 * Checks the pacing configuration in its forms: the built-in table, a TOML file and JSON. Reading
 * a file with load gives what the file says, while load_from lays it over the built-in table; both
 * replace values that cannot pace and accept a missing file. Saving writes the numbers without the
 * labels, so a saved file gets its labels back only through load_from. The file tests each work in
 * a temporary folder, and a log capture collects the warnings about replaced values.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "pacing/batch_config.h"
#include "pacing/batch_config_json.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using vextral::pacing::BatchConfig;
using vextral::pacing::batch_config_from_json;
using vextral::pacing::batch_config_to_json;
using vextral::pacing::ExtraArrayValues;
using vextral::pacing::RateLimitEntry;
using vextral::testing::TempDir;

namespace {

// 7, 8 and 9 differ from the built-in 100, 500 and 2000, so a check can tell a value read from the
// file from a fallback.
const std::string kBatch = "[batch_operations]\nbatch_size = 7\nrequest_interval = 8\npolling_interval = 9\n";

// The rate is passed as text so that a case can write nan or inf. The leading line break lets
// entries be joined to one another: path "api_rate_limit.paths.file_list" with rate "2" gives that
// table header, then rate = 2, capacity = 4 and concurrency = 2.
std::string entry_table(const std::string& path, const std::string& rate, int capacity = 4, int concurrency = 2) {
    return fmt::format("\n[{}]\nrate = {}\ncapacity = {}\nconcurrency = {}\n", path, rate, capacity, concurrency);
}

// The temporary stream is closed at the end of the statement, so the text is in the file when this
// returns. Binary mode keeps the line breaks as given.
void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// A file that cannot be opened reads as empty text.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BatchConfig, BuiltInTable) {
    auto config = BatchConfig::defaults();
    EXPECT_EQ(config.batch_operations, (vextral::pacing::BatchOperationsConfig{100, 500, 2000}));
    // The fields stand in the order name, group, rate, capacity, concurrency, as in every entry
    // written out below.
    EXPECT_EQ(config.api_rate_limit.default_entry, (RateLimitEntry{"默认配置", "", 0.5, 5, 1}));
    EXPECT_EQ(config.api_rate_limit.paths.size(), 17u);
    EXPECT_EQ(config.api_rate_limit.paths.at("share_transfer"), (RateLimitEntry{"转存好友文件", "分享操作", 0.2, 2, 1}));
    // This entry has the same name as share_transfer above but another group and rate. Entries are
    // told apart by their word, not by their name.
    EXPECT_EQ(config.api_rate_limit.paths.at("mbox_msg_transfer"), (RateLimitEntry{"转存好友文件", "好友文件", 0.3, 2, 1}));
    EXPECT_EQ(config.api_rate_limit.paths.at("mbox_group_shareinfo"), (RateLimitEntry{"查询群组文件列表", "群组文件", 5, 5, 5}));
    EXPECT_EQ(config.api_rate_limit.paths.at("mbox_group_list").concurrency, 3u);
    EXPECT_EQ(config.api_rate_limit.paths.at("task_query").group, "异步任务状态查询");
    // A word without an entry is paced by the default entry, so a lookup needs no check
    // beforehand.
    EXPECT_EQ(config.api_rate_limit.entry_for("no_such_word"), config.api_rate_limit.default_entry);
}

// The file as it is (load) against the file laid over the built-in table (load_from).
TEST(BatchConfig, LoadTakesTheFileAsItIsAndLoadFromLaysItOverTheBuiltInTable) {
    const auto builtin = BatchConfig::defaults();
    struct Case {
        const char* name;
        // The file's whole content. The check then gets both readings of it side by side.
        std::string text;
        std::function<void(const BatchConfig& load, const BatchConfig& load_from)> check;
    } cases[] = {
        {"labels-free entries, an unknown word, a missing word",
         kBatch + entry_table("api_rate_limit.default", "0.25") + entry_table("api_rate_limit.paths.file_list", "2") +
             entry_table("api_rate_limit.paths.my_word", "3"),
         [&](const BatchConfig& load, const BatchConfig& from) {
             EXPECT_EQ(load.batch_operations.batch_size, 7u);
             // The file gives no labels, so load leaves them empty.
             EXPECT_EQ(load.api_rate_limit.default_entry, (RateLimitEntry{"", "", 0.25, 4, 2}));
             EXPECT_EQ(load.api_rate_limit.paths.size(), 2u);
             EXPECT_EQ(load.api_rate_limit.paths.at("my_word").rate, 3);
             EXPECT_EQ(from.batch_operations, load.batch_operations);
             // load_from takes the three numbers from the file and keeps the built-in labels.
             EXPECT_EQ(from.api_rate_limit.default_entry, (RateLimitEntry{"默认配置", "", 0.25, 4, 2}));
             // Still 17: my_word has no built-in entry and is dropped, and the words the file
             // leaves out stay as they were.
             EXPECT_EQ(from.api_rate_limit.paths.size(), 17u);
             EXPECT_FALSE(from.api_rate_limit.paths.contains("my_word"));
             EXPECT_EQ(from.api_rate_limit.paths.at("file_list"), (RateLimitEntry{"查询文件列表", "文件管理", 2, 4, 2}));
             EXPECT_EQ(from.api_rate_limit.paths.at("share_pset"), builtin.api_rate_limit.paths.at("share_pset"));
         }},
        {"no paths table",
         kBatch + entry_table("api_rate_limit.default", "0.25"),
         [&](const BatchConfig& load, const BatchConfig& from) {
             // A missing paths table means no entries for load but the complete built-in set for
             // load_from.
             EXPECT_TRUE(load.api_rate_limit.paths.empty());
             EXPECT_EQ(from.api_rate_limit.paths, builtin.api_rate_limit.paths);
         }},
        {"values that cannot pace fall back to the built-in ones, entry by entry",
         "[batch_operations]\nbatch_size = 0\nrequest_interval = 0\npolling_interval = 0\n" +
             entry_table("api_rate_limit.default", "nan") + entry_table("api_rate_limit.paths.file_list", "0") +
             entry_table("api_rate_limit.paths.share_list", "1", 1, 0) +
             entry_table("api_rate_limit.paths.get_bdstoken", "inf") +
             "\n[api_rate_limit.paths.my_word]\nrate = 1\ncapacity = -1.0\nconcurrency = 1\n" +
             entry_table("api_rate_limit.paths.share_cancel", "0.01", 1, 1),
         [&](const BatchConfig& load, const BatchConfig& from) {
             for (const auto* config : {&load, &from}) {
                 // A batch size of 0 is replaced by 100, while intervals of 0 are valid and stay,
                 // meaning they do not fall back to 500 and 2000.
                 EXPECT_EQ(config->batch_operations, (vextral::pacing::BatchOperationsConfig{100, 0, 0}));
                 const auto& paths = config->api_rate_limit.paths;
                 EXPECT_EQ(config->api_rate_limit.default_entry.rate, 0.5);
                 EXPECT_EQ(paths.at("file_list").rate, 0.5);
                 // One bad value replaces all numbers of its entry: the file's rate of 0 is the
                 // fault, yet the capacity becomes the built-in 5 and not the file's 4.
                 EXPECT_EQ(paths.at("file_list").capacity, 5);
                 EXPECT_EQ(paths.at("share_list").concurrency, 1u);
                 // The same for a concurrency of 0: the file's capacity of 1 was usable by itself
                 // but gives way to the built-in 3.
                 EXPECT_EQ(paths.at("share_list").capacity, 3);
                 EXPECT_EQ(paths.at("get_bdstoken").rate, 1);
                 // Very slow is still valid. Only values that are not finite or not above zero are
                 // replaced in this case.
                 EXPECT_EQ(paths.at("share_cancel").rate, 0.01);
             }
             // A word without a built-in entry falls back to the built-in default, keeping its labels.
             EXPECT_EQ(load.api_rate_limit.paths.at("my_word"), (RateLimitEntry{"", "", 0.5, 5, 1}));
             EXPECT_EQ(from.api_rate_limit.default_entry, builtin.api_rate_limit.default_entry);
         }},
    };
    std::vector<std::string> warnings_of_load;  // of the last case
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write(dir / "batch_config.toml", c.text);
        vextral::testing::LogCapture log;
        auto load = BatchConfig::load(dir / "batch_config.toml");
        // Taken before load_from reads the same file, because its warnings would land in the same
        // capture.
        warnings_of_load = log.records();
        auto from = BatchConfig::load_from(dir / "batch_config.toml");
        ASSERT_TRUE(load) << load.error();
        ASSERT_TRUE(from) << from.error();
        c.check(*load, *from);
    }
    // One warning per replaced value, naming it.
    std::sort(warnings_of_load.begin(), warnings_of_load.end());
    // Six warnings: the two intervals of 0 and the rate of 0.01 are valid and leave none. The
    // capacity written as -1.0 is shown as -1.
    EXPECT_EQ(warnings_of_load, (std::vector<std::string>{
                                    "[vextral::pacing::batch_config][WARN] 批量配置值无效，改用内置值: batch_size=0",
                                    "[vextral::pacing::batch_config][WARN] 限流配置项无效，改用内置值: default (rate=nan)",
                                    "[vextral::pacing::batch_config][WARN] 限流配置项无效，改用内置值: file_list (rate=0)",
                                    "[vextral::pacing::batch_config][WARN] 限流配置项无效，改用内置值: get_bdstoken (rate=inf)",
                                    "[vextral::pacing::batch_config][WARN] 限流配置项无效，改用内置值: my_word (capacity=-1)",
                                    "[vextral::pacing::batch_config][WARN] 限流配置项无效，改用内置值: share_list (concurrency=0)",
                                }));
}

TEST(BatchConfig, MissingFilesGiveTheBuiltInTableAndBrokenOnesFail) {
    TempDir dir;
    // Only an absent file stands for the built-in table. Anything that exists but cannot be read
    // or parsed is an error, so a damaged file is never silently taken for the defaults.
    EXPECT_EQ(BatchConfig::load(dir / "batch_config.toml"), BatchConfig::defaults());
    EXPECT_EQ(BatchConfig::load_from(dir / "batch_config.toml"), BatchConfig::defaults());
    // A folder in the file's place exists but cannot be read, and the system's own error text is
    // passed on.
    std::filesystem::create_directory(dir / "folder.toml");
    EXPECT_EQ(BatchConfig::load(dir / "folder.toml").error(), "Is a directory");
    EXPECT_FALSE(BatchConfig::load_from(dir / "folder.toml"));
    write(dir / "broken.toml", "[batch_operations\n");
    EXPECT_FALSE(BatchConfig::load(dir / "broken.toml"));
    EXPECT_FALSE(BatchConfig::load_from(dir / "broken.toml"));
}

TEST(BatchConfig, SaveWritesNumbersOnlyAndReadsBack) {
    TempDir dir;
    // Neither folder exists yet, so save has to create both levels.
    auto file = dir / "new" / "deeper" / "batch_config.toml";
    auto config = BatchConfig::defaults();
    config.api_rate_limit.paths.at("share_transfer").rate = 0.75;
    config.batch_operations.request_interval = 1234;
    ASSERT_TRUE(BatchConfig::save(config, file));
    auto text = read(file);
    // No key the writer uses contains "name", so finding the word at all would mean that labels
    // were written.
    EXPECT_EQ(text.find("name"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of how the text begins.
    EXPECT_EQ(text.rfind("[batch_operations]\nbatch_size = 100\nrequest_interval = 1234\npolling_interval = 2000\n\n"
                         "[api_rate_limit.default]\n", 0), 0u);
    // The default entry and the 17 words, besides the batch values.
    std::size_t entries = 0;
    // The search text includes the line break, so it matches table headers at the start of a line.
    // Starting again at the position after each match moves the search on.
    for (auto at = text.find("\n[api_rate_limit."); at != std::string::npos; at = text.find("\n[api_rate_limit.", at + 1)) ++entries;
    EXPECT_EQ(entries, 18u);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

    auto load = BatchConfig::load(file);
    ASSERT_TRUE(load);
    // Read as it is, the saved entry has its numbers and empty labels.
    EXPECT_EQ(load->api_rate_limit.paths.at("share_transfer"), (RateLimitEntry{"", "", 0.75, 2, 1}));
    // Over the built-in table the labels return, and the result equals the configuration that was
    // saved.
    EXPECT_EQ(BatchConfig::load_from(file), config);
}

TEST(BatchConfig, FailedSavesNameTheirStepAndLeaveTheOldFile) {
    TempDir dir;
    auto file = dir / "batch_config.toml";
    write(file, "old");
    auto config = BatchConfig::defaults();
    // Too large for a TOML integer, so the save fails while making the text, before the old file
    // is touched.
    config.batch_operations.batch_size = std::numeric_limits<std::uint64_t>::max();
    auto saved = BatchConfig::save(config, file);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().rfind("序列化配置失败: integer 18446744073709551615", 0), 0u) << saved.error();
    EXPECT_EQ(read(file), "old");

    write(dir / "plain_file", "x");
    // A plain file stands where the folder should be, so the folder cannot be created. Just the
    // start of the message is compared, as the rest comes from the system.
    saved = BatchConfig::save(BatchConfig::defaults(), dir / "plain_file" / "batch_config.toml");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().rfind("创建目录失败: ", 0), 0u) << saved.error();

    // The folder exists but the target name is taken by a directory, so the last step, putting the
    // file in place, fails.
    std::filesystem::create_directory(dir / "taken.toml");
    saved = BatchConfig::save(BatchConfig::defaults(), dir / "taken.toml");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "写入配置文件失败: Is a directory");
    // The old file, plain_file and taken.toml: a failed save leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(BatchConfig, JsonFormKeepsDeclaredOrderAndShortestNumbers) {
    auto config = BatchConfig::defaults();
    // JSON has no NaN, so the capacity comes out as null. The rate shows the shortest digits that
    // still give the same number.
    config.api_rate_limit.paths = {{"x", RateLimitEntry{"名", "", 1e-7, std::numeric_limits<double>::quiet_NaN(), 3}}};
    // The text is compared as a whole, so the order of the fields counts too. A whole-numbered
    // capacity keeps its decimal point, 5.0, while integer fields have none.
    EXPECT_EQ(batch_config_to_json(config).dump(),
              R"({"batch_operations":{"batch_size":100,"request_interval":500,"polling_interval":2000},)"
              R"("api_rate_limit":{"default":{"name":"默认配置","group":"","rate":0.5,"capacity":5.0,"concurrency":1},)"
              R"("paths":{"x":{"name":"名","group":"","rate":1e-07,"capacity":null,"concurrency":3}}}})");
}

TEST(BatchConfig, JsonArgumentReading) {
    // Valid batch values shared by the cases that test the rate limit part.
    const std::string batch = R"("batch_operations":{"batch_size":1,"request_interval":2,"polling_interval":3})";
    // A structure may be given as an object or as an array in field order, so ["n","g",1,2,3] is
    // an entry and the outer array holds the default entry followed by the paths. Unknown object
    // keys are ignored, labels may be missing but not null, and an integer field refuses even 2.0.
    struct Case {
        std::string json;
        std::string error;  // empty: accepted
    } cases[] = {
        {"{" + batch + R"(,"api_rate_limit":{"default":{"rate":1,"capacity":2.5,"concurrency":3}},"extra":1})", ""},
        {"{" + batch + R"(,"api_rate_limit":[["n","g",1,2,3],{"a":[null,null,1,1,1]}]})",
         "invalid type: null, expected a string"},
        {"{" + batch + R"(,"api_rate_limit":[["n","g",1,2,3]]})", ""},
        {"{" + batch + R"(,"api_rate_limit":[["n","g",1,2,3,4]]})",
         "invalid length 6, expected struct RateLimitEntry with 5 elements"},
        {"{" + batch + R"(,"api_rate_limit":{"default":{"rate":1,"capacity":2,"concurrency":2.5}}})",
         "invalid type: floating point `2.5`, expected u64"},
        {"{" + batch + R"(,"api_rate_limit":{"default":{"rate":1,"capacity":2,"concurrency":2.0}}})",
         "invalid type: floating point `2.0`, expected u64"},
        {"{" + batch + R"(,"api_rate_limit":{"default":{"rate":"1","capacity":2,"concurrency":2}}})",
         "invalid type: string \"1\", expected f64"},
        {R"({"api_rate_limit":{"default":{"rate":1,"capacity":2,"concurrency":2}}})", "missing field `batch_operations`"},
        {R"({"batch_operations":{"batch_size":1,"polling_interval":3},"api_rate_limit":{}})",
         "missing field `request_interval`"},
    };
    for (const auto& c : cases) {
        // With Refuse, values beyond the declared fields are an error: the entry with a sixth
        // value fails with "invalid length 6".
        auto config = batch_config_from_json(nlohmann::json::parse(c.json), ExtraArrayValues::Refuse);
        if (c.error.empty()) {
            ASSERT_TRUE(config) << c.json << ": " << config.error();
        } else {
            ASSERT_FALSE(config) << c.json;
            // The whole message is compared. In the last case the batch values are reported first,
            // although the default entry is missing as well.
            EXPECT_EQ(config.error(), c.error) << c.json;
        }
    }
}

}  // namespace
