/*
 * Runs the program headless with its own port and home folder, then signs in over HTTP. The token
 * from the start line is swapped for a cookie and a handover code, and that code for the page key;
 * each step needs the one before. A failed sign-in step doesn't throw: the constructor returns
 * early and leaves the remaining credentials unset. The other methods send commands or observe the
 * running process through /proc and its log file.
 */
#include "support/program_under_test.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace vextral::testing {

std::map<std::string, std::string> program_home(const std::filesystem::path& home, std::uint16_t port) {
    return {{"HOME", home.string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_STATE_HOME", (home / "state").string()},
            {"XDG_RUNTIME_DIR", (home / "run").string()},
            {"VEXTRAL_PORT", std::to_string(port)}};
}

// A raw `|` isn't valid in a URL path, so "a|b" becomes "/ipc/a%7Cb". Other characters pass
// unchanged, so names must not need further escaping.
std::string ipc_path(const std::string& name) {
    std::string path = "/ipc/";
    for (char c : name) path += c == '|' ? std::string("%7C") : std::string(1, c);
    return path;
}

ProgramUnderTest::ProgramUnderTest(std::map<std::string, std::string> extra, std::filesystem::path home,
                                   std::vector<std::string> launcher) {
    if (home.empty()) {
        own_home_ = std::make_unique<TempDir>();
        home = own_home_->path();
    }
    home_ = std::move(home);
    port_ = free_loopback_port();
    auto environment = program_home(home_, port_);
    // Nothing leaves the machine: both services point at a closed local port
    // unless the test brings its own.
    environment["VEXTRAL_DRIVE_ORIGIN"] = "http://127.0.0.1:9";
    environment["VEXTRAL_SERVICE_URL"] = "http://127.0.0.1:9";
    // Applied last, so the test's values win over those set above.
    for (auto& [name, value] : extra) environment[name] = value;
    // The launcher's words come first and the program becomes its arguments; an empty launcher
    // starts the program directly.
    launcher.insert(launcher.end(), {VEXTRAL_BINARY, "--headless"});
    process_ = std::make_unique<ChildProcess>(std::move(launcher), environment);
    const std::string prefix = "Vextral 已启动: http://127.0.0.1:" + std::to_string(port_) + "/?token=";
    auto line = process_->read_line_starting_with(prefix, std::chrono::seconds(20));
    // Stands before the early return so that a program without a start line is drained too.
    process_->keep_draining();
    if (!line) return;
    token_ = line->substr(prefix.size());
    auto opener = client();
    auto session = session_of_swap(opener, opener.Get("/?token=" + token_));
    if (session.empty()) return;
    cookie_ = session.find("Cookie")->second;
    page_key_ = session.find("X-Vextral-Key")->second;
}

httplib::Headers session_of_swap(httplib::Client& client, const httplib::Result& swapped) {
    // The redirect itself carries the code and the cookie, so a client that followed it would end
    // up here with nothing.
    if (!swapped || swapped->status != 303) return {};
    auto code = handover_code_from_location(swapped->get_header_value("Location"));
    auto set_cookie = swapped->get_header_value("Set-Cookie");
    if (!code || set_cookie.empty()) return {};
    // Cuts off the attributes: "a=b; Path=/" becomes "a=b", the form a Cookie header takes.
    auto cookie = set_cookie.substr(0, set_cookie.find(';'));
    auto key = fetch_page_key(client, cookie, *code);
    if (!key) return {};
    return {{"Cookie", cookie}, {"X-Vextral-Key", *key}};
}

std::optional<std::string> handover_code_from_location(const std::string& location) {
    const std::string prefix = "/#handover=";
    // "/#handover=abc" yields "abc"; a prefix with nothing after it counts as no code.
    if (!location.starts_with(prefix) || location.size() == prefix.size()) return std::nullopt;
    return location.substr(prefix.size());
}

std::optional<std::string> fetch_page_key(httplib::Client& client, const std::string& cookie, const std::string& code) {
    auto answer = client.Get("/page-key?code=" + code, {{"Cookie", cookie}});
    if (!answer || answer->status != 200) return std::nullopt;
    // With exceptions off, malformed JSON gives a discarded value, which fails the string check
    // below.
    auto key = nlohmann::json::parse(answer->body, nullptr, false);
    if (!key.is_string()) return std::nullopt;
    return key.get<std::string>();
}

httplib::Client ProgramUnderTest::client(std::chrono::seconds read_timeout) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(static_cast<time_t>(read_timeout.count()), 0);
    return client;
}

std::pair<int, std::string> ProgramUnderTest::call(const std::string& name, const std::string& body,
                                                   std::chrono::seconds timeout) const {
    auto res = client(timeout).Post(ipc_path(name), session(), body, "application/json");
    // Status 0 marks a request that got no HTTP answer; the text is then the transport error.
    if (!res) return {0, httplib::to_string(res.error())};
    return {res->status, res->body};
}

long ProgramUnderTest::resident_kib() const {
    std::ifstream status("/proc/" + std::to_string(process_->pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
        // For "VmRSS:   5120 kB", stol skips the blanks and stops at the unit, giving 5120. The -1
        // below means that no such line could be read.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

std::size_t ProgramUnderTest::descriptors() const {
    std::size_t count = 0;
    std::error_code ec;
    // The error_code overloads keep a process that ends meanwhile from throwing; the count so far
    // is returned, or 0 if the folder can't be opened.
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(process_->pid()) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++count;
    }
    return count;
}

std::string ProgramUnderTest::log_text() const {
    std::ifstream in(data_dir() / "logs" / "vextral.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vextral::testing
