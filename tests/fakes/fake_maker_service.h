#pragma once
// An in-process stand-in for the maker's web service, over real HTTP on
// loopback. It checks X-Timestamp, X-Nonce and X-Sign on every request that
// must be signed and refuses a bad one, keeps users, tokens, proof-of-work
// challenges, e-mailed codes and disclaimers, records every request with its
// exact bytes, and can be scripted to answer otherwise or to stall.

#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_maker_updates.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vextral::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;  // as sent, without "?"
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
    int connection_turn = 0;  // requests its connection carried before it: 0 on a fresh one

    bool has_header(const std::string& lower_name) const { return headers.count(lower_name) > 0; }
    std::string header(const std::string& lower_name) const;
};

struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
};

struct SentCode {
    std::string email;
    std::string purpose;
    std::string code;
};

class FakeMakerService {
public:
    explicit FakeMakerService(std::string signing_key);
    ~FakeMakerService();
    FakeMakerService(const FakeMakerService&) = delete;
    FakeMakerService& operator=(const FakeMakerService&) = delete;

    // Listens on 127.0.0.1 (`port` 0 picks a free one) from a thread of its own.
    void start(int port = 0);
    // Releases stalled requests and stops listening; start() may follow again on the same port.
    void stop();
    std::string url() const;
    int port() const { return port_; }

    // Scripting by path (no query): every request to it gets this answer
    // instead, until clear_scripts(). A request is still recorded first.
    void script(const std::string& path, ScriptedAnswer answer);
    // Holds every request to `path` until release_stalls(), clear_scripts() or stop().
    void stall(const std::string& path);
    void release_stalls();
    // Every request to `path` is carried out, then its connection closes
    // before any byte of the answer, as when a server drops a kept-alive
    // connection the moment a request arrives on it. A client that sends it
    // again by itself (as the HTTP library does on a reused connection) shows
    // as a second request. Until clear_scripts().
    void drop_after_acting(const std::string& path);
    void clear_scripts();
    // Blocks until `count` requests to `path` have arrived (stalled ones included).
    void wait_for_requests(const std::string& path, std::size_t count);

    // Seeding and inspection.
    std::int64_t add_user(const std::string& username, const std::string& email, const std::string& password);
    void set_pow_difficulty(std::uint32_t difficulty);
    void set_public_config(nlohmann::ordered_json data);
    // Active text of a kind (`data` of the answer); nullopt removes it.
    void set_disclaimer(const std::string& kind, std::optional<nlohmann::ordered_json> data);
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    std::vector<SentCode> sent_codes() const;
    std::set<std::int64_t> accepted_disclaimers(const std::string& username) const;
    std::optional<std::string> email_of(const std::string& username) const;
    std::size_t signature_failures() const;
    bool access_token_valid(const std::string& token) const;

    // Announcements, the update feed and crash reports (fake_maker_updates.cpp).
    void set_announcements(nlohmann::ordered_json list);
    // The release the feed offers; none answers 204.
    void set_release(std::optional<FakeRelease> release);
    // The bodies of the crash reports received, in order.
    std::vector<std::string> crash_reports() const;

private:
    struct User {
        std::int64_t id;
        std::string username, email, password;
        std::set<std::int64_t> accepted;
    };
    struct Challenge {
        std::string nonce;
        std::uint32_t difficulty;
    };

    void install_routes();
    using RouteWrapper = std::function<std::function<void(const httplib::Request&, httplib::Response&)>(
        std::function<void(const httplib::Request&, httplib::Response&)>)>;
    void install_update_routes(httplib::Server& server, const RouteWrapper& wrap);
    bool before_route(const httplib::Request& request, httplib::Response& response);
    // Signature and bearer checks; on failure the refusal is already written.
    bool check_signature(const httplib::Request& request, httplib::Response& response);
    User* bearer_user(const httplib::Request& request, httplib::Response& response);
    nlohmann::json grant_for(User& user);
    bool take_code(const std::string& email, const std::set<std::string>& purposes, const std::string& code);

    const std::string key_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, ScriptedAnswer> scripts_;
    std::set<std::string> stalled_paths_;
    std::set<std::string> dropped_paths_;
    std::uint64_t stall_epoch_ = 0;

    std::map<std::string, User> users_;  // by user name
    std::int64_t next_user_id_ = 1000;
    std::map<std::string, std::string> access_tokens_;   // token -> user name
    std::map<std::string, std::string> refresh_tokens_;  // token -> user name
    std::map<std::string, Challenge> challenges_;        // by id, removed when used
    std::uint32_t pow_difficulty_ = 8;
    std::vector<SentCode> codes_;
    std::set<std::string> seen_nonces_;
    std::size_t signature_failures_ = 0;
    nlohmann::ordered_json public_config_ = nlohmann::ordered_json::object();
    std::map<std::string, nlohmann::ordered_json> disclaimers_;
    nlohmann::ordered_json announcements_ = nlohmann::ordered_json::array();
    std::optional<FakeRelease> release_;
    std::string release_signature_;
    std::vector<std::string> crash_reports_;
};

}  // namespace vextral::testing
