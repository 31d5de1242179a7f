#include "platform/bridge.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/access_guard.h"
#include "platform/http/request_head.h"
#include "platform/key_handover.h"
#include "platform/logging.h"
#include "platform/random_token.h"
#include "platform/refusal_log.h"
#include "platform/sse.h"
#include "platform/start_tokens.h"
#include "platform/ui_asset_response.h"
#include "platform/ui_assets.h"

namespace vextral::platform {
namespace {
constexpr std::string_view kTarget = "vextral::platform::bridge";
// An event stream hands over at most this much per pull, so one busy task
// cannot hold the loop.
constexpr std::size_t kStreamPullBytes = 256 * 1024;

std::string json_text(std::string_view text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

http::Response answer_json(int status, std::string body) {
    http::Response response;
    response.status = status;
    response.set_header("Content-Type", "application/json");
    response.set_header("Cache-Control", "no-store");
    response.body = std::move(body);
    return response;
}

http::Response plain(int status, std::string_view text) {
    http::Response response;
    response.status = status;
    response.set_header("Content-Type", "text/plain; charset=utf-8");
    response.body = std::string(text);
    return response;
}

RequestFacts facts_of(const http::Request& request) {
    RequestFacts facts{.method = request.method, .path = request.path};
    // With two Host headers the first decides, as it does for the browser.
    if (const auto* host = request.header("Host")) facts.host = *host;
    if (const auto* origin = request.header("Origin")) facts.origin = *origin;
    if (const auto* type = request.header("Content-Type")) facts.content_type = *type;
    if (const auto* site = request.header("Sec-Fetch-Site")) facts.fetch_site = *site;
    if (const auto* key = request.header(AccessGuard::kPageKeyHeader)) facts.page_key = *key;
    for (auto cookie : request.headers_named("Cookie")) facts.cookie_headers.emplace_back(cookie);
    // A framing the server refuses counts as a body too.
    const auto length = http::body_length(request);
    facts.offers_body = !length || *length > 0;
    return facts;
}

// Answers one call once. A call the invoker dropped unanswered (its pool is
// shutting down) still ends, with an error, instead of holding the page.
class CallAnswer {
public:
    CallAnswer(http::Responder responder, std::string name) : responder_(std::move(responder)), name_(std::move(name)) {}
    ~CallAnswer() {
        respond(answer_json(503, json_text(fmt::format("命令 {} 未能完成: 程序正在退出", name_))));
    }

    void respond(http::Response response) {
        if (!answered_.exchange(true)) responder_.respond(std::move(response));
    }

private:
    http::Responder responder_;
    std::string name_;
    std::atomic<bool> answered_{false};
};

// The hub's events of one page as server-sent events, with a comment line
// when nothing was sent for a while (also how a closed page is noticed).
class EventStreamSource final : public http::StreamSource {
public:
    EventStreamSource(std::shared_ptr<EventSubscription> subscription, std::chrono::milliseconds keep_alive,
                      runtime::Clock::TimePoint now)
        : subscription_(std::move(subscription)), keep_alive_(keep_alive), last_write_(now) {}

    bool pull(std::string& out, runtime::Clock::TimePoint now) override {
        while (out.size() < kStreamPullBytes) {
            auto event = subscription_->try_next();
            if (!event) break;
            out += sse_event(*event);
        }
        if (out.empty() && now - last_write_ >= keep_alive_) out = sse_keep_alive();
        if (!out.empty()) last_write_ = now;
        return !subscription_->closed() || out.size() >= kStreamPullBytes;
    }
    void on_ready(std::function<void()> wake) override { subscription_->set_notifier(std::move(wake)); }
    void close() override { subscription_->close(); }

private:
    std::shared_ptr<EventSubscription> subscription_;
    std::chrono::milliseconds keep_alive_;
    runtime::Clock::TimePoint last_write_;
};

// Shown at / while no interface is embedded in this build.
constexpr std::string_view kPlainPage =
    "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>Vextral</title></head>"
    "<body><h1>Vextral 正在运行</h1><p>此版本未内置界面。</p></body></html>";
// Shown for a start address opened a second time by a browser without the session.
constexpr std::string_view kUsedAddressPage =
    "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>Vextral</title></head>"
    "<body><h1>此地址已使用过</h1><p>每个启动地址只能打开一次。请打开 Vextral 新输出的地址：再次运行 Vextral "
    "会输出一个新地址，重新启动 Vextral 也会。</p></body></html>";

http::Response html(int status, std::string_view page) {
    auto response = plain(status, page);
    response.headers[0].value = "text/html; charset=utf-8";
    set_page_policy(response);
    return response;
}
}  // namespace

struct Bridge::Impl {
    BridgeOptions options;
    CommandInvoker commands;
    std::shared_ptr<EventHub> events;
    // Shared with whoever hands out addresses, which may outlive the bridge.
    std::shared_ptr<StartTokens> tokens = std::make_shared<StartTokens>();
    // The cookie's own value: no token gives it away, nor it a token.
    std::string session = random_hex_token(32);
    // The page's key, fetched once per swap and kept by the page alone.
    std::string page_key = random_hex_token(32);
    KeyHandover handover{page_key};
    std::uint16_t port = 0;
    std::unique_ptr<AccessGuard> guard;
    std::unique_ptr<RefusalLog> refusals;
    std::unique_ptr<http::Server> server;
    std::mutex streams_mutex;
    std::deque<std::weak_ptr<EventSubscription>> streams;  // oldest first
    bool streams_closed = false;
    bool stopped = false;

