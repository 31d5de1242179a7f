/*
 * Turns drive result codes into user texts through a table built at compile time and indexed by
 * the code's distance from its lowest entry; two far-off codes are tested on their own. A code
 * without a text gets a message holding its number. Share verification picks out the codes it
 * words differently and leaves the rest to the general lookup.
 */
#include "file_api/errno_message.h"

#include <array>

#include <fmt/format.h>

namespace vextral::file_api {
namespace {
constexpr std::string_view kUnknown = {};  // a table slot without a text
constexpr std::int32_t kDenseLow = -62;
constexpr std::int32_t kDenseHigh = 130;

// There are 130 - (-62) + 1 = 193 slots, and code -9 lands in slot -9 + 62 = 53. A `set` outside
// the bounds would index past the array, which stops the constant evaluation, so a code beyond
// them needs a bound moved first.
constexpr std::array<std::string_view, kDenseHigh - kDenseLow + 1> make_dense_table() {
    std::array<std::string_view, kDenseHigh - kDenseLow + 1> t{};
    for (auto& text : t) text = kUnknown;
    auto set = [&t](std::int32_t code, std::string_view text) { t[code - kDenseLow] = text; };
    set(-62, "请求过于频繁，请稍后再试");
    set(-30, "目标位置已有同名文件");
    set(-29, "任务处理中");
    set(-28, "任务类型未知");
    set(-27, "文件名过长");
    set(-26, "分享失败");
    set(-25, "分享次数超过限制");
    set(-24, "有未完成的任务");
    set(-23, "文件数量超过限制");
    set(-22, "分类改变");
    set(-21, "其他端错误");
    set(-20, "任务已存在");
    set(-19, "用户空间已满");
    set(-18, "账号已被封禁");
    set(-17, "获取文件元信息失败");
    set(-16, "部分文件已存在于目标文件夹中");
    set(-15, "文件已存在于目标文件夹中");
    set(-14, "superfile创建失败");
    set(-13, "非法操作");
    set(-12, "目录已存在");
    set(-11, "父目录不存在");
    set(-10, "网盘空间不足");
    set(-9, "文件创建失败");
    set(-8, "文件已存在");
    set(-7, "该分享已删除或已取消");
    set(-6, "请重新登录");
    set(-5, "host_key和user_key无效");
    set(-4, "登录信息有误，请重新登录");
    set(-3, "文件不存在");
    set(-2, "用户不存在,请重新登录");
    set(-1, "由于您分享了违反相关法律法规的文件，分享功能已被禁用");
    set(0, "成功");
    set(4, "请求超时，请稍后再试");
    set(12, "文件保存失败，请稍后重试");
    set(105, "分享链接已失效或不存在");
    set(130, "转存文件数超限");
    return t;
}

constexpr auto kDense = make_dense_table();
}  // namespace

std::string errno_message(std::int32_t code) {
    std::string_view known = kUnknown;
    // The range test guards the index. Code 5 passes it but finds an empty slot, so it still ends
    // in the unknown text.
    if (code >= kDenseLow && code <= kDenseHigh) known = kDense[code - kDenseLow];
    if (code == 31190) known = "文件正在被使用";
    if (code == 200025) known = "提取码输入错误，请重试";
    if (known.empty()) return fmt::format("未知错误 (errno {})", code);
    return std::string(known);
}

std::string with_drive_reason(std::string text, std::string_view reason) {
    if (reason.empty() || text.find(reason) != std::string::npos) return text;
    return fmt::format("{}，网盘提示: {}", text, reason);
}

std::string share_verify_message(std::int32_t code) {
    switch (code) {
        case kWrongShareCode: return "提取码错误";
        case kCaptchaAsked: return "需要输入验证码（尝试次数过多），请稍后再试或在网页中打开该链接";
        default: return errno_message(code);
    }
}

}  // namespace vextral::file_api
