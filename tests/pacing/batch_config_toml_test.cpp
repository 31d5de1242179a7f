/*
 * Checks the TOML text form of the pacing configuration by itself, without the file handling
 * around it. A table of documents goes through the parser and is either checked field by field or
 * matched against the start of its error. The writer is compared with golden files, and then its
 * output is parsed again to show that no number changes on the way. Labels can be read but are not
 * written, so text made by the writer comes back with empty ones.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "pacing/batch_config_toml.h"

using vextral::pacing::BatchConfig;
using vextral::pacing::parse_batch_config_toml;
using vextral::pacing::RateLimitEntry;
using vextral::pacing::write_batch_config_toml;

namespace {

const std::string kBatch = "[batch_operations]\nbatch_size = 100\nrequest_interval = 500\npolling_interval = 2000\n";
const std::string kDefault = "[api_rate_limit.default]\nrate = 0.5\ncapacity = 5.0\nconcurrency = 1\n";

// Reads an expected text from the source tree, in binary mode so that line breaks are compared as
// they are. A missing file gives an empty string, which then shows up as a mismatch.
std::string golden(const std::string& name) {
    std::ifstream in(std::string(VEXTRAL_TESTS_DIR) + "/pacing/golden/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BatchConfigToml, DocumentsAcceptedAndRefused) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: accepted
        // May be left out for refused documents only. An accepted one must supply it, because
        // calling an empty std::function throws.
        std::function<void(const BatchConfig&)> check = {};
    } cases[] = {
        {"the writer's own form, without labels", golden("two_entries.toml"), "",
         [](const BatchConfig& c) {
             EXPECT_EQ(c.batch_operations.polling_interval, 2000u);
             EXPECT_EQ(c.api_rate_limit.default_entry, (RateLimitEntry{"", "", 0.5, 5, 1}));
             EXPECT_EQ(c.api_rate_limit.paths.at("share_transfer"), (RateLimitEntry{"", "", 0.2, 2, 1}));
             EXPECT_EQ(c.api_rate_limit.paths.size(), 2u);
         }},
        {"no paths table: an empty map", kBatch + kDefault, "",
         [](const BatchConfig& c) { EXPECT_TRUE(c.api_rate_limit.paths.empty()); }},
        {"labels, an integer rate, unknown keys and tables",
         kBatch + "[api_rate_limit.default]\nname = \"n\"\ngroup = \"g\"\nrate = 1\ncapacity = 2\nconcurrency = 3\n"
                  "colour = [1, 2]\n[somewhere_else]\nx = 1979-05-27\n",
         "",
         [](const BatchConfig& c) {
             // An integer is accepted for the floating point fields, 1 becoming 1.0. The reverse
             // does not hold: a concurrency of 1.0 is refused below.
             EXPECT_EQ(c.api_rate_limit.default_entry, (RateLimitEntry{"n", "g", 1.0, 2.0, 3}));
         }},
        {"inline tables, dotted keys and the array notation",
         "batch_operations = [1, 2, 3, \"ignored beyond the fields\"]\n"
         "api_rate_limit.default = { rate = 0.25, capacity = 1.5, concurrency = 2 }\n"
         "api_rate_limit.paths.a = [\"名\", \"组\", 0.5, 4, 1]\n",
         "",
         [](const BatchConfig& c) {
             // The array fills the fields in their declared order, so the 2 is the request
             // interval. The fourth value is ignored, unlike in the JSON reading that refuses
             // extra values.
             EXPECT_EQ(c.batch_operations.request_interval, 2u);
             EXPECT_EQ(c.api_rate_limit.default_entry.capacity, 1.5);
             EXPECT_EQ(c.api_rate_limit.paths.at("a"), (RateLimitEntry{"名", "组", 0.5, 4, 1}));
         }},
        {"api_rate_limit as an array that ends before paths",
         kBatch + "[[api_rate_limit]]\nrate = 1\ncapacity = 1\nconcurrency = 1\n", "",
         [](const BatchConfig& c) { EXPECT_TRUE(c.api_rate_limit.paths.empty()); }},
        {"TOML syntax error", kBatch + "[api_rate_limit.default\n", "TOML parse error at line 5"},
        {"a key given twice", kBatch + kDefault + "rate = 1.0\n", "TOML parse error at line 9"},
        {"an integer beyond 64 bits", kBatch + kDefault + "[x]\ny = 9223372036854775808\n", "TOML parse error"},
        {"bytes that are not UTF-8", kBatch + kDefault + "[x]\ny = \"\xff\xfe\"\n", "TOML parse error"},
        {"no default entry", kBatch + "[api_rate_limit.paths.a]\nrate = 1\ncapacity = 1\nconcurrency = 1\n",
         "missing field `default`"},
        {"neither top-level table: the first declared is named", "[other]\n", "missing field `batch_operations`"},
        {"no batch values", kDefault, "missing field `batch_operations`"},
        {"one entry without rate", kBatch + kDefault + "[api_rate_limit.paths.a]\ncapacity = 1\nconcurrency = 1\n",
         "missing field `rate`"},
        {"required fields are named in declared order", kBatch + "[api_rate_limit.default]\nname = \"x\"\n",
         "missing field `rate`"},
        {"an array that ends before a required field", kBatch + "[api_rate_limit]\ndefault = [\"n\", \"g\", 0.5]\n",
         "missing field `capacity`"},
        {"concurrency written as a float", kBatch + "[api_rate_limit.default]\nrate = 1\ncapacity = 1\nconcurrency = 1.0\n",
         "invalid type: floating point `1.0`, expected u64"},
        {"a negative concurrency", kBatch + "[api_rate_limit.default]\nrate = 1\ncapacity = 1\nconcurrency = -1\n",
         "invalid value: integer `-1`, expected u64"},
        {"batch_size as a string", "[batch_operations]\nbatch_size = \"100\"\nrequest_interval = 1\npolling_interval = 1\n" + kDefault,
         "invalid type: string \"100\", expected u64"},
        {"a date as a label", kBatch + "[api_rate_limit.default]\nname = 1979-05-27\nrate = 1\ncapacity = 1\nconcurrency = 1\n",
         "invalid type: value, expected a string"},
        {"a table where the rate goes", kBatch + "[api_rate_limit.default]\nrate = { x = 1 }\ncapacity = 1\nconcurrency = 1\n",
         "invalid type: map, expected f64"},
        {"a boolean where a table goes", "batch_operations = true\n" + kDefault,
         "invalid type: boolean `true`, expected struct BatchOperationsConfig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = parse_batch_config_toml(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(config) << config.error();
            c.check(*config);
        } else {
            ASSERT_FALSE(config);
            // Only as much of the message is compared as the case gives, so a case can leave out
            // the detail the TOML parser adds after the position.
            EXPECT_EQ(config.error().substr(0, c.error.size()), c.error) << config.error();
        }
    }
}

// Keeps just the named built-in entries, so that a golden file stays short. A word missing from
// the built-in table makes at() throw instead of being passed over.
BatchConfig builtin_cut_to(std::initializer_list<const char*> words) {
    auto config = BatchConfig::defaults();
    decltype(config.api_rate_limit.paths) kept;
    for (const auto* word : words) kept.emplace(word, config.api_rate_limit.paths.at(word));
    config.api_rate_limit.paths = kept;
    return config;
}

TEST(BatchConfigToml, WriterMatchesTheGoldenFiles) {
    // The two path tables may come in either order.
    auto text = write_batch_config_toml(builtin_cut_to({"filemanager", "share_transfer"}));
    ASSERT_TRUE(text);
    auto expected = golden("two_entries.toml");
    // The golden file has filemanager first, and the cuts rely on it. The text is divided at the
    // line break before each of the two headers.
    auto split = expected.find("\n[api_rate_limit.paths.filemanager]");
    auto tail = expected.substr(split + 1);
    auto middle = tail.find("\n[api_rate_limit.paths.share_transfer]");
    // The part before the entries, then share_transfer, a blank line, and filemanager. The line
    // break added between them replaces the one that the cut at middle took out.
    auto swapped = expected.substr(0, split + 1) + tail.substr(middle + 1) + "\n" + tail.substr(0, middle);
    EXPECT_TRUE(*text == expected || *text == swapped) << *text;

    BatchConfig odd;
    // The last value is 9223372036854775807, the largest integer TOML can hold, which still has to
    // be written.
    odd.batch_operations = {1, 0, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())};
    odd.api_rate_limit.default_entry = {"不写", "标签", 1e-7, 3, 18};
    // A key with a space and non-ASCII letters is not a bare TOML key and has to be quoted.
    odd.api_rate_limit.paths.emplace("群组 list", RateLimitEntry{"", "", 0.3, 12345678.25, 2});
    // Comparing the result itself with the text also demands that writing succeeded.
    EXPECT_EQ(write_batch_config_toml(odd), golden("quoted_key_and_plain_decimals.toml"));

    // With no path entries at all the writer must still succeed.
    EXPECT_EQ(write_batch_config_toml(builtin_cut_to({})), golden("empty_paths.toml"));
}

TEST(BatchConfigToml, WhatTheWriterWritesReadsBackToTheSameNumbers) {
    auto config = BatchConfig::defaults();
    // The quotes and the backslash in the key must be escaped to survive. 0.1 + 0.2 is
    // 0.30000000000000004, which changes if fewer digits are written.
    config.api_rate_limit.paths.emplace("with \"quote\" and \\", RateLimitEntry{"", "", 0.1 + 0.2, 1e-300, 7});
    // Far too many digits for a plain decimal: written with an exponent so it reads back.
    config.api_rate_limit.paths.emplace("huge", RateLimitEntry{"", "", 1e300, 5e-324, 1});
    auto text = write_batch_config_toml(config);
    ASSERT_TRUE(text);
    auto back = parse_batch_config_toml(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->batch_operations, config.batch_operations);
    // Equal sizes, together with the lookup of every word below, mean that no entry was lost and
    // none was added.
    ASSERT_EQ(back->api_rate_limit.paths.size(), config.api_rate_limit.paths.size());
    for (const auto& [word, entry] : config.api_rate_limit.paths) {
        const auto& read = back->api_rate_limit.paths.at(word);
        // Compared exactly, without a tolerance, since the written digits must give back the same
        // double.
        EXPECT_EQ(read.rate, entry.rate) << word;
        EXPECT_EQ(read.capacity, entry.capacity) << word;
        EXPECT_EQ(read.concurrency, entry.concurrency) << word;
        // Holds for the built-in entries too, which do have labels before they are written.
        EXPECT_TRUE(read.name.empty() && read.group.empty());
    }
}

TEST(BatchConfigToml, AnIntegerBeyondSigned64BitsCannotBeWritten) {
    auto config = BatchConfig::defaults();
    // One step past what the odd case above may write: the field is unsigned and reaches
    // 18446744073709551615, while TOML integers are signed. The writer has to report this and not
    // wrap the value round to a negative one.
    config.batch_operations.batch_size = std::numeric_limits<std::uint64_t>::max();
    auto text = write_batch_config_toml(config);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "integer 18446744073709551615 is out of range for TOML (largest 9223372036854775807)");
}

}  // namespace
