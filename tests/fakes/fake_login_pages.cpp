/*
 * Serves a few fixed pages from a loopback HTTP server on its own thread, for as long as the
 * object lives. The start page sends the browser to the login route by script, and that route sets
 * both cookies and redirects to the main page. The constructor returns once the server is
 * accepting, so origin() can be used at once.
 */
#include "fakes/fake_login_pages.h"

#include <httplib.h>

#include <chrono>

namespace vextral::testing {
namespace {
constexpr const char* kStartPage = R"(<!doctype html><meta charset="utf-8"><title>登录</title>
<h1>网盘登录（测试页）</h1><script>setTimeout(() => { location.href = '/passport/login'; }, 200);</script>)";

constexpr const char* kMainPage = R"(<!doctype html><meta charset="utf-8"><title>网盘</title>
<h1>网盘主页</h1><script>document.cookie = 'PANWEB=1; path=/';</script>)";

constexpr const char* kAppPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>Vextral</title>
<style>
  body { margin: 0; font-family: sans-serif; background: #f5f7fa; }
  .bar { height: 40px; display: flex; align-items: center; padding: 0 16px; background: #1677ff; color: #fff; }
  .bar span { flex: 1; }
  .bar button { margin-left: 8px; }
  main { padding: 24px; font-size: 20px; }
</style></head><body>
<div class="bar" data-window-drag><span>Vextral · 多账号网盘工具</span>
  <button>—</button><button>□</button><button>×</button></div>
<main><p>主窗口测试页：账号管理、文件管理、批量操作、自动同步。</p></main>
</body></html>)";
}  // namespace

FakeLoginPages::FakeLoginPages() : server_(std::make_unique<httplib::Server>()) {
    server_->Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kStartPage, "text/html; charset=utf-8");
    });
    server_->Get("/passport/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", std::string("BDUSS=") + kBduss + "; Path=/; HttpOnly");
        // The response headers are a multimap, so this adds a second Set-Cookie line beside the
        // first; one line cannot carry both cookies.
        res.headers.emplace("Set-Cookie", std::string("STOKEN=") + kStoken + "; Path=/; HttpOnly");
        res.set_redirect("/disk/main");
    });
    server_->Get("/disk/main", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kMainPage, "text/html; charset=utf-8");
    });
    server_->Get("/app", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kAppPage, "text/html; charset=utf-8");
    });
    // Binding comes before the thread starts, so port_ is already set when the listening loop and
    // origin() need it.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the loop runs would be lost, and the loop would never end.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeLoginPages::~FakeLoginPages() {
    server_->stop();
    // The thread uses server_, and destroying a joinable std::thread ends the process, so it is
    // joined before the members go.
    if (thread_.joinable()) thread_.join();
}

std::string FakeLoginPages::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace vextral::testing
