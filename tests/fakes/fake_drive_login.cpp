// The drive's login pages as the program's login window meets them on the
// stand-in drive (the demo's, under a display): the start page offers each
// account of the seed, a choice sets that account's BDUSS and STOKEN as the
// drive does (HttpOnly) and leads on to /disk/main, where the window reads them.

#include <fmt/format.h>

#include "fakes/fake_drive_state.h"

namespace vextral::fakes {
namespace {

// Seed names are shown as text, never as markup.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

FakeAnswer html(std::string body) {
    FakeAnswer answer;
    answer.content_type = "text/html; charset=utf-8";
    answer.body = fmt::format(R"(<!doctype html><html><head><meta charset="utf-8"><title>百度网盘登录（演示）</title>
<style>body{{font-family:sans-serif;margin:40px;color:#1f2937}} a{{display:inline-block;margin:6px 0;padding:8px 16px;
border-radius:8px;background:#2563eb;color:#fff;text-decoration:none}}</style></head><body>{}</body></html>)",
                              body);
    return answer;
}

FakeAnswer start_page(const FakeDrive::State& s) {
    std::string choices;
    for (const auto& [uk, account] : s.accounts) {
        choices += fmt::format(R"(<li><a href="/passport/login?uk={}">以 {} 登录</a></li>)", uk,
                               escaped(account.account.username));
    }
    return html(fmt::format("<h1>演示网盘登录</h1><p>这是演示用的替身网盘，选择一个账号即可登录：</p><ul>{}</ul>", choices));
}

FakeAnswer log_in(FakeDrive::State& s, const FakeCall& call) {
    std::int64_t uk = 0;
    try {
        uk = std::stoll(call.q("uk"));
    } catch (const std::exception&) {
    }
    auto* account = s.account_by_uk(uk);
    if (!account) return html(R"(<p>没有这个账号。</p><a href="/">返回</a>)");
    auto answer = html(R"(<p>正在登录…</p><script>location.replace('/disk/main');</script>)");
    answer.set_cookies.push_back(fmt::format("BDUSS={}; Path=/; HttpOnly", account->account.bduss));
    answer.set_cookies.push_back(fmt::format("STOKEN={}; Path=/; HttpOnly", account->account.stoken));
    return answer;
}

}  // namespace

std::optional<FakeAnswer> login_page_answer(FakeDrive::State& s, FakeCall& call) {
    const auto& path = call.request.path;
    if (path == "/") return start_page(s);
    if (path == "/passport/login") return log_in(s, call);
    if (path == "/disk/main") {
        auto name = call.account ? escaped(call.account->account.username) : std::string("（未登录）");
        return html(fmt::format("<h1>网盘主页</h1><p>当前账号: {}</p>", name));
    }
    return std::nullopt;
}

}  // namespace vextral::fakes
