/*
 * Runs a loopback HTTP server whose handlers act on users, tokens, codes and challenges held in
 * memory. A request first passes before_route, which records it, may hold it and may answer it
 * from a script; otherwise the route's own handler runs, and afterwards the connection may be
 * dropped. Handlers and the calls made by tests run on different threads and share this state
 * under mutex_. That mutex is not recursive: check_signature, bearer_user, grant_for and take_code
 * expect the caller to hold it, while before_route takes it itself.
 */
#include "fakes/fake_maker_service.h"

#include <chrono>
#include <regex>

#include <fmt/format.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "fakes/recording_server.h"
#include "platform/secure_random.h"

namespace vextral::testing {
namespace {
using Json = nlohmann::json;

std::string hex(const unsigned char* data, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) out += fmt::format("{:02x}", data[i]);
    return out;
}

// The result has two characters per byte, so random_hex(8) is 16 characters long.
std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    platform::fill_random(raw);
    return hex(raw.data(), raw.size());
}

std::string md5_of(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
    return hex(digest, size);
}

std::string hmac_of(const std::string& key, const std::string& text) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), mac, &size);
    return hex(mac, size);
}

// Tells whether the SHA-256 of the text starts with at least `difficulty` zero bits. Each hex
// digit holds four bits, so whole digits are checked first and the remaining one to three bits on
// the next digit. For difficulty 10, two digits must be 0 and the third must be below 1 << 2 = 4,
// so "003f..." passes and "004f..." does not.
bool pow_passes(const std::string& text, std::uint32_t difficulty) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    auto digits = hex(digest, size);
    // The service's own rule, written on the hex text.
    std::size_t zeros = difficulty / 4;
    // An all-zero digest gives npos here, which is larger than any count of zeros and so passes.
    if (digits.find_first_not_of('0') < zeros) return false;
    unsigned rest = difficulty % 4;
    if (rest == 0) return true;
    unsigned next = static_cast<unsigned>(std::stoi(digits.substr(zeros, 1), nullptr, 16));
    return next < (1u << (4 - rest));
}

// The service's own check, looser than the program's: one "@" with something
// on both sides and no blank. An empty address passes (a password change may
// name none; the account's own is used).
bool looks_like_an_address(const std::string& email) {
    if (email.empty()) return true;
    const auto at = email.find('@');
    // For "a@b" the sign is at 1 and 2 < 3 holds; "a@" fails because nothing follows, and "@b"
    // because the sign is at 0.
    return at != 0 && at != std::string::npos && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos &&
           email.find_first_of(" \t") == std::string::npos;
}

// Writes the service's usual envelope. Null data leaves the "data" member out altogether, so a
// route that must send an explicit null builds its body by hand. It returns void, which lets
// handlers write "return reply(...)" to refuse and leave in one step.
void reply(httplib::Response& response, int status, int code, const std::string& message, Json data = nullptr) {
    Json body = {{"code", code}, {"message", message}};
    if (!data.is_null()) body["data"] = std::move(data);
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

std::optional<Json> json_body(const httplib::Request& request) {
    // With exceptions switched off, bad JSON comes back as a discarded value. Valid JSON that is
    // not an object, such as an array, is turned down the same way, so callers may look up members
    // freely.
    auto json = Json::parse(request.body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// An absent member and one of another type both read as an empty string, so handlers need no type
// checks of their own. A lookup in a value that is not an object finds nothing and gives the same
// result.
std::string text_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

std::string RecordedRequest::header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
}

FakeMakerService::FakeMakerService(std::string signing_key) : key_(std::move(signing_key)) {}

FakeMakerService::~FakeMakerService() { stop(); }

// Creates a new server each time, as stop() destroys the old one. Users, tokens, scripts and
// recorded requests belong to this object and so survive a restart. Port 0 picks a free port; a
// fixed port that cannot be bound throws before any thread exists.
void FakeMakerService::start(int port) {
    server_ = std::make_unique<fakes::RecordingServer>();
    install_routes();
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else if (server_->bind_to_port("127.0.0.1", port)) {
        port_ = port;
    } else {
        throw std::runtime_error("fake maker service: port in use");
    }
    // The port is bound by now, so url() is right before the loop runs. The wait below keeps a
    // quick stop() from arriving before the loop has begun.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// May be called again or without start(), since a null server_ ends it at once. port_ keeps its
// value, so a caller can pass port() to start() and come back at the same address.
void FakeMakerService::stop() {
    if (!server_) return;
    // Held handlers must be woken before the join, because the listening thread cannot finish
    // while one of them still waits.
    release_stalls();
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

std::string FakeMakerService::url() const { return fmt::format("http://127.0.0.1:{}", port_); }

void FakeMakerService::script(const std::string& path, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(answer);
}

void FakeMakerService::stall(const std::string& path) {
    std::lock_guard lock(mutex_);
    stalled_paths_.insert(path);
}

// Clearing the paths lets later requests through, and the new epoch frees those already waiting.
// The epoch is needed because a path may be stalled again before a waiter wakes: one that noted
// epoch 3 still leaves when it sees 4.
void FakeMakerService::release_stalls() {
    std::lock_guard lock(mutex_);
    stalled_paths_.clear();
    ++stall_epoch_;
    changed_.notify_all();
}

void FakeMakerService::drop_after_acting(const std::string& path) {
    std::lock_guard lock(mutex_);
    dropped_paths_.insert(path);
}

// Scripts go first and the held requests after them, so a freed request finds no script and
// reaches its real handler. The inner block gives up the lock because release_stalls() takes the
// same mutex.
void FakeMakerService::clear_scripts() {
    {
        std::lock_guard lock(mutex_);
        scripts_.clear();
        dropped_paths_.clear();
    }
    release_stalls();
}

// Counts over the whole record, so requests that came before the call count too. There is no time
// limit: if too few arrive, the call does not return.
void FakeMakerService::wait_for_requests(const std::string& path, std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                      [&](const auto& r) { return r.path == path; })) >= count;
    });
}

