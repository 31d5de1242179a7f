// The strict readers of share links, target accounts and the smart-link
// configuration: JSON in, record or the exact error text out.
#include <gtest/gtest.h>

#include "batch/smart_link/smart_link_records.h"

using namespace vextral;
using nlohmann::json;

namespace {

// Flattens both outcomes into one string, so a row needs a single expected value. The "error: "
// prefix keeps a refusal from being mistaken for a record that was read.
std::string read_link(const json& value) {
    auto link = batch::read_share_link(value);
    if (!link) return "error: " + link.error();
    // The order here is fixed and does not follow the input: the "object" row lists raw_url first
    // and still gives "1x|ab12|r". An empty code shows as two bars side by side, "1x||r".
    return link->surl + "|" + link->pwd + "|" + link->raw_url;
}

std::string read_account(const json& value) {
    auto a = batch::read_target_account(value);
    if (!a) return "error: " + a.error();
    return std::to_string(a->uk.value()) + "|" + a->username + "|" + a->bduss + "|" + a->stoken + "|" + a->bdstoken + "|" +
           a->save_path;
}

struct Row {
    const char* name;
    // JSON source text, parsed in the test body. It has to be well-formed, since json::parse
    // throws before the reader is reached; the refusals tested here concern shape and type, not
    // syntax.
    const char* input;
    std::string expected;
};

// GoogleTest accepts only letters, digits and underscores in a test name, so "uk 1.0" becomes
// "uk_1_0". Two names in one table that differ only in punctuation would collide after this.
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    // The cast is needed because std::isalnum has undefined behaviour for a negative char.
    for (auto& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Two suites over one Row type, so each table feeds its own reader and both can use the prefix
// "Table".
class LinkReader : public ::testing::TestWithParam<Row> {};
class AccountReader : public ::testing::TestWithParam<Row> {};

TEST_P(LinkReader, ReadsOrRefuses) { EXPECT_EQ(read_link(json::parse(GetParam().input)), GetParam().expected); }
TEST_P(AccountReader, ReadsOrRefuses) { EXPECT_EQ(read_account(json::parse(GetParam().input)), GetParam().expected); }

// An object is read by key: extra members are ignored, but a missing one is refused, and null does
// not count as an empty string. An array is read by position and needs exactly three elements; two
// and four are refused with different messages.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkReader,
    ::testing::Values(
        Row{"object", R"({"raw_url":"r","pwd":"ab12","surl":"1x"})", "1x|ab12|r"},
        Row{"empty code", R"({"surl":"1x","pwd":"","raw_url":"r"})", "1x||r"},
        Row{"extra member", R"({"surl":"1x","pwd":"","raw_url":"r","ui":1})", "1x||r"},
        Row{"array", R"(["1x","ab12","r"])", "1x|ab12|r"},
        Row{"missing raw_url", R"({"surl":"1x","pwd":""})", "error: missing field `raw_url`"},
        Row{"null code", R"({"surl":"1x","pwd":null,"raw_url":"r"})", "error: invalid type: null, expected a string"},
        Row{"short array", R"(["1x","ab12"])", "error: invalid length 2, expected struct BaiduShareLink with 3 elements"},
        Row{"long array", R"(["1x","a","r","z"])", "error: invalid length 4, expected fewer elements in array"},
        Row{"number", "7", "error: invalid type: integer `7`, expected struct BaiduShareLink"},
        Row{"text", R"("1x")", R"(error: invalid type: string "1x", expected struct BaiduShareLink)"}),
    row_name);

// The uk has to be a JSON integer that fits 64 signed bits: 9223372036854775807 is read, one more
// is an invalid value, and 1.0 is an invalid type although it is whole. In array form uk comes
// first, so with uk last the reader already stops at "u".
INSTANTIATE_TEST_SUITE_P(
    Table, AccountReader,
    ::testing::Values(
        Row{"object", R"({"uk":1,"username":"u","bduss":"b","stoken":"s","bdstoken":"t","save_path":"/p"})",
            "1|u|b|s|t|/p"},
        Row{"largest uk", R"({"uk":9223372036854775807,"username":"u","bduss":"b","stoken":"s","bdstoken":"t","save_path":"/"})",
            "9223372036854775807|u|b|s|t|/"},
        Row{"negative uk", R"({"uk":-5,"username":"u","bduss":"b","stoken":"s","bdstoken":"t","save_path":"/"})",
            "-5|u|b|s|t|/"},
        Row{"uk above i64", R"({"uk":9223372036854775808,"username":"u","bduss":"b","stoken":"s","bdstoken":"t","save_path":"/"})",
            "error: invalid value: integer `9223372036854775808`, expected i64"},
        Row{"uk as text", R"({"uk":"1","username":"u","bduss":"b","stoken":"s","bdstoken":"t","save_path":"/"})",
            R"(error: invalid type: string "1", expected i64)"},
        Row{"uk 1.0", R"({"uk":1.0,"username":"u","bduss":"b","stoken":"s","bdstoken":"t","save_path":"/"})",
            "error: invalid type: floating point `1.0`, expected i64"},
        Row{"uk 1.5", R"({"uk":1.5,"username":"u","bduss":"b","stoken":"s","bdstoken":"t","save_path":"/"})",
            "error: invalid type: floating point `1.5`, expected i64"},
        Row{"uk null", R"({"uk":null,"username":"u","bduss":"b","stoken":"s","bdstoken":"t","save_path":"/"})",
            "error: invalid type: null, expected i64"},
        Row{"extra member", R"({"uk":1,"username":"u","bduss":"b","stoken":"s","bdstoken":"t","save_path":"/","photo":"x"})",
            "1|u|b|s|t|/"},
        Row{"missing bdstoken", R"({"uk":1,"username":"u","bduss":"b","stoken":"s","save_path":"/"})",
            "error: missing field `bdstoken`"},
        Row{"array", R"([7,"u","b","s","t","/p"])", "7|u|b|s|t|/p"},
        Row{"array with uk last", R"(["u","b","s","t","/p",7])", R"(error: invalid type: string "u", expected i64)"},
        Row{"short array", R"([7,"u"])", "error: invalid length 2, expected struct BaiduTransferTargetAccount with 6 elements"},
        Row{"boolean", "true", "error: invalid type: boolean `true`, expected struct BaiduTransferTargetAccount"}),
    row_name);

TEST(SmartLinkConfigReader, ReadsEveryKeyAndRefusesWrongTypes) {
    auto account = json::parse(R"({"uk":1,"username":"u","bduss":"b","stoken":"s","bdstoken":"t","save_path":"/"})");
    // Mixes both accepted forms, the link as an array and the account as an object, and adds an
    // unknown key that must not disturb the reading.
    json config = {{"input_text", "文案"}, {"links", json::array({{"1x", "", "r"}})}, {"target_accounts", {account}},
                   {"share_pwd", ""}, {"share_period", 7}, {"extra", true}};
    auto read = batch::read_smart_link_config(config);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->input_text, "文案");
    EXPECT_EQ(read->links.at(0).surl, "1x");
    EXPECT_EQ(read->target_accounts.at(0).username, "u");
    EXPECT_EQ(read->share_period, 7);

