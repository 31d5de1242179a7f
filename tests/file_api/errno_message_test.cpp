#include <gtest/gtest.h>

#include <limits>

#include "file_api/errno_message.h"

using vextral::file_api::errno_message;

TEST(ErrnoMessage, KnownCodesEdgesAndFallback) {
    struct Case {
        std::int32_t code;
        std::string_view text;
    } cases[] = {
        {0, "成功"},
        {1, "未知错误"},
        {-62, "请求过于频繁，请稍后再试"},
        {130, "转存文件数超限"},
        {-63, "未知错误"},
        {-31, "未知错误"},
        {131, "未知错误"},
        {31189, "未知错误"},
        {31190, "文件正在被使用"},
        {31191, "未知错误"},
        {200024, "未知错误"},
        {200025, "提取码输入错误，请重试"},
        {200026, "未知错误"},
        {std::numeric_limits<std::int32_t>::min(), "未知错误"},
        {std::numeric_limits<std::int32_t>::max(), "未知错误"},
        {-10, "网盘空间不足"},
        {-2, "用户不存在,请重新登录"},
        {-30, "存在重复文件（冲突）"},
        {-6, "请重新登录"},
    };
    for (const auto& c : cases) EXPECT_EQ(errno_message(c.code), c.text) << c.code;
}

TEST(ErrnoMessage, TheTableHoldsThirtySevenCodes) {
    int known = 0;
    for (std::int32_t code = -100; code <= 300000; ++code) known += errno_message(code) != "未知错误";
    EXPECT_EQ(known, 37);
}
