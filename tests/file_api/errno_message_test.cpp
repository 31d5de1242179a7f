#include <gtest/gtest.h>

#include <limits>

#include "file_api/errno_message.h"

using vextral::file_api::errno_message;
using vextral::file_api::share_verify_message;
using vextral::file_api::with_drive_reason;

// Every text of the table exactly, punctuation included (the ASCII comma of
// -2, the full-width ones elsewhere), so that a changed text fails here.
TEST(ErrnoMessage, EveryCodeOfTheTable) {
    struct Case {
        std::int32_t code;
        std::string_view text;
    } cases[] = {
        {-62, "请求过于频繁，请稍后再试"},
        {-30, "目标位置已有同名文件"},
        {-29, "任务处理中"},
        {-28, "任务类型未知"},
        {-27, "文件名过长"},
        {-26, "分享失败"},
        {-25, "分享次数超过限制"},
        {-24, "有未完成的任务"},
        {-23, "文件数量超过限制"},
        {-22, "分类改变"},
        {-21, "其他端错误"},
        {-20, "任务已存在"},
        {-19, "用户空间已满"},
        {-18, "账号已被封禁"},
        {-17, "获取文件元信息失败"},
        {-16, "部分文件已存在于目标文件夹中"},
        {-15, "文件已存在于目标文件夹中"},
        {-14, "superfile创建失败"},
        {-13, "非法操作"},
        {-12, "目录已存在"},
        {-11, "父目录不存在"},
        {-10, "网盘空间不足"},
        {-9, "文件创建失败"},
        {-8, "文件已存在"},
        {-7, "该分享已删除或已取消"},
        {-6, "请重新登录"},
        {-5, "host_key和user_key无效"},
        {-4, "登录信息有误，请重新登录"},
        {-3, "文件不存在"},
        {-2, "用户不存在,请重新登录"},
        {-1, "由于您分享了违反相关法律法规的文件，分享功能已被禁用"},
        {0, "成功"},
        {4, "请求超时，请稍后再试"},
        {12, "文件保存失败，请稍后重试"},
        {105, "分享链接已失效或不存在"},
        {130, "转存文件数超限"},
        {31190, "文件正在被使用"},
        {200025, "提取码输入错误，请重试"},
    };
    static_assert(std::size(cases) == 38);
    for (const auto& c : cases) EXPECT_EQ(errno_message(c.code), c.text) << c.code;
}

// A code outside the table keeps its number, so a user can report what the drive said.
TEST(ErrnoMessage, EverythingElseIsUnknownWithItsNumber) {
    for (std::int32_t code : {1, 2, 3, 5, 11, 13, 104, 106, 129, 131, -31, -61, -63, 31189, 31191, 200024, 200026,
                              std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_EQ(errno_message(code), "未知错误 (errno " + std::to_string(code) + ")") << code;
    }
    EXPECT_EQ(errno_message(-2147483647 - 1), "未知错误 (errno -2147483648)");
}

TEST(ErrnoMessage, TheTableHoldsThirtyEightCodes) {
    int known = 0;
    for (std::int32_t code = -100; code <= 300000; ++code) known += !errno_message(code).starts_with("未知错误");
    EXPECT_EQ(known, 38);
}

// The drive's own words stand beside the table's text, once.
TEST(ErrnoMessage, TheDrivesReasonIsToldBesideTheText) {
    struct Case {
        std::string text;
        std::string_view reason;
        std::string_view told;
    } cases[] = {
        {errno_message(2), "参数错误", "未知错误 (errno 2)，网盘提示: 参数错误"},
        {errno_message(-7), "分享已取消", "该分享已删除或已取消，网盘提示: 分享已取消"},
        {errno_message(2), "", "未知错误 (errno 2)"},
        {"转存文件数超限，最多可转存500个文件", "转存文件数超限", "转存文件数超限，最多可转存500个文件"},
        {"转存文件数超限", "转存文件数超限", "转存文件数超限"},
    };
    for (const auto& c : cases) EXPECT_EQ(with_drive_reason(c.text, c.reason), c.told) << c.text;
}

// Verification's own meanings; any other code as the table says.
TEST(ErrnoMessage, ShareVerificationMeanings) {
    EXPECT_EQ(share_verify_message(-62), "需要输入验证码（尝试次数过多），请稍后再试或在网页中打开该链接");
    EXPECT_EQ(share_verify_message(105), "分享链接已失效或不存在");
    EXPECT_EQ(share_verify_message(-9), "提取码错误");
    EXPECT_EQ(share_verify_message(-7), "该分享已删除或已取消");
    // Elsewhere -62 still means too many requests.
    EXPECT_EQ(errno_message(-62), "请求过于频繁，请稍后再试");
}
