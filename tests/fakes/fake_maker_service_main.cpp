// The fake maker service as a program, for the interface's end-to-end tests.
//   fake_maker_service [--port N] [--difficulty D] [--disclaimer KIND]... [--public-config JSON]
//                      [--user NAME:EMAIL:PASSWORD]...
//                      [--announcements FILE.json] [--release VERSION --artefact FILE
//                       [--release-signing flipped-byte|legacy|other-key-id] [--artefact-pause MS]
//                       [--release-redirect here|elsewhere]]
// The signing key comes from VEXTRAL_SIGNING_KEY, as for the program under test.
// Prints "FAKE_MAKER_SERVICE_URL=<url>" once it listens; stops on SIGINT or SIGTERM.
// The codes it "e-mails" are listed at GET /__fake/codes?email=<address>, the
// crash reports it received at GET /__fake/crash-reports. It also prints
// "FAKE_UPDATER_PUBLIC_KEY=<key>", the key its update artefacts are signed with.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fakes/fake_maker_service.h"

namespace {
// The caller supplies the id, so repeated disclaimers get 1, 2, 3 in command-line order, while the
// version stays 1 for each.
nlohmann::ordered_json sample_disclaimer(const std::string& kind, std::int64_t id) {
    return {{"id", id},
            {"type", kind},
            {"title", "测试条款 " + kind},
            {"content", "## 第一条\n请阅读本条款。\n- 第一项\n- 第二项\n\n### 第二条\n同意后方可使用。"},
            {"version", 1}};
}
// Binary mode keeps the bytes as they are on disk, which matters because an artefact read here is
// signed and served byte for byte. A file that cannot be opened throws, and nothing in main
// catches it, so the program ends before it listens. An empty file gives an empty string.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Prehashed signing has no name here: it is the default of FakeRelease and stands when the option
// is left out.
vextral::testing::FakeRelease::Signing signing_named(const std::string& name) {
    using Signing = vextral::testing::FakeRelease::Signing;
    if (name == "flipped-byte") return Signing::FlippedByte;
    if (name == "legacy") return Signing::Legacy;
    if (name == "other-key-id") return Signing::OtherKeyId;
    throw std::runtime_error("unknown signing: " + name);
}
}  // namespace

int main(int argc, char** argv) {
    const char* key = std::getenv("VEXTRAL_SIGNING_KEY");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    vextral::testing::FakeMakerService service(key ? key : "");
    int port = 0;
    std::int64_t next_id = 1;
    // Stays empty unless a release option is given. Each of those options creates it on first use
    // and otherwise keeps what is there, so they may come in any order.
    std::optional<vextral::testing::FakeRelease> release;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last without its value matches no branch below and ends as an unknown
        // argument with exit code 2.
        bool has_value = i + 1 < argc;
        if (arg == "--port" && has_value) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--difficulty" && has_value) {
            service.set_pow_difficulty(static_cast<std::uint32_t>(std::atoi(argv[++i])));
        } else if (arg == "--disclaimer" && has_value) {
            std::string kind = argv[++i];
            service.set_disclaimer(kind, sample_disclaimer(kind, next_id++));
        } else if (arg == "--user" && has_value) {
            std::string user = argv[++i];
            auto first = user.find(':');
            auto second = first == std::string::npos ? first : user.find(':', first + 1);
            if (second == std::string::npos) {
                std::fprintf(stderr, "--user wants NAME:EMAIL:PASSWORD\n");
                return 2;
            }
            service.add_user(user.substr(0, first), user.substr(first + 1, second - first - 1), user.substr(second + 1));
        } else if (arg == "--public-config" && has_value) {
            service.set_public_config(nlohmann::ordered_json::parse(argv[++i]));
        } else if (arg == "--announcements" && has_value) {
            service.set_announcements(nlohmann::ordered_json::parse(read_file(argv[++i])));
        } else if (arg == "--release" && has_value) {
            if (!release) release.emplace();
            release->version = argv[++i];
        } else if (arg == "--artefact" && has_value) {
            if (!release) release.emplace();
            release->artefact = read_file(argv[++i]);
        } else if (arg == "--release-signing" && has_value) {
            if (!release) release.emplace();
            release->signing = signing_named(argv[++i]);
        } else if (arg == "--release-redirect" && has_value) {
            if (!release) release.emplace();
            std::string to = argv[++i];
            release->redirect = to == "elsewhere" ? vextral::testing::FakeRelease::Redirect::PlainHttpElsewhere
                                                  : vextral::testing::FakeRelease::Redirect::Here;
        } else if (arg == "--artefact-pause" && has_value) {
            if (!release) release.emplace();
            release->chunk_pause = std::chrono::milliseconds(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", arg.c_str());
            return 2;
        }
    }

    // Both signals must be blocked for sigwait to collect them. Threads inherit the mask of the
    // thread that creates them, so blocking later would leave server threads on which a signal
    // could still end the process without stop().
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's threads start

    // Set before start, so the first feed request already finds the release and its signature.
    if (release) service.set_release(std::move(release));
    service.start(port);
    std::printf("FAKE_UPDATER_PUBLIC_KEY=%s\n", vextral::testing::fake_updater_public_key().c_str());
    std::printf("FAKE_MAKER_SERVICE_URL=%s\n", service.url().c_str());
    // Stdout is usually fully buffered when it goes to a pipe; without the flush a parent process
    // waiting for the URL would wait on while this one sits in sigwait.
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
