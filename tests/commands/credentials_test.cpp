/*
 * Checks the commands that report, return and clear the login credentials held in memory. Nothing
 * here logs in: one test leaves the slot empty, the other fills it directly in the application
 * state.
 */
#include <gtest/gtest.h>

#include "support/command_caller.h"
#include "support/log_capture.h"

namespace vt = vextral::testing;

// Logging out with nothing stored succeeds each time and logs the same two lines, so the command
// can be repeated.
TEST(Credentials, TheSlotStaysEmptyAndEveryCommandSaysSoInTheLog) {
    vt::LogCapture log;
    vt::CommandCaller caller;
    EXPECT_EQ(caller.call("check_login_status"), (vt::Answer{true, "false"}));
    EXPECT_EQ(caller.call("get_credentials"), (vt::Answer{false, vt::quoted("未登录")}));
    EXPECT_EQ(caller.call("logout"), (vt::Answer{true, "null"}));
    EXPECT_EQ(caller.call("logout"), (vt::Answer{true, "null"}));
    // The complete log is compared, so an extra line or another order fails too.
    EXPECT_EQ(log.records(), (std::vector<std::string>{
                                 "[vextral][INFO] Webui命令: check_login_status 被调用，结果: false",
                                 "[vextral][INFO] Webui命令: get_credentials 被调用",
                                 "[vextral][ERROR] 获取登录凭证失败: 未登录",
                                 "[vextral][INFO] Webui命令: logout 被调用",
                                 "[vextral][INFO] 登出成功",
                                 "[vextral][INFO] Webui命令: logout 被调用",
                                 "[vextral][INFO] 登出成功",
                             }));
}

TEST(Credentials, APresentPairIsReturnedInFieldOrder) {
    vt::CommandCaller caller;
    caller.services().app_state->credentials = vextral::file_api::Account{"b", "s"};
    EXPECT_EQ(caller.call("check_login_status"), (vt::Answer{true, "true"}));
    // Compared as text, so bduss has to come before stoken.
    EXPECT_EQ(caller.call("get_credentials"), (vt::Answer{true, R"({"bduss":"b","stoken":"s"})"}));
    // The later status call shows that logout emptied the slot.
    caller.call("logout");
    EXPECT_EQ(caller.call("check_login_status"), (vt::Answer{true, "false"}));
}
