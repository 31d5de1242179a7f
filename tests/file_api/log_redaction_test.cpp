// What the drive client's own failure lines leave in the log: the request URL
// with the bdstoken and share key blanked, and no cookie value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_drive.h"
#include "file_api/file_api_client.h"
#include "support/log_capture.h"

using namespace vextral;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(LogRedaction, FailureLinesBlankTheTokenAndTheShareKey) {
    vextral::testing::LogCapture log;
    fakes::FakeDrive drive;
    drive.add_account({"SECRET-BDUSS", "SECRET-STOKEN", 1, "one", "SECRET-TOKEN"});
    for (const char* path : {"/share/list", "/api/create", "/api/filemanager"}) {
        drive.script({.path = path, .times = 1, .errno_value = -1});
    }
    file_api::FileApiClient client(drive.origin());
    const std::string bduss = "SECRET-BDUSS", stoken = "SECRET-STOKEN", bdstoken = "SECRET-TOKEN";
    (void)client.list_share_files({bduss, stoken, bdstoken},
                                  {.surl = "1AbC", .sekey = "SECRET-SEKEY", .folder = file_api::ShareFolder{"/d"}});
    (void)client.create_folder({bduss, stoken, bdstoken}, "/新建");
    (void)client.copy_files({bduss, stoken, bdstoken}, {{"/a", "/b", "a", std::nullopt}});

    auto text = log.text();
    // The lines are there, each with its URL in blanked form.
    EXPECT_THAT(text, HasSubstr("获取分享文件列表失败: surl=1AbC, errno=-1, url=" + drive.origin() +
                                "/share/list?is_from_web=true&sekey=&uk=0"));
    EXPECT_THAT(text, HasSubstr("&bdstoken=&clienttype=0, body="));
    EXPECT_THAT(text, HasSubstr("创建文件夹失败: url=" + drive.origin() + "/api/create?a=commit&bdstoken=&clienttype=0"));
    EXPECT_THAT(text, HasSubstr("复制任务提交失败: url=" + drive.origin() +
                                "/api/filemanager?opera=copy&async=2&onnest=fail&bdstoken=, filelist="));
    for (const char* secret : {"SECRET-BDUSS", "SECRET-STOKEN", "SECRET-TOKEN", "SECRET-SEKEY"}) {
        EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
    }
}
