#include "fakes/fake_drive.h"

#include <algorithm>

#include <sys/socket.h>

#include <fmt/format.h>

#include "fakes/fake_drive_state.h"

namespace vextral::fakes {
namespace {

// Whether the raw query holds `param` ("name=value") as one of its parameters.
bool has_query_param(std::string_view query, std::string_view param) {
    for (std::size_t from = 0; from <= query.size();) {
        auto end = query.find('&', from);
        if (end == std::string_view::npos) end = query.size();
        if (query.substr(from, end - from) == param) return true;
        from = end + 1;
    }
    return false;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::map<std::string, std::string> parse_cookies(const httplib::Request& request) {
    std::map<std::string, std::string> cookies;
    if (request.get_header_value_count("Cookie") != 1) return cookies;  // two Cookie headers: nobody
    const std::string value = request.get_header_value("Cookie");
    std::string_view header = value;
    while (!header.empty()) {
        auto semicolon = header.find(';');
        auto pair = header.substr(0, semicolon);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        auto eq = pair.find('=');
        if (eq != std::string_view::npos) cookies.emplace(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1)));
        if (semicolon == std::string_view::npos) break;
        header.remove_prefix(semicolon + 1);
    }
    return cookies;
}

void write_answer(httplib::Response& response, const FakeAnswer& answer) {
    response.status = answer.status;
    for (const auto& cookie : answer.set_cookies) response.headers.emplace("Set-Cookie", cookie);
    response.set_content(answer.body, answer.content_type.c_str());
}

}  // namespace

FakeAnswer FakeDrive::State::dispatch_request(const httplib::Request& request) {
    auto question = request.target.find('?');
    std::string_view query =
        question == std::string::npos ? std::string_view() : std::string_view(request.target).substr(question + 1);
    FakeCall call{request, parse_pairs(query), {}, parse_cookies(request)};
    bool whatwg = request.path == "/mbox/msg/sessioninfo";
    call.form = parse_pairs(request.body, whatwg);
    call.account = account_by_cookies(call.cookies);
    auto answer = dispatch(call);
    if (!request.path.starts_with("/__fake/")) reshape_answer(shapes, answer, request.path);
    return answer;
}

FakeAnswer FakeDrive::State::dispatch_now(const httplib::Request& request) {
    auto answer = dispatch_request(request);
    auto body = nlohmann::json::parse(answer.body, nullptr, false);
    for (const char* key : {"taskid", "task_id"}) {
        if (!body.is_object() || !body.contains(key)) continue;
        const auto& id = body[key];  // a number, or its digits when answers write numbers as text
        if (!id.is_number_integer() && !(id.is_string() && !id.get_ref<const std::string&>().empty())) continue;
        auto it = tasks.find(id.is_string() ? std::stoll(id.get<std::string>()) : id.get<std::int64_t>());
        if (it != tasks.end() && !it->second.result) it->second.result = it->second.finish();
    }
    return answer;
}

std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return value;
    }
    return {};
}

std::size_t RecordedRequest::header_count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& pair) { return iequals(pair.first, name); }));
}

