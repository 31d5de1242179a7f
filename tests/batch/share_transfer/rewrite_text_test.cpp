// The text rewrite of one account, as one table: the pasted text and the
// mappings in, the text the user copies out.
#include <gtest/gtest.h>

#include "batch/smart_link/smart_link_executor.h"

using namespace vextral;

namespace {

// Fills a mapping by position, so the arguments follow the field order: old surl, old code, new
// link, new code. The values after them are the same for each mapping built here; status success
// with no error is what lets the link be replaced.
batch::LinkMapping ok(std::string surl, std::string old_pwd, std::string link, std::string new_pwd) {
    return {std::move(surl), std::move(old_pwd), std::move(link), std::move(new_pwd), 1, "/", "success", std::nullopt};
}

const std::string U = "https://pan.baidu.com/s/";
// Has to stand above kMapping, which copies it during static initialization: objects at namespace
// scope in one file are built in the order they are declared.
const std::string N = "https://pan.baidu.com/s/1new";

struct Row {
    // Handed to GoogleTest unchanged as the test's name, so it may hold only letters, digits and
    // underscores and must differ from row to row.
    const char* name;
    std::string text;
    std::vector<batch::LinkMapping> mappings;
    // Compared as a whole, so spaces and line breaks count: "提取码: ab12" has to become "提取码:zz99",
    // with the space after the colon gone.
    std::string expected;
};

class RewriteText : public ::testing::TestWithParam<Row> {};

TEST_P(RewriteText, Rewrites) {
    EXPECT_EQ(batch::rewrite_text(GetParam().text, GetParam().mappings), GetParam().expected);
}

const auto kMapping = ok("1abc", "ab12", N, "zz99");
const std::string O = "https://pan.baidu.com/s/1other";
// Shares the old code ab12 with kMapping but has its own new code. A rewrite that searched for the
// old code alone would give both links the same new one, and the rows using both mappings would
// fail.
const auto kOther = ok("1def", "ab12", O, "yy88");
// A failed mapping has no new link or code, so its link stays as pasted. It still claims the label
// it comes first for: in "1bad 1abc 提取码: ab12" the label keeps ab12 and 1abc gets ?pwd=zz99 glued
// on.
const batch::LinkMapping kFailed{"1bad", "ab12", "", "", 0, "/", "error", "坏了"};

// A link is matched by its surl, whatever old code the text shows. Its new code goes to one place:
// over a code glued to the link, else into a free label on its line or the next, else glued on as
// ?pwd=. In "1abc 1def 提取码: ab12" the first link takes the label, giving zz99 there, and the
// second ends in ?pwd=yy88. Replacement is a single pass: when 1abc becomes a link to 1def, that
// new link is not replaced by the mapping of 1def.
INSTANTIATE_TEST_SUITE_P(
    Table, RewriteText,
    ::testing::Values(
        Row{"no_mapping", U + "1abc 提取码: ab12", {}, U + "1abc 提取码: ab12"},
        Row{"an_error_mapping_changes_nothing", U + "1abc 提取码: ab12", {kFailed, {"1abc", "ab12", "", "", 0, "/", "error", "x"}},
            U + "1abc 提取码: ab12"},
        Row{"link_with_its_code", "看 " + U + "1abc?pwd=ab12 吧", {kMapping}, "看 " + N + "?pwd=zz99 吧"},
        Row{"a_glued_code_is_the_links_whatever_it_reads", U + "1abc?pwd=other", {kMapping}, N + "?pwd=zz99"},
        Row{"pwd_without_a_code_is_no_code", U + "1abc?pwd= 提取码: ab12", {kMapping}, N + "?pwd= 提取码:zz99"},
        Row{"bare_link_and_full_width_label", U + "1abc 提取码：ab12", {kMapping}, N + " 提取码：zz99"},
        Row{"a_label_before_the_link", "提取码:   ab12 链接 " + U + "1abc", {kMapping}, "提取码:zz99 链接 " + N},
        Row{"ideographic_and_no_break_spaces", U + "1abc 提取码：\u3000\u00a0ab12。", {kMapping}, N + " 提取码：zz99。"},
        Row{"a_code_after_a_line_break_is_no_label", U + "1abc 提取码:\r\nab12", {kMapping}, N + "?pwd=zz99 提取码:\r\nab12"},
        Row{"a_label_without_a_colon", U + "1abc 提取码 ab12", {kMapping}, N + "?pwd=zz99 提取码 ab12"},
        Row{"the_plain_http_scheme", "http://pan.baidu.com/s/1abc?pwd=ab12", {kMapping}, N + "?pwd=zz99"},
        Row{"another_host", "https://pan.example.com/s/1abc", {kMapping}, "https://pan.example.com/s/1abc"},
        Row{"the_request_origin", "http://127.0.0.1:8080/s/1abc", {kMapping}, "http://127.0.0.1:8080/s/1abc"},
        Row{"a_longer_surl_is_another_link", U + "1abcdef " + U + "1abc-x " + U + "1abc_y " + U + "1abc。", {kMapping},
            U + "1abcdef " + U + "1abc-x " + U + "1abc_y " + N + "?pwd=zz99。"},
        Row{"links_sharing_a_code_each_get_their_own", U + "1abc 提取码: ab12\n" + U + "1def 提取码: ab12",
            {kMapping, kOther}, N + " 提取码:zz99\n" + O + " 提取码:yy88"},
        Row{"a_failed_link_sharing_a_code_keeps_it", U + "1abc 提取码: ab12\n" + U + "1bad 提取码: ab12",
            {kMapping, kFailed}, N + " 提取码:zz99\n" + U + "1bad 提取码: ab12"},
        Row{"links_of_one_line_sharing_its_label", U + "1abc " + U + "1def 提取码: ab12", {kMapping, kOther},
            N + " " + O + "?pwd=yy88 提取码:zz99"},
        Row{"a_failed_link_first_on_a_line_keeps_the_label", U + "1bad " + U + "1abc 提取码: ab12", {kFailed, kMapping},
            U + "1bad " + N + "?pwd=zz99 提取码: ab12"},
        Row{"a_repeated_link_with_another_code", U + "1abc?pwd=ab12\n" + U + "1abc 提取码: cd34", {kMapping},
            N + "?pwd=zz99\n" + N + " 提取码:zz99"},
        Row{"a_label_on_the_next_line", U + "1abc " + U + "1def\r\n提取码：ab12\r\n", {kMapping, kOther},
            N + " " + O + "?pwd=yy88\r\n提取码：zz99\r\n"},
        Row{"a_label_two_lines_below_is_unrelated", U + "1abc\n\n提取码：ab12", {kMapping}, N + "?pwd=zz99\n\n提取码：ab12"},
        Row{"a_label_below_a_coded_link_is_unrelated",
            U + "1abc?pwd=ab12\n提取码：ab12\n" + U + "1def 提取码:ab12\n提取码:ab12", {kMapping, kOther},
            N + "?pwd=zz99\n提取码：ab12\n" + O + " 提取码:yy88\n提取码:ab12"},
        Row{"a_label_below_a_failed_link_stays", U + "1bad\n提取码：ab12", {kFailed}, U + "1bad\n提取码：ab12"},
        Row{"labels_of_unrelated_text", "提取码: ab12\n" + U + "1abc 提取码:ab12 提取码: ab12", {kMapping},
            "提取码: ab12\n" + N + " 提取码:zz99 提取码: ab12"},
        Row{"new_values_go_in_literally", U + "1abc 提取码: ab12", {ok("1abc", "ab12", "https://x/s/$1\\0", "$&\\1")},
            "https://x/s/$1\\0 提取码:$&\\1"},
        Row{"a_new_link_is_not_rewritten_again", U + "1abc " + U + "1def", {ok("1abc", "", U + "1def", "zz99"), kOther},
            U + "1def?pwd=zz99 " + O + "?pwd=yy88"},
        Row{"a_link_without_a_code_gets_its_new_one", "电影合集：" + U + "1abc", {ok("1abc", "", N, "zz99")},
            "电影合集：" + N + "?pwd=zz99"},
        Row{"a_link_without_a_code_above_a_coded_line", U + "1abc\n" + U + "1def 提取码: ab12", {kMapping, kOther},
            N + "?pwd=zz99\n" + O + " 提取码:yy88"},
        Row{"a_failed_link_without_a_code_stays_as_pasted", U + "1bad " + U + "1abc\n", {kFailed, kMapping},
            U + "1bad " + N + "?pwd=zz99\n"},
        Row{"an_empty_new_code_leaves_the_codes", U + "1abc?pwd=ab12 提取码: ab12", {ok("1abc", "ab12", N, "")},
            N + " 提取码: ab12"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