std::int64_t FakeMakerService::add_user(const std::string& username, const std::string& email,
                                        const std::string& password) {
    std::lock_guard lock(mutex_);
    auto id = next_user_id_++;
    // Adding a name that exists replaces the account, with a new id and no accepted disclaimers.
    // Tokens point to the user name, so earlier ones then belong to the new account.
    users_[username] = User{id, username, email, password, {}};
    return id;
}

// Applies to challenges issued from now on; each one handed out keeps the difficulty it was issued
// with.
void FakeMakerService::set_pow_difficulty(std::uint32_t difficulty) {
    std::lock_guard lock(mutex_);
    pow_difficulty_ = difficulty;
}

void FakeMakerService::set_public_config(nlohmann::ordered_json data) {
    std::lock_guard lock(mutex_);
    public_config_ = std::move(data);
}

void FakeMakerService::set_disclaimer(const std::string& kind, std::optional<nlohmann::ordered_json> data) {
    std::lock_guard lock(mutex_);
    if (data) {
        disclaimers_[kind] = std::move(*data);
    } else {
        disclaimers_.erase(kind);
    }
}

// Returns a copy made under the lock, so a test can walk through it while the server goes on
// recording.
std::vector<RecordedRequest> FakeMakerService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeMakerService::requests_to(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

// Lists the codes not used yet: take_code removes a code once it is accepted.
std::vector<SentCode> FakeMakerService::sent_codes() const {
    std::lock_guard lock(mutex_);
    return codes_;
}

std::set<std::int64_t> FakeMakerService::accepted_disclaimers(const std::string& username) const {
    std::lock_guard lock(mutex_);
    auto it = users_.find(username);
    return it == users_.end() ? std::set<std::int64_t>{} : it->second.accepted;
}

std::optional<std::string> FakeMakerService::email_of(const std::string& username) const {
    std::lock_guard lock(mutex_);
    auto it = users_.find(username);
    if (it == users_.end()) return std::nullopt;
    return it->second.email;
}

std::size_t FakeMakerService::signature_failures() const {
    std::lock_guard lock(mutex_);
    return signature_failures_;
}

bool FakeMakerService::access_token_valid(const std::string& token) const {
    std::lock_guard lock(mutex_);
    return access_tokens_.count(token) > 0;
}

// Returns true when a script has written the answer, in which case the route's handler must not
// run. The lock ends with this function, so the handler can then take the mutex for itself.
bool FakeMakerService::before_route(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest record{request.method, request.path, "", {}, request.body, fakes::RecordingServer::current_turn()};
    // The query is cut from the raw target, so its escapes and order stay as they were sent.
    if (auto q = request.target.find('?'); q != std::string::npos) record.query = request.target.substr(q + 1);
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        record.headers.emplace(lower, value);
    }
    std::unique_lock lock(mutex_);
    // Recorded before any stall, so that wait_for_requests() can see a request that is being held.
    // It waits on the same condition variable as the stalls, hence notify_all.
    requests_.push_back(std::move(record));
    changed_.notify_all();
    if (stalled_paths_.count(request.path)) {
        auto epoch = stall_epoch_;
        changed_.wait(lock, [&] { return stall_epoch_ != epoch; });
    }
    // Looked up after the stall, so a script set while the request was held still applies to it.
    auto script = scripts_.find(request.path);
    if (script == scripts_.end()) return false;
    response.status = script->second.status;
    response.set_content(script->second.body, script->second.content_type.c_str());
    return true;
}