FakeDrive::FakeDrive(int threads) : state_(std::make_unique<State>()) {
    auto& s = *state_;
    s.server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    s.server.set_keep_alive_max_count(100000);
    s.server.set_keep_alive_timeout(2);
    s.server.set_tcp_nodelay(true);  // head and body go out in two writes
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        auto& s = *state_;
        std::optional<ScriptedAnswer> scripted;
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard lock(s.mutex);
            RecordedRequest record{request.method, request.target, request.path, {}, {}, request.body,
                                   request.remote_port, std::chrono::steady_clock::now(),
                                   RecordingServer::current_turn()};
            auto q = request.target.find('?');
            if (q != std::string::npos) record.query = request.target.substr(q + 1);
            record.headers = raw_header_lines(RecordingServer::current_head());
            s.records.push_back(std::move(record));
            s.remote_ports.insert(request.remote_port);
            for (auto it = s.scripts.begin(); it != s.scripts.end(); ++it) {
                bool every = it->path == "*" && !request.path.starts_with("/__fake/");
                if (it->path != request.path && !every) continue;
                if (!s.records.back().query.starts_with(it->query_prefix)) continue;
                if (!it->query_param.empty() && !has_query_param(s.records.back().query, it->query_param)) continue;
                if (it->skip > 0) {
                    --it->skip;
                    break;
                }
                scripted = *it;
                if (it->times > 0 && --it->times == 0) s.scripts.erase(it);
                break;
            }
            delay = s.answer_delay + (scripted ? scripted->delay : std::chrono::milliseconds(0));
        }
        if (scripted && scripted->before_answer) {
            scripted->before_answer();
            if (!scripted->errno_value && !scripted->body) scripted->cookies_only = true;
        }
        if (delay.count() > 0 || (scripted && scripted->stall)) {
            std::unique_lock lock(s.mutex);
            auto stop = [&] { return s.stopping || (scripted && scripted->stall && s.released); };
            if (scripted && scripted->stall) {
                s.stalled_cv.wait(lock, stop);
            } else {
                s.stalled_cv.wait_for(lock, delay, [&] { return s.stopping; });
            }
        }
        if (scripted && scripted->stall) {
            response.status = 503;
            return;
        }
        if (scripted && scripted->reset) {
            RecordingServer::reset_current_connection();
            return;
        }
        if (scripted && scripted->drop_after_acting) {
            {
                std::lock_guard lock(s.mutex);
                (void)s.dispatch_now(request);
            }
            RecordingServer::close_current_connection();
            return;
        }
        if (scripted && scripted->lose_answer) {
            std::lock_guard lock(s.mutex);
            (void)s.dispatch_now(request);
        }
        if (scripted && (scripted->cut_body || scripted->lose_answer)) {
            response.status = scripted->status;
            response.set_content_provider(
                4096, scripted->content_type.c_str(),
                [](std::size_t, std::size_t, httplib::DataSink& sink) {
                    sink.write("{\"errno\":", 9);
                    return false;
                });
            return;
        }
        FakeAnswer answer;
        if (scripted && !scripted->cookies_only) {
            answer.status = scripted->status;
            answer.content_type = scripted->content_type;
            answer.body = scripted->body ? *scripted->body
                                         : fmt::format("{{\"errno\":{}}}", scripted->errno_value.value_or(0));
        } else {
            std::lock_guard lock(s.mutex);
            answer = s.dispatch_request(request);
        }
        if (scripted) {
            for (const auto& cookie : scripted->set_cookies) answer.set_cookies.push_back(cookie);
            for (const auto& header : scripted->headers) response.headers.insert(header);
        }
        write_answer(response, answer);
    };
    s.server.Get(".*", handle);
    // The library refuses a form body over 8 KiB before a plain handler runs
    // (its limit is fixed when the library is built); a chunk of 100 paths is
    // larger, so POST bodies are read whole here.
    s.server.Post(".*", [handle](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& read) {
        if (request.is_multipart_form_data()) {
            response.status = 415;
            return;
        }
        httplib::Request whole = request;
        read([&whole](const char* data, std::size_t size) {
            whole.body.append(data, size);
            return true;
        });
        handle(whole, response);
    });
    // The library listens with a backlog of 5; a burst of connections beyond it
    // would wait out a SYN retransmit. Linux lets a second listen() raise it.
    int listening = -1;
    s.server.set_socket_options([&listening](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    s.port = s.server.bind_to_any_port("127.0.0.1");
    if (listening >= 0) ::listen(listening, 1024);
    s.thread = std::thread([this] { state_->server.listen_after_bind(); });
    while (!s.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeDrive::~FakeDrive() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->stalled_cv.notify_all();
    state_->server.stop();
    if (state_->thread.joinable()) state_->thread.join();
}

int FakeDrive::port() const { return state_->port; }
std::string FakeDrive::origin() const { return fmt::format("http://127.0.0.1:{}", state_->port); }

void FakeDrive::add_account(FakeAccount account) {
    std::lock_guard lock(state_->mutex);
    if (account.bdstoken.empty()) account.bdstoken = fmt::format("bdstoken{:x}", account.uk);
    auto uk = account.uk;
    state_->accounts[uk].account = std::move(account);
}

std::int64_t FakeDrive::add_file(std::int64_t uk, const std::string& path, std::int64_t size, std::string md5) {
    std::lock_guard lock(state_->mutex);
    auto& account = state_->accounts.at(uk);
    state_->ensure_folders(account, parent_of(path));
    if (md5.empty()) md5 = fmt::format("{:032x}", static_cast<std::uint64_t>(std::hash<std::string>{}(path)));
    return state_->put_entry(account, path, false, size, std::move(md5));
}

std::int64_t FakeDrive::add_file_without_md5(std::int64_t uk, const std::string& path, std::int64_t size) {
    std::lock_guard lock(state_->mutex);
    auto& account = state_->accounts.at(uk);
    state_->ensure_folders(account, parent_of(path));
    return state_->put_entry(account, path, false, size, {});
}

std::int64_t FakeDrive::add_folder(std::int64_t uk, const std::string& path) {
    std::lock_guard lock(state_->mutex);
    auto& account = state_->accounts.at(uk);
    state_->ensure_folders(account, path);
    return account.tree.at(path).fs_id;
}

std::optional<FakeEntry> FakeDrive::entry(std::int64_t uk, const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    auto& tree = state_->accounts.at(uk).tree;
    auto it = tree.find(path);
    if (it == tree.end()) return std::nullopt;
    return it->second;
}

void FakeDrive::remove(std::int64_t uk, const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->remove_tree(state_->accounts.at(uk), path);
}

void FakeDrive::set_mtime(std::int64_t uk, const std::string& path, std::int64_t mtime) {
    std::lock_guard lock(state_->mutex);
    state_->accounts.at(uk).tree.at(path).mtime = mtime;
}

std::vector<FakeEntry> FakeDrive::children(std::int64_t uk, const std::string& dir) const {
    std::lock_guard lock(state_->mutex);
    return state_->children_of(state_->accounts.at(uk), dir);
}

std::int64_t FakeDrive::add_share(FakeShareSpec spec) {
    std::lock_guard lock(state_->mutex);
    FakeShare share;
    share.share_id = state_->next_share_id++;
    share.sekey = fmt::format("sekey{}%2Bv%3D", share.share_id);
    share.ctime = state_->clock;
    auto& owner = state_->accounts.at(spec.owner_uk);
    for (const auto& path : spec.paths) share.fs_ids.push_back(owner.tree.at(path).fs_id);
    share.spec = std::move(spec);
    state_->shares.push_back(std::move(share));
    return state_->shares.back().share_id;
}

void FakeDrive::add_friend(std::int64_t uk, std::int64_t friend_uk, std::string remark) {
    std::lock_guard lock(state_->mutex);
    state_->accounts.at(uk).friends.emplace_back(friend_uk, std::move(remark));
}

void FakeDrive::add_friend_message(FakeMessageSpec message) {
    std::lock_guard lock(state_->mutex);
    state_->friend_messages.push_back(std::move(message));
}

void FakeDrive::add_group(std::int64_t uk, FakeGroupSpec group) {
    std::lock_guard lock(state_->mutex);
    state_->accounts.at(uk).groups.push_back(std::move(group));
}

void FakeDrive::add_group_message(FakeMessageSpec message) {
    std::lock_guard lock(state_->mutex);
    state_->group_messages.push_back(std::move(message));
}

void FakeDrive::set_clock(std::int64_t unix_seconds) {
    std::lock_guard lock(state_->mutex);
    state_->clock = unix_seconds;
}

void FakeDrive::set_task_running_queries(int count) {
    std::lock_guard lock(state_->mutex);
    state_->task_running_queries = count;
}

void FakeDrive::set_deletions_at_once(bool on) {
    std::lock_guard lock(state_->mutex);
    state_->deletions_at_once = on;
}

void FakeDrive::set_transfer_task_threshold(int items) {
    std::lock_guard lock(state_->mutex);
    state_->transfer_task_threshold = items;
}

void FakeDrive::set_transfer_limit(FakeTransferLimit limit) {
    std::lock_guard lock(state_->mutex);
    state_->transfer_limit = limit;
}

void FakeDrive::script(ScriptedAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->scripts.push_back(std::move(answer));
}

void FakeDrive::clear_scripts() {
    std::lock_guard lock(state_->mutex);
    state_->scripts.clear();
}

void FakeDrive::set_answer_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    state_->answer_delay = delay;
}

void FakeDrive::release_stalled() {
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->stalled_cv.notify_all();
}

std::vector<RecordedRequest> FakeDrive::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

std::vector<RecordedRequest> FakeDrive::requests_to(std::string_view path) const {
    std::lock_guard lock(state_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& record : state_->records) {
        if (record.path == path) out.push_back(record);
    }
    return out;
}

void FakeDrive::clear_requests() {
    std::lock_guard lock(state_->mutex);
    state_->records.clear();
    state_->remote_ports.clear();
}

std::size_t FakeDrive::connection_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->remote_ports.size();
}

}  // namespace vextral::fakes
