#pragma once
// The HTTP client of the drive clients, over libcurl. Copies share one pool of
// connections, DNS answers and TLS sessions. There is no cookie engine: every
// request carries its own Cookie header and nothing an answer sets can ride
// along on a later request. Each call blocks the calling thread until the
// answer is read whole, the request fails, or the caller's token is cancelled.

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "net/http_error.h"
#include "net/http_request.h"
#include "net/http_response.h"
#include "runtime/cancellation_token.h"

namespace vextral::net {

struct HttpClientOptions {
    std::string user_agent;
    // A peer that cannot be reached, or an answer that stalls, ends as a
    // network error instead of holding a task that cannot otherwise stop.
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    std::chrono::seconds low_speed_time{90};  // below 1 byte/s for this long aborts
    // Whole-transfer limit; zero means none.
    std::chrono::milliseconds total_timeout{0};
    // An answer kept whole may be this long at most (a streamed one goes to
    // its own receiver, which sets its own bound); a longer one fails as
    // TooLarge as soon as it passes the bound.
    std::size_t max_answer_bytes = 16 * 1024 * 1024;
    // Extra CA bundle for a test server; verification itself is never switched off.
    std::string ca_file;
};

// At exit: every transfer in flight ends at once as cancelled, and every later
// one before it starts, so no stalled drive holds the exit.
void cancel_all_requests();

class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options);

    [[nodiscard]] std::expected<HttpResponse, HttpError> send(const HttpRequest& request,
                                                const runtime::CancellationToken* cancel = nullptr) const;

    const std::string& user_agent() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vextral::net
