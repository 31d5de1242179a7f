// The text rewrite of one account, as one table: the pasted text and the
// mappings in, the text the user copies out.
#include <gtest/gtest.h>

#include "batch/smart_link/smart_link_executor.h"

using namespace vextral;

namespace {

batch::LinkMapping ok(std::string surl, std::string old_pwd, std::string link, std::string new_pwd) {
    return {std::move(surl), std::move(old_pwd), std::move(link), std::move(new_pwd), 1, "/", "success", std::nullopt};
}

const std::string U = "https://pan.baidu.com/s/";
const std::string N = "https://pan.baidu.com/s/1new";

struct Row {
    const char* name;
    std::string text;
    std::vector<batch::LinkMapping> mappings;
    std::string expected;
};

class RewriteText : public ::testing::TestWithParam<Row> {};

TEST_P(RewriteText, Rewrites) {
    EXPECT_EQ(batch::rewrite_text(GetParam().text, GetParam().mappings), GetParam().expected);
}

const auto kMapping = ok("1abc", "ab12", N, "zz99");

INSTANTIATE_TEST_SUITE_P(
    Table, RewriteText,
    ::testing::Values(
        Row{"no_mapping", U + "1abc 提取码: ab12", {}, U + "1abc 提取码: ab12"},
        Row{"an_error_mapping_changes_nothing", U + "1abc 提取码: ab12",
            {{"1abc", "ab12", "", "", 0, "/", "error", "坏了"}}, U + "1abc 提取码: ab12"},
        Row{"link_with_its_code", "看 " + U + "1abc?pwd=ab12 吧", {kMapping}, "看 " + N + "?pwd=zz99 吧"},
        Row{"bare_link_and_full_width_label", U + "1abc 提取码：ab12", {kMapping}, N + " 提取码：zz99"},
        Row{"ascii_colon_and_spaces", "提取码:   ab12", {kMapping}, "提取码:zz99"},
        Row{"ideographic_and_no_break_spaces", "提取码：\u3000\u00a0ab12。", {kMapping}, "提取码：zz99。"},
        Row{"a_line_break_after_the_colon", "提取码:\r\nab12", {kMapping}, "提取码:zz99"},
        Row{"a_label_without_a_colon", "提取码 ab12", {kMapping}, "提取码 ab12"},
        Row{"the_plain_http_scheme", "http://pan.baidu.com/s/1abc?pwd=ab12", {kMapping}, N + "?pwd=zz99"},
        Row{"another_host", "https://pan.example.com/s/1abc", {kMapping}, "https://pan.example.com/s/1abc"},
        Row{"the_request_origin", "http://127.0.0.1:8080/s/1abc", {kMapping}, "http://127.0.0.1:8080/s/1abc"},
        Row{"a_longer_surl_is_another_link", U + "1abcdef " + U + "1abc-x " + U + "1abc_y " + U + "1abc。", {kMapping},
            U + "1abcdef " + U + "1abc-x " + U + "1abc_y " + N + "。"},
        Row{"a_longer_code_is_another_code", "提取码: ab12x " + U + "1abc?pwd=ab12x", {kMapping},
            "提取码: ab12x " + N + "?pwd=ab12x"},
        Row{"another_code_behind_the_link_stays", U + "1abc?pwd=other", {kMapping}, N + "?pwd=other"},
        Row{"every_occurrence", U + "1abc\n" + U + "1abc 提取码:ab12 提取码: ab12", {kMapping},
            N + "\n" + N + " 提取码:zz99 提取码:zz99"},
        Row{"new_values_go_in_literally", U + "1abc 提取码: ab12", {ok("1abc", "ab12", "https://x/s/$1\\0", "$&\\1")},
            "https://x/s/$1\\0 提取码:$&\\1"},
        Row{"an_empty_old_code_rewrites_links_only", U + "1abc 提取码: ab12", {ok("1abc", "", N, "zz99")},
            N + " 提取码: ab12"},
        Row{"an_empty_new_code_rewrites_links_only", U + "1abc?pwd=ab12 提取码: ab12", {ok("1abc", "ab12", N, "")},
            N + "?pwd= 提取码: ab12"},
        Row{"labels_of_other_links_with_the_same_code",
            U + "1abc 提取码: ab12\n" + U + "1def 提取码: ab12",
            {kMapping, ok("1def", "ab12", "https://pan.baidu.com/s/1other", "yy88")},
            N + " 提取码:zz99\nhttps://pan.baidu.com/s/1other 提取码:zz99"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
