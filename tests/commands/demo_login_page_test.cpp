// The stand-in drive's login pages, which the demo's login window shows: each
// account of the seed can be chosen, the choice sets that account's cookies
// as the drive does, and the drive's main page then knows the account.

#include <gtest/gtest.h>

#include <httplib.h>

#include "fakes/fake_drive.h"

using namespace vextral;

namespace {

TEST(DemoLoginPage, AChosenAccountGetsItsCookiesAndReachesTheMainPage) {
    fakes::FakeDrive drive;
    drive.add_account({.bduss = "DEMO_BDUSS_A", .stoken = "DEMO_STOKEN_A", .uk = 1001, .username = "演示主号"});
    drive.add_account({.bduss = "DEMO_BDUSS_B", .stoken = "DEMO_STOKEN_B", .uk = 1002, .username = "<b>备用</b>"});
    httplib::Client client("127.0.0.1", drive.port());

    auto start = client.Get("/");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 200);
    EXPECT_NE(start->body.find(R"(<a href="/passport/login?uk=1001">以 演示主号 登录</a>)"), std::string::npos);
    // A name from the seed is text, not markup.
    EXPECT_NE(start->body.find("以 &lt;b&gt;备用&lt;/b&gt; 登录"), std::string::npos);
    EXPECT_EQ(start->body.find("<b>备用"), std::string::npos);

    auto login = client.Get("/passport/login?uk=1002");
    ASSERT_TRUE(login);
    std::vector<std::string> cookies;
    for (auto [it, end] = login->headers.equal_range("Set-Cookie"); it != end; ++it) cookies.push_back(it->second);
    EXPECT_EQ(cookies, (std::vector<std::string>{"BDUSS=DEMO_BDUSS_B; Path=/; HttpOnly",
                                                 "STOKEN=DEMO_STOKEN_B; Path=/; HttpOnly"}));
    EXPECT_NE(login->body.find("location.replace('/disk/main')"), std::string::npos);

    auto main = client.Get("/disk/main", {{"Cookie", "BDUSS=DEMO_BDUSS_B; STOKEN=DEMO_STOKEN_B"}});
    ASSERT_TRUE(main);
    EXPECT_NE(main->body.find("当前账号: &lt;b&gt;备用&lt;/b&gt;"), std::string::npos);

    auto unknown = client.Get("/passport/login?uk=9");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->get_header_value_count("Set-Cookie"), 0u);
}

}  // namespace