    std::optional<http::Response> check(const http::Request& request);
    void handle(http::Request request, const http::Responder& responder);
    http::Response page(const http::Request& request);
    const UiAsset* front_document(const http::Request& request) const;
    http::Response open_session(const http::Request& request, std::string_view token);
    http::Response hand_over_key(const http::Request& request);
    void call(const std::string& name, std::string body, const http::Responder& responder);
    void open_stream(const http::Responder& responder);
    void close_streams();
};

std::optional<http::Response> Bridge::Impl::check(const http::Request& request) {
    auto refusal = guard->check(facts_of(request));
    if (!refusal) return std::nullopt;
    refusals->note(request.method, request.path, refusal->reason);
    return answer_json(refusal->status, json_text("拒绝访问"));
}

void Bridge::Impl::handle(http::Request request, const http::Responder& responder) {
    if (request.path.starts_with("/ipc/")) return call(request.path.substr(5), std::move(request.body), responder);
    if (request.path == "/events") return open_stream(responder);
    if (request.path == AccessGuard::kPageKeyPath) return responder.respond(hand_over_key(request));
    if (request.method != "GET" && request.method != "HEAD") return responder.respond(plain(404, "Not Found"));
    responder.respond(page(request));
}

http::Response Bridge::Impl::page(const http::Request& request) {
    if (request.path == "/") {
        if (auto offered = request.query_param("token")) return open_session(request, *offered);
    }
    const auto* asset = request.path == "/" ? front_document(request) : options.ui_assets(request.path);
    if (asset) return ui_asset_response(*asset, request);
    if (request.path == "/") return html(200, kPlainPage);
    return plain(404, "Not Found");
}

// The page of the session opens on the sign-in page's own document while
// nobody is signed in, so its form takes keys from the first paint. Anyone
// else gets the interface's document: whether the user is signed in is
// nobody else's business.
const UiAsset* Bridge::Impl::front_document(const http::Request& request) const {
    const bool page_of_session = guard->has_session(facts_of(request).cookie_headers);
    if (page_of_session && options.signed_in && !options.signed_in()) {
        if (const auto* signin = options.ui_assets("/signin.html")) return signin;
    }
    return options.ui_assets("/index.html");
}

http::Response Bridge::Impl::open_session(const http::Request& request, std::string_view token) {
    const auto redeemed = tokens->redeem(token);
    // The browser that holds the session may load its address again (a
    // reload of the desktop window's first page); nobody else may.
    const bool has_session = guard->has_session(facts_of(request).cookie_headers);
    if (redeemed != StartTokens::Redeemed::Opened && !has_session) {
        if (redeemed == StartTokens::Redeemed::AlreadyUsed) {
            refusals->note("GET", "/", "启动地址已使用过");
            return html(403, kUsedAddressPage);
        }
        refusals->note("GET", "/", "访问令牌无效");
        return plain(403, "访问令牌无效");
    }
    // The token leaves the address bar at once; from now on the cookie,
    // out of reach of page scripts and of other sites, with the page key,
    // out of reach of other ports, opens the session. The page fetches the
    // key with the code of this swap; a reload by the browser that holds
    // the session gets no code again: its page keeps the key it has.
    http::Response swap;
    swap.status = 303;
    if (redeemed == StartTokens::Redeemed::Opened) {
        swap.set_header("Location", KeyHandover::location(handover.offer()));
        swap.set_header("Set-Cookie", guard->session_cookie());
    } else {
        swap.set_header("Location", "/");
    }
    swap.set_header("Cache-Control", "no-store");
    swap.set_header("Referrer-Policy", "no-referrer");
    return swap;
}

// Once per swap, for the code it sent the page with: a spent or unknown code
// fetches nothing, whoever holds the cookie.
http::Response Bridge::Impl::hand_over_key(const http::Request& request) {
    const auto code = request.query_param("code");
    const auto key = code ? handover.take(*code) : std::nullopt;
    if (!key) {
        refusals->note(request.method, request.path, "交接码无效或已用过");
        return answer_json(403, json_text("交接码无效或已用过"));
    }
    return answer_json(200, json_text(*key));
}

void Bridge::Impl::call(const std::string& name, std::string body, const http::Responder& responder) {
    auto answer = std::make_shared<CallAnswer>(responder, name);
    CommandReply reply = [answer](bool ok, std::string json) { answer->respond(answer_json(ok ? 200 : 400, std::move(json))); };
    if (!commands(name, std::move(body), std::move(reply))) {
        answer->respond(answer_json(404, json_text(fmt::format("Command {} not found", name))));
    }
}

void Bridge::Impl::open_stream(const http::Responder& responder) {
    auto subscription = events->subscribe();
    std::shared_ptr<EventSubscription> oldest;
    {
        std::lock_guard lock(streams_mutex);
        std::erase_if(streams, [](const auto& weak) {
            auto stream = weak.lock();
            return !stream || stream->closed();
        });
        if (streams_closed) {
            subscription->close();
        } else {
            // Every page of the one session shares the cap; the oldest stream
            // is the one most likely left behind by a page that went away.
            if (streams.size() >= options.streams_per_session) {
                oldest = streams.front().lock();
                streams.pop_front();
            }
            streams.push_back(subscription);
        }
    }
    if (oldest) oldest->close();
    responder.stream("text/event-stream", std::make_shared<EventStreamSource>(
                                              subscription, options.keep_alive_interval, options.server.clock->now()));
}

void Bridge::Impl::close_streams() {
    std::deque<std::weak_ptr<EventSubscription>> open;
    {
        std::lock_guard lock(streams_mutex);
        streams_closed = true;
        open.swap(streams);
    }
    for (auto& weak : open) {
        if (auto subscription = weak.lock()) subscription->close();
    }
}

Bridge::Bridge(BridgeOptions options, CommandInvoker commands, std::shared_ptr<EventHub> events)
    : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->commands = std::move(commands);
    impl_->events = std::move(events);
    impl_->refusals = std::make_unique<RefusalLog>(impl_->options.server.clock);
}

Bridge::~Bridge() { stop(std::chrono::milliseconds(0)); }

std::expected<void, std::string> Bridge::start() {
    auto& impl = *impl_;
    http::ServerHandlers handlers{
        .check = [&impl](const http::Request& request) { return impl.check(request); },
        .handle = [&impl](http::Request request, http::Responder responder) { impl.handle(std::move(request), responder); },
    };
    impl.server = std::make_unique<http::Server>(impl.options.server, std::move(handlers));
    auto bound = impl.server->bind(impl.options.port);
    if (!bound) {
        impl.server.reset();
        const int error = bound.error();
        if (impl.options.port != 0 && error == EADDRINUSE) {
            return std::unexpected(
                fmt::format("端口 {} 已被占用 (可用环境变量 VEXTRAL_PORT 指定其他端口)", impl.options.port));
        }
        if (impl.options.port == 0) return std::unexpected(fmt::format("无法监听 127.0.0.1: {}", std::strerror(error)));
        return std::unexpected(fmt::format("无法监听 127.0.0.1:{}: {}", impl.options.port, std::strerror(error)));
    }
    impl.port = *bound;
    // The guard knows the port only once it is bound, and must before the first request.
    impl.guard = std::make_unique<AccessGuard>(impl.port, impl.session, impl.page_key);
    impl.server->start();
    logging::info(kTarget, "界面桥已在 127.0.0.1:{} 上监听", impl.port);
    return {};
}

void Bridge::close_streams() { impl_->close_streams(); }

void Bridge::stop(std::chrono::milliseconds grace) {
    if (impl_->stopped) return;
    impl_->stopped = true;
    impl_->close_streams();
    if (impl_->server) impl_->server->stop(grace);
    impl_->refusals->flush();
}

std::uint16_t Bridge::port() const { return impl_->port; }

std::function<std::string()> Bridge::address_maker() const {
    return [tokens = impl_->tokens, port = impl_->port] {
        return fmt::format("http://127.0.0.1:{}/?token={}", port, tokens->issue());
    };
}

std::string Bridge::start_address() const { return address_maker()(); }

std::size_t Bridge::connection_count() const { return impl_->server ? impl_->server->connection_count() : 0; }

}  // namespace vextral::platform
