/*
 * Runs BaiduClient against an in-process FakeDrive and checks both the answers it returns and the
 * requests it sends. The fixture gives every test two accounts and one stored file. A test may
 * queue a canned answer with script(), which has to happen before the call meant to receive it,
 * then makes the call and inspects the result or the recorded requests.
 */
#include <gtest/gtest.h>

#include <future>

#include "baidu_api/baidu_client.h"
#include "fakes/fake_drive.h"

using namespace vextral;
using baidu_api::BaiduClient;

namespace {

class BaiduClientTest : public ::testing::Test {
protected:
    BaiduClientTest() {
        drive.add_account({"b1", "s1", 11, "alice", "t1", "https://p/a.png", 1, 0, 1000});
        drive.add_account({"b2", "s2", 22, "bob"});
        // The file belongs to uk 11, so its 300 bytes are the "used" figure the quota tests expect
        // for b1/s1.
        drive.add_file(11, "/x", 300);
    }
    fakes::FakeDrive drive;
    // Must stay below drive: members are built in declaration order, and this initialiser already
    // asks drive for its origin.
    BaiduClient client{drive.origin()};
};

TEST_F(BaiduClientTest, ReadsUserInfoAndQuotaWithItsOwnHeaders) {
    auto info = client.get_user_info({"b1", "s1"});
    ASSERT_TRUE(info) << info.error().message;
    ASSERT_TRUE(info->user_info);
    EXPECT_EQ(info->user_info->uk, 11);
    EXPECT_EQ(info->user_info->is_vip, 1);
    auto quota = client.get_quota({"b1", "s1"});
    ASSERT_TRUE(quota);
    EXPECT_EQ(quota->used, 300);
    EXPECT_EQ(quota->total, 1000);
    // Records come in the order of the calls, so index 0 is the user info request and index 1 the
    // quota request.
    auto records = drive.requests();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].target, "/rest/2.0/membership/user/info?method=query&clienttype=0&app_id=250528&web=1");
    EXPECT_EQ(records[1].target, "/api/quota?clienttype=0&app_id=250528&web=1");
    for (const auto& r : records) {
        EXPECT_EQ(r.header("User-Agent"), BaiduClient::kUserAgent);
        EXPECT_EQ(r.header("Referer"), drive.origin());
        // header() yields a single value, so the count is what rules out a second Cookie line.
        EXPECT_EQ(r.header_count("Cookie"), 1u);
        EXPECT_EQ(r.header("Cookie"), "BDUSS=b1; STOKEN=s1");
    }
}

// The drive writes its quota answer's request id as a float; nobody reads it.
TEST_F(BaiduClientTest, AQuotaWithAFloatingRequestIdIsRead) {
    fakes::FakeAnswerShapes shapes;
    shapes.request_id_as_float = true;
    shapes.numbers_as_text = true;
    drive.set_answer_shapes(shapes);
    auto quota = client.get_quota({"b1", "s1"});
    ASSERT_TRUE(quota) << quota.error().message;
    EXPECT_EQ(quota->used, 300);
    EXPECT_EQ(quota->total, 1000);
}

TEST_F(BaiduClientTest, FailureTexts) {
    // For user info the HTTP status decides: 403 is an error whatever the body holds. The quota
    // call below behaves differently.
    drive.script({.path = "/rest/2.0/membership/user/info", .status = 403, .body = "denied"});
    auto forbidden = client.get_user_info({"b1", "s1"});
    ASSERT_FALSE(forbidden);
    EXPECT_EQ(forbidden.error().message, "请求失败: HTTP 403 Forbidden");

    auto refused = client.get_user_info({"nobody", "x"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "获取用户信息失败: 用户未登录");
    EXPECT_FALSE(client.validate_account({"nobody", "x"}));

    // A success code without user_info is still a successful read with an empty optional.
    // validate_account is stricter and answers false for it.
    drive.script({.path = "/rest/2.0/membership/user/info", .body = R"({"error_code":0})"});
    auto empty = client.get_user_info({"b1", "s1"});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->user_info);
    // One script serves one call, so the first validation meets the empty answer and the second
    // gets the drive's normal one.
    drive.script({.path = "/rest/2.0/membership/user/info", .body = R"({"error_code":0})"});
    EXPECT_FALSE(client.validate_account({"b1", "s1"}));
    EXPECT_TRUE(client.validate_account({"b1", "s1"}));

    // The quota call goes by the body: errno 0 is accepted even with status 500.
    drive.script({.path = "/api/quota", .status = 500, .body = R"({"errno":0,"total":9})"});
    auto quota = client.get_quota({"b1", "s1"});
    ASSERT_TRUE(quota);
    EXPECT_EQ(quota->total, 9);
    drive.script({.path = "/api/quota", .body = "oops"});
    auto bad = client.get_quota({"b1", "s1"});
    ASSERT_FALSE(bad);
    // The prefix alone is compared, as the rest is the JSON parser's own wording.
    EXPECT_TRUE(bad.error().message.starts_with("解析空间信息失败: expected value")) << bad.error().message;
    drive.script({.path = "/api/quota", .body = R"({"errno":-6,"errmsg":"no"})"});
    auto denied = client.get_quota({"b1", "s1"});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().message, "获取空间配额失败: errno=-6, errmsg=no");

    BaiduClient nowhere("http://127.0.0.1:1");
    EXPECT_FALSE(nowhere.validate_account({"b1", "s1"}));
}

TEST_F(BaiduClientTest, ConcurrentCallsCarryOnlyTheirOwnCookies) {
    // The answers try to plant BDUSS=evil. A cookie store shared between calls would send it back,
    // and the checks below would see it.
    drive.script({.path = "/rest/2.0/membership/user/info", .times = -1, .set_cookies = {"BDUSS=evil"}, .cookies_only = true});
    std::vector<std::future<bool>> calls;
    for (int i = 0; i < 8; ++i) {
        // i is captured by value because the loop goes on changing it while the tasks run. Odd i
        // uses b1 and even i uses b2, four calls apiece.
        calls.push_back(std::async(std::launch::async, [&, i] {
            return i % 2 ? client.validate_account({"b1", "s1"}) : client.validate_account({"b2", "s2"});
        }));
    }
    // get() waits for its call, so the request log is complete before it is read.
    for (auto& call : calls) EXPECT_TRUE(call.get());
    for (const auto& r : drive.requests()) {
        EXPECT_EQ(r.header_count("Cookie"), 1u);
        auto cookie = r.header("Cookie");
        EXPECT_TRUE(cookie == "BDUSS=b1; STOKEN=s1" || cookie == "BDUSS=b2; STOKEN=s2") << cookie;
    }
}

}  // namespace
