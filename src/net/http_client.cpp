#include "net/http_client.h"

#include <array>
#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

#include <curl/curl.h>

#include "net/charset.h"
#include "net/header_value.h"
#include "net/transport_error.h"

namespace vextral::net {
namespace {

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Collects what the header callback sees. Each status line starts over, so only
// the final answer after redirects counts.
struct Exchange {
    std::string raw_body;
    std::vector<std::string> set_cookie_values;
    const runtime::CancellationToken* cancel = nullptr;
    // A streamed body goes to the request's own callbacks.
    const HttpRequest* streamed = nullptr;
    CURL* easy = nullptr;
    bool head_seen = false;
    const HttpRequest* request = nullptr;
    bool redirect_refused = false;
    std::size_t max_body = 0;
    bool too_large = false;
};

// A false answer of the receiver ends the transfer (curl sees a short write).
bool stream_piece(Exchange& exchange, std::string_view piece) {
    if (!exchange.head_seen) {
        exchange.head_seen = true;
        long status = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        std::optional<std::uint64_t> declared;
        if (length >= 0) declared = static_cast<std::uint64_t>(length);
        if (!exchange.streamed->on_head(static_cast<int>(status), declared)) return false;
    }
    return exchange.streamed->on_body(piece);
}

// Cancelled once, at exit; every transfer watches it besides its own token.
const runtime::CancellationToken& exit_token() {
    static const auto* token = new runtime::CancellationToken;  // never destroyed: transfers may outlive exit
    return *token;
}

bool stop_asked(const runtime::CancellationToken* cancel) {
    return (cancel && cancel->is_cancelled()) || exit_token().is_cancelled();
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

std::string_view header_value(std::string_view line, std::size_t name_length) {
    auto value = line.substr(name_length);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    return value;
}

// The redirect's target made absolute against the address now being read.
std::string redirect_target(CURL* easy, std::string_view location) {
    const char* current = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
    CURLU* url = curl_url();
    std::string target;
    char* joined = nullptr;
    if (current && curl_url_set(url, CURLUPART_URL, current, 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, std::string(location).c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &joined, 0) == CURLUE_OK) {
        target = joined;
    }
    curl_free(joined);
    curl_url_cleanup(url);
    return target;
}

// False (ends the transfer) for a redirect the request does not allow.
bool redirect_allowed(Exchange& exchange, std::string_view location) {
    const auto& allow = exchange.request->allow_redirect;
    if (!allow) return true;
    long status = 0;  // of the answer whose head is being read
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 300 || status > 399) return true;
    if (allow(redirect_target(exchange.easy, location))) return true;
    exchange.redirect_refused = true;
    return false;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange.set_cookie_values.clear();
    } else if (starts_with_nocase(line, "set-cookie:")) {
        exchange.set_cookie_values.emplace_back(header_value(line, 11));
    } else if (starts_with_nocase(line, "location:")) {
        if (!redirect_allowed(exchange, header_value(line, 9))) return 0;
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    if (exchange.streamed) return stream_piece(exchange, {data, size * count}) ? size * count : 0;
    if (size * count > exchange.max_body - exchange.raw_body.size()) {
        exchange.too_large = true;
        return 0;
    }
    exchange.raw_body.append(data, size * count);
    return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return stop_asked(static_cast<Exchange*>(user)->cancel) ? 1 : 0;
}

// Whether the head and the whole body reached the socket. curl counts the head
// (with a small body sent along) in the request size and every body byte
// in the upload size; a request cut off before its last byte could not have
// been acted on.
bool whole_request_sent(CURL* easy, const HttpRequest& request) {
    long head = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &head);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    auto body = static_cast<curl_off_t>(request.body ? request.body->size() : 0);
    return head > 0 && uploaded >= body;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

}  // namespace

// The multi handles of transfers that have ended, each with the connections it
// keeps alive. libcurl's connection cache may not be shared by threads that
// transfer at the same time (shared, it corrupts its heap under concurrent
// requests), so each transfer borrows a handle that no other thread uses
// meanwhile, and gives it back. The handle given back last is lent first, so
// sequential requests keep reusing one connection.
class IdleHandles {
public:
    IdleHandles() = default;
    IdleHandles(const IdleHandles&) = delete;
    IdleHandles& operator=(const IdleHandles&) = delete;
    ~IdleHandles() {
        for (CURLM* multi : idle_) curl_multi_cleanup(multi);
    }

    std::unique_ptr<CURLM, MultiDeleter> borrow() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                CURLM* multi = idle_.back();
                idle_.pop_back();
                return std::unique_ptr<CURLM, MultiDeleter>(multi);
            }
        }
        return std::unique_ptr<CURLM, MultiDeleter>(curl_multi_init());
    }

    // Past the bound, a handle is closed with its connections: each idle one
    // holds descriptors (its wake-up pair and its connections).
    void give_back(std::unique_ptr<CURLM, MultiDeleter> multi) {
        std::lock_guard lock(mutex_);
        if (idle_.size() < kMostIdle) idle_.push_back(multi.release());
    }

