#pragma once
// The built program in headless mode, in a home of its own, with its session
// opened: called over loopback exactly as the page calls it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace vextral::testing {

// The folders of one home: data, state and runtime below it.
std::map<std::string, std::string> program_home(const std::filesystem::path& home, std::uint16_t port);

class ProgramUnderTest {
public:
    // `extra` adds settings (VEXTRAL_DRIVE_ORIGIN, …); `home` is kept by the
    // caller when a later start is to find the same files; `launcher` runs
    // the program (as `prlimit --nofile=… --` does, to give it other limits).
    explicit ProgramUnderTest(std::map<std::string, std::string> extra = {}, std::filesystem::path home = {},
                              std::vector<std::string> launcher = {});

    // Whether the program printed its address and swapped the token for a session.
    bool started() const { return !cookie_.empty(); }
    std::uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }
    // "vextral_session_<port>=<value>".
    const std::string& cookie() const { return cookie_; }
    // The page key fetched with the swap's code and the cookie; both open the session.
    const std::string& page_key() const { return page_key_; }
    httplib::Headers session() const { return {{"Cookie", cookie_}, {"X-Vextral-Key", page_key_}}; }
    // The session's two header lines, for requests written by hand.
    std::string session_lines() const { return "Cookie: " + cookie_ + "\r\nX-Vextral-Key: " + page_key_ + "\r\n"; }
    httplib::Client client(std::chrono::seconds read_timeout = std::chrono::seconds(30)) const;

    // POST /ipc/<name> with `body`: the status and the answer's body (status 0: no answer).
    std::pair<int, std::string> call(const std::string& name, const std::string& body = "{}",
                                     std::chrono::seconds timeout = std::chrono::seconds(30)) const;

    ChildProcess& process() { return *process_; }
    // Resident memory now, in KiB.
    long resident_kib() const;
    // Descriptors it holds open now.
    std::size_t descriptors() const;
    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path data_dir() const { return home_ / "data" / "vextral"; }
    // What the program's own log file holds now.
    std::string log_text() const;

private:
    std::unique_ptr<TempDir> own_home_;
    std::filesystem::path home_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> process_;
    std::string token_;
    std::string cookie_;
    std::string page_key_;
};

// The handover code in the Location of the token's swap ("/#handover=<code>").
std::optional<std::string> handover_code_from_location(const std::string& location);
// The page key, fetched as the page fetches it: GET /page-key with the code
// and the cookie ("vextral_session_<port>=<value>"); none when refused.
std::optional<std::string> fetch_page_key(httplib::Client& client, const std::string& cookie, const std::string& code);
// The session's headers (the cookie and the page key) from the answer that
// swapped a start token, the key fetched with `client`; empty when none was handed over.
httplib::Headers session_of_swap(httplib::Client& client, const httplib::Result& swapped);

// "/ipc/" + name, with "|" escaped as the page's fetch does.
std::string ipc_path(const std::string& name);

}  // namespace vextral::testing