// Checks the headers' form, the age, the nonce and then the signature, stopping at the first
// failure. A refusal is counted and already written to the response, so the caller just returns.
// It changes the failure count and the nonce set, which is why mutex_ must be held.
bool FakeMakerService::check_signature(const httplib::Request& request, httplib::Response& response) {
    auto refuse = [&](const char* why) {
        ++signature_failures_;
        reply(response, 401, 401, fmt::format("签名验证失败: {}", why));
        return false;
    };
    auto timestamp = request.get_header_value("X-Timestamp");
    auto nonce = request.get_header_value("X-Nonce");
    auto sign = request.get_header_value("X-Sign");
    if (timestamp.empty() || nonce.empty() || sign.empty()) return refuse("缺少签名头");
    static const std::regex digits("^[1-9][0-9]{0,18}$");
    static const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    if (!std::regex_match(timestamp, digits)) return refuse("时间戳无效");
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // Allows 300 seconds either way: with the clock at 1000, timestamps from 700 through 1300
    // pass.
    if (std::llabs(std::stoll(timestamp) - now.count()) > 300) return refuse("时间戳过期");
    if (!std::regex_match(nonce, uuid)) return refuse("随机数无效");
    // insert() tests and records in one step. The nonce is used up even if a later check refuses
    // the request, so another try needs a new one. The set lives as long as this object, across
    // stop() and start().
    if (!seen_nonces_.insert(nonce).second) return refuse("随机数重复");
    bool has_body = request.method != "GET" && request.method != "HEAD";
    if (has_body && request.get_header_value("Content-Type") != "application/json") return refuse("内容类型错误");
    // The signed text is five lines: method, path, timestamp, nonce and the MD5 of the body in
    // hex. The query string is not part of it, and an empty body still contributes its digest. The
    // client has to build exactly the same bytes.
    auto text = fmt::format("{}\n{}\n{}\n{}\n{}", request.method, request.path, timestamp, nonce, md5_of(request.body));
    auto expected = hmac_of(key_, text);
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must be
    // compared first. The expected text is lower-case hex, and upper-case digits do not match.
    if (sign.size() != expected.size() || CRYPTO_memcmp(sign.data(), expected.data(), sign.size()) != 0) {
        return refuse("签名不匹配");
    }
    return true;
}

// Finds the account behind the access token, or writes a 401 and returns null. The pointer leads
// into users_, so it may be used just while the caller holds mutex_.
FakeMakerService::User* FakeMakerService::bearer_user(const httplib::Request& request, httplib::Response& response) {
    auto header = request.get_header_value("Authorization");
    if (header.rfind("Bearer ", 0) == 0) {
        auto it = access_tokens_.find(header.substr(7));
        if (it != access_tokens_.end()) return &users_.at(it->second);
    }
    reply(response, 401, 401, "认证失败，请重新登录");
    return nullptr;
}

// Issues a new pair of tokens and leaves the earlier ones valid, so one user can be signed in
// several times at once.
Json FakeMakerService::grant_for(User& user) {
    auto access = "at-" + random_hex(16);
    auto refresh = "rt-" + random_hex(16);
    access_tokens_[access] = user.username;
    refresh_tokens_[refresh] = user.username;
    return {{"user_info", {{"user_id", user.id}, {"username", user.username}, {"email", user.email}}},
            {"access_token", access},
            {"refresh_token", refresh},
            {"token_type", "bearer"}};
}