    struct Case {
        const char* key;
        json value;
        std::string error;
    };
    // Each case puts one bad value under one key. 2147483648 is one above the largest 32-bit
    // signed integer, so it is refused as a value, while 1.5 and "7" are refused as types. The
    // error of a nested account comes out unchanged, without naming the key it was found under.
    for (const auto& [key, value, error] : std::vector<Case>{
             {"share_period", 1.5, "invalid type: floating point `1.5`, expected i32"},
             {"share_period", 2147483648LL, "invalid value: integer `2147483648`, expected i32"},
             {"share_period", "7", R"(invalid type: string "7", expected i32)"},
             {"links", json::object(), "invalid type: map, expected a sequence"},
             {"target_accounts", json::array({json::array({1})}),
              "invalid length 1, expected struct BaiduTransferTargetAccount with 6 elements"},
             {"input_text", nullptr, "invalid type: null, expected a string"}}) {
        // A fresh copy for each case keeps the other keys valid, so the error can only come from
        // the changed one.
        auto changed = config;
        changed[key] = value;
        auto refused = batch::read_smart_link_config(changed);
        ASSERT_FALSE(refused) << key;
        EXPECT_EQ(refused.error(), error) << key;
    }
    // The loop changed copies, so config is still valid here and lacks nothing but this key. An
    // empty share_pwd was accepted above; leaving the key out is not the same.
    config.erase("share_pwd");
    EXPECT_EQ(batch::read_smart_link_config(config).error(), "missing field `share_pwd`");
}

// Compares the dumped text and not parsed values, because two JSON objects with the same members
// are equal whatever their key order, and the order is what is tested.
TEST(SmartLinkRecords, ResultKeysKeepTheirOrder) {
    // failed_mapping gets only the link, the save path and the error text; the empty new link and
    // code, the share id 0 and the status "error" in the expected text are what it fills in.
    batch::SmartLinkResult result{{{7, "u", {batch::failed_mapping({"1x", "ab12", "r"}, "/p", "坏了")}, "out"}}};
    EXPECT_EQ(batch::smart_link_result_json(result).dump(),
              R"({"account_results":[{"uk":7,"username":"u","link_mappings":[{"original_surl":"1x","original_pwd":"ab12",)"
              R"("new_link":"","new_pwd":"","new_shareid":0,"save_path":"/p","status":"error","error":"坏了"}],)"
              R"("output_text":"out"}]})");
}

}  // namespace