private:
    static constexpr std::size_t kMostIdle = 16;
    std::mutex mutex_;
    std::vector<CURLM*> idle_;
};

struct HttpClient::Shared {
    HttpClientOptions options;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    // Declared after the locks and cleaned before the share: a connection
    // closed with its handle may still reach the shared DNS and TLS data.
    std::optional<IdleHandles> handles{std::in_place};

    explicit Shared(HttpClientOptions o) : options(std::move(o)) {}
    ~Shared() {
        handles.reset();
        if (share_) curl_share_cleanup(share_);
    }

    // libcurl and OpenSSL start with the first request rather than with the
    // client, so a program that sends nothing never touches their pages.
    CURLSH* share() {
        std::call_once(started_, [this] {
            init_curl_once();
            share_ = curl_share_init();
            curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Shared::lock);
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        });
        return share_;
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); }

private:
    std::once_flag started_;
    CURLSH* share_ = nullptr;
};

void cancel_all_requests() { exit_token().cancel(); }

HttpClient::HttpClient(HttpClientOptions options) : shared_(std::make_shared<Shared>(std::move(options))) {}

const std::string& HttpClient::user_agent() const { return shared_->options.user_agent; }

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request,
                                                        const runtime::CancellationToken* cancel) const {
    const auto& options = shared_->options;
    const auto& agent = request.user_agent ? *request.user_agent : options.user_agent;
    if (!is_valid_header_value(agent)) return std::unexpected(invalid_header_error());
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        if (!is_valid_header_value(name) || !is_valid_header_value(value) || name.find(':') != std::string::npos) {
            return std::unexpected(invalid_header_error());
        }
        // "Name;" is curl's way of sending a header with an empty value.
        auto line = value.empty() ? name + ";" : name + ": " + value;
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    // A large form body would otherwise wait for "100 Continue".
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    if (stop_asked(cancel)) return std::unexpected(cancelled_error());

    Exchange exchange;
    exchange.cancel = cancel;
    exchange.max_body = options.max_answer_bytes;
    CURLSH* share = shared_->share();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    CURL* e = easy.get();
    exchange.easy = e;
    exchange.request = &request;
    if (request.on_head && request.on_body) exchange.streamed = &request;
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // HTTP/1.1 only: a multiplexed connection in the shared pool could be
    // driven by two threads at once.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // A write on a connection of its own is never resent by libcurl (see HttpRequest::writes).
    if (request.writes) {
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_time.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    // A declared length over the bound is refused before the body comes.
    if (!exchange.streamed) {
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_answer_bytes));
    }
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &exchange);
    if (request.method == HttpMethod::Post || request.method == HttpMethod::Put) {
        // curl reads the body during the transfer: it must stay the request's own.
        static const std::string empty;
        const std::string& body = request.body ? *request.body : empty;
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
        if (request.method == HttpMethod::Put) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
    }

    // A multi handle of our own lets a cancel wake the wait at once instead of
    // at the next progress tick.
    auto multi = shared_->handles->borrow();
    curl_multi_add_handle(multi.get(), e);
    // Removing a cancel callback waits for one that runs, so the handle
    // outlives every wake-up.
    auto wake_up = [handle = multi.get()] { curl_multi_wakeup(handle); };
    std::optional<runtime::CancelCallbackGuard> wake;
    if (cancel) wake.emplace(*cancel, wake_up);
    std::optional<runtime::CancelCallbackGuard> wake_at_exit(std::in_place, exit_token(), wake_up);
    CURLcode result = CURLE_OK;
    bool cancelled = false;
    while (true) {
        int running = 0;
        auto mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        int queued = 0;
        bool done = false;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) break;
        if (stop_asked(cancel)) {
            cancelled = true;
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    wake.reset();
    wake_at_exit.reset();
    curl_multi_remove_handle(multi.get(), e);
    shared_->handles->give_back(std::move(multi));
    if (exchange.too_large || result == CURLE_FILESIZE_EXCEEDED) return std::unexpected(too_large_error());
    bool refused_by_receiver = (exchange.streamed && result == CURLE_WRITE_ERROR) || exchange.redirect_refused;
    if (cancelled || result == CURLE_ABORTED_BY_CALLBACK || refused_by_receiver) {
        return std::unexpected(cancelled_error());
    }
    if (result != CURLE_OK) {
        auto error = transport_error(result);
        error.request_sent = whole_request_sent(e, request);
        error.write = request.writes;
        return std::unexpected(std::move(error));
    }

    HttpResponse response;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    char* content_type = nullptr;
    curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &content_type);
    if (content_type) response.content_type = content_type;
    auto now = std::time(nullptr);
    for (const auto& value : exchange.set_cookie_values) {
        if (auto cookie = parse_set_cookie(value, now)) response.cookies.push_back(std::move(*cookie));
    }
    response.body = decode_body(exchange.raw_body, response.content_type);
    return response;
}

}  // namespace vextral::net