// Accepts a code once, for the given address and any one of the given purposes. The search runs
// from the newest code back, and older codes that were not used stay acceptable.
bool FakeMakerService::take_code(const std::string& email, const std::set<std::string>& purposes,
                                 const std::string& code) {
    for (auto it = codes_.rbegin(); it != codes_.rend(); ++it) {
        if (it->email == email && purposes.count(it->purpose) && it->code == code) {
            // A reverse iterator's base() points one element past it, so it is advanced first.
            // With A, B, C and a match on C, it.base() is the end, while std::next(it).base() is
            // C.
            codes_.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

void FakeMakerService::install_routes() {
    // Every route records its request (body included, which a pre-routing
    // handler would not see yet) and honours the scripts before its own work.
    struct Routes {
        FakeMakerService* self;
        httplib::Server& server;
        using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
        Handler wrap(Handler handler) const {
            // Copies the service pointer and the handler into the closure, since the local Routes
            // object is gone by the time requests arrive.
            return [self = self, handler = std::move(handler)](const httplib::Request& rq, httplib::Response& rs) {
                if (!self->before_route(rq, rs)) handler(rq, rs);
                // Looked up after the work is done, so the state has changed although the client
                // gets no answer. Scripted answers are dropped too.
                bool drop = false;
                {
                    std::lock_guard lock(self->mutex_);
                    drop = self->dropped_paths_.contains(rq.path);
                }
                if (drop) fakes::RecordingServer::close_current_connection();
            };
        }
        void Get(const char* path, Handler h) const { server.Get(path, wrap(std::move(h))); }
        void Post(const char* path, Handler h) const { server.Post(path, wrap(std::move(h))); }
        void Put(const char* path, Handler h) const { server.Put(path, wrap(std::move(h))); }
    } s{this, *server_};

    s.Get("/api/v1/config/public", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (!check_signature(request, response)) return;
        response.set_content(nlohmann::ordered_json{{"code", 0}, {"message", "success"}, {"data", public_config_}}.dump(),
                             "application/json");
    });

    s.Post("/api/v1/auth/login", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        auto body = json_body(request);
        if (!body) return reply(response, 422, 422, "请求格式错误");
        auto it = users_.find(text_member(*body, "username"));
        if (it == users_.end() || it->second.password != text_member(*body, "password")) {
            // The service answers a refused sign-in in its framework's own form.
            response.status = 401;
            response.set_content(R"({"detail":"用户名或密码错误"})", "application/json");
            return;
        }
        reply(response, 200, 0, "登录成功", grant_for(it->second));
    });

    s.Get("/api/v1/auth/pow-challenge", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        auto id = platform::random_uuid_v4();
        auto nonce = random_hex(8);
        // The difficulty is stored with the nonce, so registration checks against what this client
        // was told.
        challenges_[id] = {nonce, pow_difficulty_};
        reply(response, 200, 0, "success", {{"challenge_id", id}, {"nonce", nonce}, {"difficulty", pow_difficulty_}});
    });

    s.Post("/api/v1/auth/register", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        auto body = json_body(request);
        if (!body || !body->contains("pow_solution")) return reply(response, 400, 400, "请求格式错误");
        auto solution = body->at("pow_solution");
        auto challenge = challenges_.find(text_member(solution, "challenge_id"));
        if (challenge == challenges_.end()) return reply(response, 400, 400, "PoW挑战无效或已过期");
        // The text to hash is "id:nonce:answer". It is built before the challenge is erased,
        // because it reads from that entry.
        auto hashed = fmt::format("{}:{}:{}", challenge->first, challenge->second.nonce, text_member(solution, "answer"));
        bool solved = text_member(solution, "answer").size() == 16 && pow_passes(hashed, challenge->second.difficulty);
        // Erased before the verdict is acted on, so a challenge allows one attempt, right or
        // wrong.
        challenges_.erase(challenge);
        if (!solved) return reply(response, 400, 400, "PoW验证失败");
        auto username = text_member(*body, "username");
        auto email = text_member(*body, "email");
        // The code is used up here, before the user name is checked, so a client that picks a
        // taken name needs a new code as well as a new challenge.
        if (!take_code(email, {"register"}, text_member(*body, "verification_code"))) {
            return reply(response, 400, 400, "验证码错误或已过期");
        }
        if (username.empty() || users_.count(username)) return reply(response, 400, 400, "用户名已存在");
        auto& user = users_[username] = User{next_user_id_++, username, email, text_member(*body, "password"), {}};
        reply(response, 200, 0, "注册成功", grant_for(user));
    });

    s.Post("/api/v1/auth/send-code", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // Open to callers who are not signed in, as registration needs a code first. A request
        // that does carry a token must also be signed and the token known.
        if (request.has_header("Authorization")) {
            if (!check_signature(request, response) || !bearer_user(request, response)) return;
        }
        auto body = json_body(request);
        if (!body) return reply(response, 422, 422, "请求格式错误");
        auto email = text_member(*body, "email");
        if (!looks_like_an_address(email)) return reply(response, 422, 422, "邮箱格式不正确");
        // Four random bytes are reduced to six digits and padded: 1000042 % 1000000 = 42 becomes
        // "000042".
        auto code = fmt::format("{:06d}", std::stoul(random_hex(4), nullptr, 16) % 1000000);
        codes_.push_back({email, text_member(*body, "purpose"), code});
        reply(response, 200, 0, "验证码已发送");
    });

    s.Put("/api/v1/auth/profile", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (!check_signature(request, response)) return;
        auto* user = bearer_user(request, response);
        if (!user) return;
        auto body = json_body(request);
        if (!body) return reply(response, 422, 422, "请求格式错误");
        // Leaving "email" out keeps the address as it is, so a password change alone does not
        // count as an address change.
        auto email = body->contains("email") ? text_member(*body, "email") : user->email;
        bool changes_password = body->contains("new_password");
        bool changes_email = email != user->email;
        if (changes_password && text_member(*body, "current_password") != user->password) {
            return reply(response, 400, 400, "当前密码错误");
        }
        if (changes_password || changes_email) {
            auto code = text_member(*body, "verification_code");
            // The code may have gone to the address in the request or to the account's present
            // one. The second lookup runs only if the first finds nothing, so one code at most is
            // used up.
            if (!take_code(email, {"change_email", "change_password"}, code) &&
                !take_code(user->email, {"change_email", "change_password"}, code)) {
                return reply(response, 400, 400, "验证码错误或已过期");
            }
        }
        // Both changes come after the last check, so a refused request leaves the account as it
        // was.
        if (changes_password) user->password = text_member(*body, "new_password");
        user->email = email;
        reply(response, 200, 0, "资料更新成功");
    });

    s.Post("/api/v1/auth/refresh", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        auto body = json_body(request);
        auto it = body ? refresh_tokens_.find(text_member(*body, "refresh_token")) : refresh_tokens_.end();
        if (it == refresh_tokens_.end()) return reply(response, 401, 401, "刷新令牌无效或已过期");
        // The user is fetched before the erase, which invalidates `it`. Each refresh token works
        // once; the access tokens issued earlier stay valid.
        auto& user = users_.at(it->second);
        refresh_tokens_.erase(it);
        auto grant = grant_for(user);
        reply(response, 200, 0, "success",
              {{"access_token", grant["access_token"]},
               {"refresh_token", grant["refresh_token"]},
               {"token_type", "bearer"}});
    });

    s.Post("/api/v1/auth/logout", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (!check_signature(request, response) || !bearer_user(request, response)) return;
        // bearer_user() has confirmed the seven characters of "Bearer ", so the rest is the token.
        // The refresh token is left in place.
        access_tokens_.erase(request.get_header_value("Authorization").substr(7));
        reply(response, 200, 0, "已退出登录");
    });

    s.Get("/api/v1/disclaimers/active", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        auto kind = request.has_param("type") ? request.get_param_value("type") : std::string("disclaimer");
        auto it = disclaimers_.find(kind);
        nlohmann::ordered_json body = {{"code", 0}, {"message", "success"}};
        // With no active text, "data" is sent as an explicit null, which reply() would leave out.
        body["data"] = it == disclaimers_.end() ? nlohmann::ordered_json() : it->second;
        response.set_content(body.dump(), "application/json");
    });

    s.Get("/api/v1/disclaimers/check-acceptance", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (!check_signature(request, response)) return;
        auto* user = bearer_user(request, response);
        if (!user) return;
        auto id = std::stoll(request.get_param_value("disclaimer_id"));
        reply(response, 200, 0, "success", {{"accepted", user->accepted.count(id) > 0}});
    });

    s.Post("/api/v1/disclaimers/accept", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (!check_signature(request, response)) return;
        auto* user = bearer_user(request, response);
        if (!user) return;
        auto body = json_body(request);
        // Indexing a body without the member adds it as null, which is not an integer and so gets
        // the 422.
        if (!body || !(*body)["disclaimer_id"].is_number_integer()) return reply(response, 422, 422, "请求格式错误");
        user->accepted.insert((*body)["disclaimer_id"].get<std::int64_t>());
        reply(response, 200, 0, "success");
    });

    // The lambda refers to the local `s`, so the wrapper may be used during this call but must not
    // be kept.
    install_update_routes(s.server, [&s](auto handler) { return s.wrap(std::move(handler)); });

    // For the interface's end-to-end tests: the codes "e-mailed" to an address.
    s.Get("/__fake/codes", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        Json list = Json::array();
        for (const auto& c : codes_) {
            // Codes appear in the order they were sent, and those already used are gone. A client
            // that wants the latest takes the last one.
            if (c.email == request.get_param_value("email")) list.push_back({{"purpose", c.purpose}, {"code", c.code}});
        }
        response.set_content(list.dump(), "application/json");
    });
}

}  // namespace vextral::testing
