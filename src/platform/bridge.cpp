#include "platform/bridge.h"

#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include <fmt/format.h>
#include <httplib.h>

#include "platform/access_guard.h"
#include "platform/logging.h"
#include "platform/random_token.h"
#include "platform/sse.h"
#include "platform/ui_assets.h"

namespace vextral::platform {
namespace {
constexpr std::string_view kTarget = "vextral::platform::bridge";
constexpr std::string_view kJson = "application/json";

std::string json_text(std::string_view text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void answer_json(httplib::Response& res, int status, std::string body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(body), kJson.data());
}

RequestFacts facts_of(const httplib::Request& req) {
    RequestFacts facts{req.method, req.path, {}, {}, {}, {}};
    if (req.has_header("Host")) facts.host = req.get_header_value("Host");
    if (req.has_header("Origin")) facts.origin = req.get_header_value("Origin");
    if (req.has_header("Content-Type")) facts.content_type = req.get_header_value("Content-Type");
    auto [first, last] = req.headers.equal_range("Cookie");
    for (auto it = first; it != last; ++it) facts.cookie_headers.push_back(it->second);
    return facts;
}

// Shown at / while no interface is embedded in this build.
constexpr std::string_view kPlainPage =
    "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>Vextral</title></head>"
    "<body><h1>Vextral 正在运行</h1><p>此版本未内置界面。</p></body></html>";
}  // namespace

struct Bridge::Impl {
    BridgeOptions options;
    CommandInvoker commands;
    std::shared_ptr<const PluginRouter> plugins;
    std::shared_ptr<EventHub> events;
    std::string token = random_hex_token(32);
    std::uint16_t port = 0;
    std::unique_ptr<AccessGuard> guard;
    httplib::Server server;
    std::thread listener;
    std::mutex streams_mutex;
    std::vector<std::weak_ptr<EventSubscription>> streams;
    bool stopped = false;

