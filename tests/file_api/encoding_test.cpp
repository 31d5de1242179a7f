/*
 * Pins down the exact text that goes out of this code and comes into it: encoded parameters,
 * shortened bodies, share times and addresses, the debug form of records, and their JSON. Expected
 * results are written out in full, so a changed separator, field order or null shows up as a
 * failure. The last test reads records back from JSON, as command arguments arrive.
 */
#include <gtest/gtest.h>

#include "file_api/body_excerpt.h"
#include "file_api/file_api_client.h"
#include "file_api/percent_encode.h"
#include "common/json_record_writer.h"

using namespace vextral::file_api;

namespace {

// The two encoders differ in three characters: a space is %20 or +, ~ is kept only by
// percent_encode, and * only by form_urlencode. Text outside ASCII is encoded byte by byte, so 中
// becomes three groups.
TEST(Encoding, BothEncodersOverOneInputTable) {
    struct Row {
        std::string input, percent, form;
    } rows[] = {
        {"/", "%2F", "%2F"},
        {"a b", "a%20b", "a+b"},
        {"中", "%E4%B8%AD", "%E4%B8%AD"},
        {"~*", "~%2A", "%7E*"},
        {"\"", "%22", "%22"},
        {"\\", "%5C", "%5C"},
        {"aZ09-._", "aZ09-._", "aZ09-._"},
        {"a&b=c#", "a%26b%3Dc%23", "a%26b%3Dc%23"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(percent_encode(row.input), row.percent) << row.input;
        EXPECT_EQ(form_urlencode(row.input), row.form) << row.input;
    }
}

TEST(Encoding, ExcerptCutsOnACharacterBoundary) {
    auto ascii = [](std::size_t n) { return std::string(n, 'a'); };
    EXPECT_EQ(body_excerpt(ascii(499)).size(), 499u);
    EXPECT_EQ(body_excerpt(ascii(500)).size(), 500u);
    EXPECT_EQ(body_excerpt(ascii(501)).size(), 500u);
    // A character of 2, 3 or 4 bytes starting at each offset that straddles byte 500.
    for (std::string ch : {std::string("é"), std::string("中"), std::string("😀"), std::string("\xEF\xBF\xBD")}) {
        // For a character of 3 bytes start runs over 498 and 499. It would then end past byte 500,
        // so it is left out whole and the excerpt is start bytes long.
        for (std::size_t start = 500 - ch.size() + 1; start < 500; ++start) {
            auto body = ascii(start) + ch + ascii(50);
            auto excerpt = body_excerpt(body);
            EXPECT_EQ(excerpt.size(), start) << ch.size() << " " << start;
        }
        // Here the character ends exactly at byte 500 and has to be kept.
        auto whole = ascii(500 - ch.size()) + ch + ascii(10);
        EXPECT_EQ(body_excerpt(whole).size(), 500u);
    }
    std::string chinese;
    while (chinese.size() < 700) chinese += "中";
    auto cut = body_excerpt(chinese);
    // With the next check only 498 passes: 166 characters of 3 bytes, as a 167th would end at 501.
    EXPECT_TRUE(cut.size() == 498 || cut.size() == 499);
    EXPECT_EQ(cut.size() % 3, 0u);
}

TEST(Encoding, ShareListTimeAndShortUrl) {
    // Milliseconds become seconds with trailing zeros dropped: 120 ms gives .12, 1 ms gives .001,
    // and a whole second has no point at all.
    EXPECT_EQ(share_list_time(1'700'000'000'000), "1700000000");
    EXPECT_EQ(share_list_time(1'700'000'000'120), "1700000000.12");
    EXPECT_EQ(share_list_time(1'700'000'000'001), "1700000000.001");
    EXPECT_EQ(share_list_time(1'700'000'000'500), "1700000000.5");
    EXPECT_EQ(shorturl_of("1AbC"), "AbC");
    EXPECT_EQ(shorturl_of("AbC"), "AbC");
    // Only one leading 1 is taken off, so an id that itself begins with 1 keeps it.
    EXPECT_EQ(shorturl_of("11x"), "1x");
    EXPECT_EQ(shorturl_of(""), "");
    // https is added only where no scheme is given, and a closing slash is dropped.
    EXPECT_EQ(base_address("pan.example.com/"), "https://pan.example.com");
    EXPECT_EQ(base_address("http://127.0.0.1:8"), "http://127.0.0.1:8");
}

TEST(Encoding, DebugTextForms) {
    EXPECT_EQ(vextral::common::debug_text(MoveFileItem{"/a", "/b", "a", std::nullopt}),
              R"(MoveFileItem { path: "/a", dest: "/b", newname: "a", ondup: None })");
    EXPECT_EQ(vextral::common::debug_text(RenameFileItem{"/a", "b"}), R"(RenameFileItem { path: "/a", newname: "b" })");
    // The values are given by position, so reordering the fields of the record changes what these
    // numbers mean.
    TaskStatusResponse task{0, "failed", 0, -30,
                            {TaskListItem{-8, "/a.txt", "/b/a.txt", FileMeta{0, 100, 5}, std::nullopt}}};
    EXPECT_EQ(vextral::common::debug_text(task),
              R"(TaskStatusResponse { errno: 0, status: "failed", progress: 0, task_errno: -30, list: [TaskListItem { error_code: -8, from: "/a.txt", to: "/b/a.txt", from_meta: Some(FileMeta { isdir: 0, mtime: 100, size: 5 }), to_meta: None }] })");
    EXPECT_EQ(vextral::common::debug_text(std::vector<std::string>{"引号\"", "a\nb\t\x01\\"}),
              "[\"引号\\\"\", \"a\\nb\\t\\u{1}\\\\\"]");
    EXPECT_EQ(vextral::common::debug_text(std::optional<std::string>("newcopy")), R"(Some("newcopy"))");
}

TEST(Encoding, InterfaceJsonKeepsOrderNullsAndOmissions) {
    FileListResponse list{0, {FileItem{1, "a", 0, 5, "/a", 100, "", 0}}};
    // list_as_object is a note made while reading and does not appear in the output.
    EXPECT_EQ(vextral::common::to_json_value(list).dump(),
              R"({"errno":0,"list":[{"fs_id":1,"server_filename":"a","isdir":0,"size":5,"path":"/a","server_mtime":100,"md5":"","category":0}]})");
    // The two unset values are left out of this record altogether, whereas the friend record below
    // writes its unset ones as null. Which of the two happens depends on the record.
    BaiduShareFileItem share{"1", "a", "0", "/a", "", "", 3, std::nullopt, 7, std::nullopt};
    EXPECT_EQ(vextral::common::to_json_value(share).dump(),
              R"({"fs_id":"1","server_filename":"a","isdir":"0","path":"/a","size":"","md5":"","server_ctime":3,"from_uk":7})");
    TaskStatusResponse task{0, "running", 40, 0, {TaskListItem{}}};
    EXPECT_EQ(vextral::common::to_json_value(task).dump(),
              R"({"errno":0,"status":"running","progress":40,"task_errno":0,"list":[{"error_code":0,"from":"","to":"","from_meta":null,"to_meta":null}]})");
    BaiduFriendItem friend_item{1, "u", "", 0, std::nullopt, std::nullopt};
    EXPECT_EQ(vextral::common::to_json_value(friend_item).dump(),
              R"({"uk":1,"uname":"u","remark":"","isFriend":0,"avatar_url":null,"nick_name":null})");
    EXPECT_EQ(vextral::common::to_json_value(MoveFileItem{"/a", "/b", "中 文", std::nullopt}).dump(),
              R"({"path":"/a","dest":"/b","newname":"中 文"})");
}

TEST(Encoding, RecordsReadFromCommandArguments) {
    auto items = vextral::common::read_from_json<std::vector<MoveFileItem>>(
        nlohmann::json::parse(R"([{"path":"/a","dest":"/b","newname":"a"},{"path":"/c","dest":"/d","newname":"c","ondup":"newcopy"}])"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    // A missing ondup is simply unset, but a missing newname, as in the last case, makes the whole
    // list fail.
    EXPECT_FALSE((*items)[0].ondup);
    EXPECT_EQ((*items)[1].ondup, "newcopy");
    auto bad = vextral::common::read_from_json<std::vector<MoveFileItem>>(nlohmann::json::parse(R"([{"path":"/a","dest":"/b"}])"));
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("missing field `newname`"), std::string::npos);
}

}  // namespace
