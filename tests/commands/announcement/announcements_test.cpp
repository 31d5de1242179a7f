/*
 * Checks the command that fetches announcements from a fake service: the request it sends, the
 * items it passes on and the text it gives for each kind of bad reply. The fixture's check() makes
 * the usual call, and the tests set or script the fake's reply beforehand.
 */
#include <gtest/gtest.h>

#include "commands/auth/auth_command_fixture.h"

using namespace vextral;
using vextral::testing::AuthCommandTest;
using vextral::testing::ScriptedAnswer;

namespace {
// expires_at stands first and extra is a member the program does not know, so the test can see
// that items are put into a fixed order and unknown members dropped.
const char* kFull =
    R"({"expires_at":null,"id":7,"title":"新版本","content":"**更新**","type":"update","priority":2,"version":"1.2.0",)"
    R"("update_strategy":"forced","changelog":"- 修复","download_url":"https://example.com/d","created_at":"2026-12-01T08:00:00Z","extra":{"x":[1]}})";
// Has just the required members; the five others must come out as null.
const char* kMinimal = R"({"id":8,"title":"维护","content":"今晚维护","type":"maintenance","priority":0,"created_at":"2026-12-02T08:00:00Z"})";

// Joins text instead of building a JSON object, so data can hold what an object could not, such as
// the same key twice.
std::string envelope(const std::string& data) { return R"({"code":0,"message":"success","data":)" + data + "}"; }
}  // namespace

class AnnouncementsTest : public AuthCommandTest {
protected:
    vextral::testing::CommandAnswer check() { return call("check_announcements", {{"version", "0.1.0"}, {"tier", "standard"}}); }
};

TEST_F(AnnouncementsTest, ItemsPassOnWithAllElevenMembersInOrder) {
    fake_.set_announcements(nlohmann::ordered_json::parse(std::string("[") + kFull + "," + kMinimal + "]"));
    auto answer = check();
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value.dump(),
              R"([{"id":7,"title":"新版本","content":"**更新**","type":"update","priority":2,"version":"1.2.0",)"
              R"("update_strategy":"forced","changelog":"- 修复","download_url":"https://example.com/d",)"
              R"("created_at":"2026-12-01T08:00:00Z","expires_at":null},)"
              R"({"id":8,"title":"维护","content":"今晚维护","type":"maintenance","priority":0,"version":null,)"
              R"("update_strategy":null,"changelog":null,"download_url":null,"created_at":"2026-12-02T08:00:00Z",)"
              R"("expires_at":null}])");
    auto request = fake_.requests_to("/api/v1/announcements/check").at(0);
    // The command adds the platform itself; the caller gives just version and tier.
    EXPECT_EQ(request.query, "version=0.1.0&tier=standard&platform=linux-x86_64");
    // The request goes out without a token or signature, so it needs no signed-in user.
    EXPECT_FALSE(request.has_header("authorization"));
    EXPECT_FALSE(request.has_header("x-sign"));
}

TEST_F(AnnouncementsTest, QueryValuesArePercentEncoded) {
    auto answer = call("check_announcements", {{"version", "1.0&tier=vip"}, {"tier", "标准 #1"}});
    ASSERT_TRUE(answer.ok) << answer.value;
    // Left as it is, the & in the version would start a second tier parameter. It becomes %26, =
    // becomes %3D, and a space becomes %20 rather than a plus sign.
    EXPECT_EQ(fake_.requests_to("/api/v1/announcements/check").at(0).query,
              "version=1.0%26tier%3Dvip&tier=%E6%A0%87%E5%87%86%20%231&platform=linux-x86_64");
}

TEST_F(AnnouncementsTest, BodiesGiveItemsOrTheExactError) {
    // Null or absent data counts as an empty list. A code other than 0 gives the service's message
    // unchanged, a 503 gives status and body, and a body that does not parse gives the parse error
    // behind a fixed prefix. One bad item fails the whole reply.
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        bool ok;
        std::string expected;  // the result's JSON, or the error text (a prefix where it quotes the position)
    } cases[] = {
        {"data null", {200, R"({"code":0,"message":"ok","data":null})"}, true, "[]"},
        {"no data", {200, R"({"code":0,"message":"ok"})"}, true, "[]"},
        {"missing created_at",
         {200, envelope(R"([{"id":1,"title":"t","content":"c","type":"feature","priority":1}])")},
         false,
         "解析公告响应失败: missing field `created_at`"},
        {"duplicate id",
         {200, envelope(R"([{"id":1,"id":2,"title":"t","content":"c","type":"feature","priority":1,"created_at":"x"}])")},
         false,
         "解析公告响应失败: duplicate field `id`"},
        {"fractional priority",
         {200, envelope(R"([{"id":1,"title":"t","content":"c","type":"feature","priority":1.5,"created_at":"x"}])")},
         false,
         "解析公告响应失败: invalid type: floating point `1.5`, expected i32"},
        {"code 7", {200, R"({"code":7,"message":"版本过旧","data":null})"}, false, "版本过旧"},
        {"code as text", {200, R"({"code":"0","message":"ok"})"}, false, "解析公告响应失败: invalid type: string"},
        {"503", {503, "upstream down", "text/plain"}, false, "请求公告失败 (503): upstream down"},
        {"HTML 200", {200, "<html></html>", "text/html"}, false, "解析公告响应失败: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripted anew for each case, so a case does not depend on the one before it.
        fake_.script("/api/v1/announcements/check", c.answer);
        auto answer = check();
        EXPECT_EQ(answer.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(answer.value.dump(), c.expected);
        } else {
            // The parser may add a position or further detail, so only the start is compared; for
            // the HTML page that is the prefix alone.
            EXPECT_TRUE(answer.error().starts_with(c.expected)) << answer.error();
        }
    }
}

TEST_F(AnnouncementsTest, TransportFailureAndMissingArguments) {
    // Points the program at a local port where no service is expected, so connecting fails.
    use_state(folder_.state("http://127.0.0.1:9", vextral::testing::kTestSigningKey));
    auto answer = check();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "请求公告失败: 无法连接到服务器");

    auto without_tier = call("check_announcements", {{"version", "0.1.0"}});
    EXPECT_FALSE(without_tier.ok);
    // The state still points at the dead port, so an error that names tier shows that arguments
    // are checked before connecting.
    EXPECT_NE(without_tier.error().find("tier"), std::string::npos) << without_tier.error();
}