    void routes();
    httplib::Server::HandlerResponse check_access(const httplib::Request& req, httplib::Response& res);
    void serve_page(const httplib::Request& req, httplib::Response& res);
    void serve_command(const httplib::Request& req, httplib::Response& res);
    void serve_events(httplib::Response& res);
    void close_streams();
};

httplib::Server::HandlerResponse Bridge::Impl::check_access(const httplib::Request& req, httplib::Response& res) {
    auto refusal = guard->check(facts_of(req));
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    // Only the method, the path and the reason: bodies, query strings and
    // header values may carry drive cookies or the token.
    logging::warn(kTarget, "拒绝请求 {} {}: {}", printable(req.method), printable(req.path), refusal->reason);
    answer_json(res, refusal->status, json_text("拒绝访问"));
    return httplib::Server::HandlerResponse::Handled;
}

void Bridge::Impl::serve_page(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/" && req.has_param("token")) {
        if (!guard->token_matches(req.get_param_value("token"))) {
            logging::warn(kTarget, "拒绝请求 GET /: 访问令牌无效");
            res.status = 403;
            res.set_content("访问令牌无效", "text/plain; charset=utf-8");
            return;
        }
        // The token leaves the address bar at once; from now on the cookie
        // carries it, out of reach of page scripts and of other sites.
        res.status = 303;
        res.set_header("Location", "/");
        res.set_header("Set-Cookie", guard->session_cookie());
        res.set_header("Cache-Control", "no-store");
        res.set_header("Referrer-Policy", "no-referrer");
        return;
    }
    const auto* asset = find_ui_asset(req.path == "/" ? "/index.html" : std::string_view(req.path));
    if (!asset && req.path == "/") {
        res.set_content(kPlainPage.data(), kPlainPage.size(), "text/html; charset=utf-8");
        return;
    }
    if (!asset) {
        res.status = 404;
        res.set_content("Not Found", "text/plain; charset=utf-8");
        return;
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(asset->body.data(), asset->body.size(), std::string(asset->content_type).c_str());
}

void Bridge::Impl::serve_command(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    // A body that is no JSON is handed on as a bytes payload, which every
    // command refuses with its own text.
    auto payload = nlohmann::json::parse(req.body, nullptr, false);
    const bool is_bytes = payload.is_discarded();
    if (is_bytes) payload = nullptr;

    if (is_plugin_command(name)) {
        auto result = plugins->invoke(name, payload, is_bytes);
        if (!result) return answer_json(res, 404, json_text(fmt::format("Command {} not found", name)));
        if (!*result) return answer_json(res, 400, json_text(result->error()));
        return answer_json(res, 200, result->value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }

    struct Answer {
        bool ok;
        std::string json;
    };
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    auto reply = [promise](bool ok, std::string json) {
        try {
            promise->set_value({ok, std::move(json)});
        } catch (const std::future_error&) {
            // A second reply has nobody to go to.
        }
    };
    if (!commands(name, std::move(payload), is_bytes, reply)) {
        return answer_json(res, 404, json_text(fmt::format("Command {} not found", name)));
    }
    promise.reset();  // the registry holds the only promise now; if it drops the call, get() says so
    try {
        auto answer = future.get();
        answer_json(res, answer.ok ? 200 : 400, std::move(answer.json));
    } catch (const std::future_error&) {
        answer_json(res, 503, json_text(fmt::format("命令 {} 未能完成: 程序正在退出", name)));
    }
}

void Bridge::Impl::serve_events(httplib::Response& res) {
    auto subscription = events->subscribe();
    {
        std::lock_guard lock(streams_mutex);
        std::erase_if(streams, [](const auto& weak) { return weak.expired(); });
        streams.push_back(subscription);
    }
    res.set_header("Cache-Control", "no-store");
    const auto keep_alive = options.keep_alive_interval;
    const auto poll = std::min(keep_alive, std::chrono::milliseconds(1000));
    res.set_chunked_content_provider(
        "text/event-stream",
        [subscription, keep_alive, poll, last_write = std::chrono::steady_clock::now()](
            std::size_t, httplib::DataSink& sink) mutable {
            if (subscription->closed()) return false;
            std::string chunk;
            if (auto event = subscription->next(poll)) {
                chunk = sse_event(*event);
            } else if (std::chrono::steady_clock::now() - last_write >= keep_alive) {
                // Also how a closed page is noticed: the write fails.
                chunk = sse_keep_alive();
            } else {
                return true;
            }
            last_write = std::chrono::steady_clock::now();
            return sink.write(chunk.data(), chunk.size());
        },
        [subscription](bool) { subscription->close(); });
}

void Bridge::Impl::close_streams() {
    std::lock_guard lock(streams_mutex);
    for (auto& weak : streams) {
        if (auto subscription = weak.lock()) subscription->close();
    }
    streams.clear();
}

void Bridge::Impl::routes() {
    server.set_pre_routing_handler([this](const auto& req, auto& res) { return check_access(req, res); });
    server.Post(R"(/ipc/(.+))", [this](const auto& req, auto& res) { serve_command(req, res); });
    server.Get("/events", [this](const auto&, auto& res) { serve_events(res); });
    server.Get(".*", [this](const auto& req, auto& res) { serve_page(req, res); });
    server.set_exception_handler([](const auto&, auto& res, std::exception_ptr) {
        answer_json(res, 500, json_text("内部错误"));
    });
}

Bridge::Bridge(BridgeOptions options, CommandInvoker commands, std::shared_ptr<const PluginRouter> plugins,
               std::shared_ptr<EventHub> events)
    : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    impl_->commands = std::move(commands);
    impl_->plugins = std::move(plugins);
    impl_->events = std::move(events);
}

Bridge::~Bridge() { stop(); }

std::expected<void, std::string> Bridge::start() {
    auto& s = impl_->server;
    // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which
    // would let a second program share our port and receive half the requests.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.new_task_queue = [threads = impl_->options.threads] { return new httplib::ThreadPool(threads); };
    // Idle connections give their thread back soon, and a stop does not wait long for them.
    s.set_keep_alive_timeout(2);
    s.set_keep_alive_max_count(1000);
    s.set_payload_max_length(64 * 1024 * 1024);
    impl_->routes();

    errno = 0;
    if (impl_->options.port == 0) {
        int port = s.bind_to_any_port("127.0.0.1");
        if (port <= 0) return std::unexpected(fmt::format("无法监听 127.0.0.1: {}", std::strerror(errno)));
        impl_->port = static_cast<std::uint16_t>(port);
    } else if (s.bind_to_port("127.0.0.1", impl_->options.port)) {
        impl_->port = impl_->options.port;
    } else if (errno == EADDRINUSE) {
        return std::unexpected(fmt::format("端口 {} 已被占用 (可用环境变量 VEXTRAL_PORT 指定其他端口)",
                                           impl_->options.port));
    } else {
        return std::unexpected(fmt::format("无法监听 127.0.0.1:{}: {}", impl_->options.port, std::strerror(errno)));
    }
    impl_->guard = std::make_unique<AccessGuard>(impl_->port, impl_->token);
    impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
    // stop() only reaches a server that runs; until then it would be lost.
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    logging::info(kTarget, "界面桥已在 127.0.0.1:{} 上监听", impl_->port);
    return {};
}

void Bridge::stop() {
    if (impl_->stopped) return;
    impl_->stopped = true;
    impl_->server.stop();
    impl_->close_streams();
    if (impl_->listener.joinable()) impl_->listener.join();
}

std::uint16_t Bridge::port() const { return impl_->port; }

std::string Bridge::start_address() const {
    return fmt::format("http://127.0.0.1:{}/?token={}", impl_->port, impl_->token);
}

}  // namespace vextral::platform
