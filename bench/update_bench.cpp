// Maker-service figures, each a ratio within one run against the fake service:
//   1. download, verify and unpack of a 32 MB update package, against the same
//      download and unpack without the signature check (target at most 1.3x);
//   2. check_announcements of 200 items through the command table, against a
//      bare GET and parse of the same body (target at most 2x);
//   3. submit_crash_report of a 1 MB log through the command table, against a
//      bare POST of the same body (target at most 1.3x).
// "--short" runs fewer rounds (the test suite's mode). Ratios are printed,
// never asserted: the run fails only when a call fails.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "app/registry.h"
#include "commands/auth/auth_fixture.h"
#include "fakes/fake_maker_service.h"
#include "net/http_client.h"
#include "platform/secure_random.h"
#include "platform/write_all.h"
#include "support/temp_dir.h"
#include "updater/update_archive.h"
#include "updater/update_package.h"
#include "updater/updater.h"
#include "figure.h"

using namespace vextral;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double seconds_of(auto&& fn) {
    auto start = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of `rounds`: on a shared machine the slowest rounds measure the
// other processes' load, not this code.
template <typename Fn>
double best_round_seconds(int rounds, Fn&& fn) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) best = std::min(best, seconds_of(fn));
    return best;
}

// The median over rounds of the ratio of one run of each, the two run one
// right after the other, first one and then the other first: where the time
// is mostly a transfer whose speed follows the machine's load, rounds of one
// apart from rounds of the other measure the change of load between them.
struct PairedRounds {
    double measured = 0;  // the medians of each, for the detail line
    double baseline = 0;
    double ratio = 0;
};

template <typename Measured, typename Baseline>
PairedRounds paired_rounds(int rounds, Measured&& measured, Baseline&& baseline) {
    std::vector<double> ones, others, ratios;
    for (int i = 0; i < rounds; ++i) {
        double one = 0, other = 0;
        if (i % 2 == 0) {
            one = seconds_of(measured);
            other = seconds_of(baseline);
        } else {
            other = seconds_of(baseline);
            one = seconds_of(measured);
        }
        ones.push_back(one);
        others.push_back(other);
        ratios.push_back(one / other);
    }
    auto median = [](std::vector<double> xs) {
        std::ranges::sort(xs);
        return xs[xs.size() / 2];
    };
    return {median(ones), median(others), median(ratios)};
}

void report(const char* what, double measured, double baseline, double target) {
    double ratio = measured / baseline;
    fmt::print("{}: {:.1f} ms, baseline {:.1f} ms, ratio {:.2f}x (target <= {}x): {}\n", what, measured * 1e3,
               baseline * 1e3, ratio, target, ratio <= target ? "met" : "missed");
    bench::report_ratio(what, ratio, target);
}

// The package download and unpack without any check: the baseline of figure 1.
void bare_download_and_unpack(const std::string& url, const fs::path& folder) {
    auto file = folder / "download";
    int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    net::HttpRequest request{.url = url};
    request.on_head = [](int, std::optional<std::uint64_t>) { return true; };
    request.on_body = [fd](std::string_view piece) { return platform::write_all(fd, piece); };
    net::HttpClient client({});
    (void)client.send(request);
    ::fsync(fd);
    ::close(fd);
    auto into = folder / "unpacked";
    fs::remove_all(into);
    fs::create_directory(into);
    (void)updater::unpack_update_archive(file, into, 512ull * 1024 * 1024);
    fs::remove(file);
}

// Commands through the program's own table, as the bridge calls them.
class Commands {
public:
    explicit Commands(const std::string& service_url) {
        auto services = std::make_shared<services::AppServices>();
        services->auth = folder_.state(service_url);
        registry_ = std::make_unique<app::Registry>(services, app::command_table(), serial_, pool_);
    }
    bool call(const std::string& name, const nlohmann::json& args) {
        std::promise<bool> done;
        registry_->invoke_handler(name, args, false, {}, [&](bool ok, std::string) { done.set_value(ok); });
        return done.get_future().get();
    }

private:
    testing::AuthFolder folder_;
    runtime::WorkerPool serial_{"serial", 1};
    runtime::WorkerPool pool_{"pool", 2};
    std::unique_ptr<app::Registry> registry_;
};

nlohmann::ordered_json announcements(int count) {
    auto list = nlohmann::ordered_json::array();
    for (int i = 1; i <= count; ++i) {
        list.push_back({{"id", i},
                        {"title", fmt::format("公告 {}", i)},
                        {"content", fmt::format("## 第 {} 条\n维护时间为今晚 **22:00** 至次日 06:00，请提前保存工作。", i)},
                        {"type", i % 5 == 0 ? "update" : "feature"},
                        {"priority", i % 3},
                        {"version", "1.2.3"},
                        {"update_strategy", "optional"},
                        {"changelog", "- 修复若干问题\n- 提升稳定性"},
                        {"download_url", "https://example.com/download"},
                        {"created_at", "2026-12-01T00:00:00Z"},
                        {"expires_at", nullptr}});
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    int failures = 0;
    testing::TempDir dir;
    // The crash log the command clears lives in the runtime folder.
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    testing::FakeMakerService fake{std::string(64, 'a')};
    fake.start();

    {
        std::string module(32 * 1024 * 1024, '\0');
        platform::fill_random({reinterpret_cast<unsigned char*>(module.data()), module.size()});
        testing::FakeRelease release;
        release.version = "9.0.0";
        release.artefact = testing::make_package({{"vextral", testing::script_program(0, release.version)}, {"vextral_desktop.so", module}});
        fake.set_release(release);
        auto url = fake.url() + "/__fake/artefacts/" + release.name;
        int rounds = short_mode ? 7 : 15;
        auto root = dir / "install";
        auto verify = [&] {
            fs::remove_all(root);
            testing::make_layout(root, "1.0.0");
            updater::UpdaterConfig config{.service_url = fake.url(),
                                          .public_key = testing::fake_updater_public_key(),
                                          .current_version = "1.0.0",
                                          .layout = updater::find_install_layout(root / "versions" / "1.0.0" / "vextral")};
            updater::Updater updates(std::move(config), [](const nlohmann::ordered_json&) {});
            if (!updates.download_and_install()) ++failures;
        };
        auto paired = paired_rounds(rounds, verify, [&] { bare_download_and_unpack(url, dir.path()); });
        fmt::print("32 MB package download, verify and unpack: median {:.1f} ms, baseline {:.1f} ms, median of the {} rounds' ratios {:.2f}x (target <= 1.3x)\n",
                   paired.measured * 1e3, paired.baseline * 1e3, rounds, paired.ratio);
        bench::report_ratio("32 MB package download, verify and unpack", paired.ratio, 1.3);
    }

    Commands commands(fake.url());
    {
        auto list = announcements(200);
        fake.set_announcements(list);
        auto url = fake.url() + "/api/v1/announcements/check?version=1.0.0&tier=standard&platform=linux-x86_64";
        int rounds = short_mode ? 30 : 300;
        nlohmann::json args = {{"version", "1.0.0"}, {"tier", "standard"}};
        auto command = best_round_seconds(rounds, [&] {
            if (!commands.call("check_announcements", args)) ++failures;
        });
        auto bare = best_round_seconds(rounds, [&] {
            net::HttpClient client({});
            auto response = client.send({.url = url});
            auto body = nlohmann::json::parse(response ? response->body : "{}");
            benchmark::DoNotOptimize(body);
        });
        report("check_announcements of 200 items", command, bare, 2.0);
    }

    {
        std::string log(1024 * 1024, 'x');
        for (std::size_t i = 0; i < log.size(); i += 80) log[i] = '\n';
        int rounds = short_mode ? 10 : 50;
        nlohmann::json args = {{"crashLog", log}};
        auto command = best_round_seconds(rounds, [&] {
            if (!commands.call("submit_crash_report", args)) ++failures;
        });
        auto bare = best_round_seconds(rounds, [&] {
            // The same body, made as any sender must make it.
            nlohmann::ordered_json body = {{"crash_log", log}, {"version", "1.0.0"}, {"platform", "linux"}};
            auto text = body.dump();
            net::HttpClient client({});
            net::HttpRequest request{.method = net::HttpMethod::Post,
                                     .url = fake.url() + "/api/v1/crash-reports",
                                     .headers = {{"Content-Type", "application/json"}},
                                     .body = text};
            auto response = client.send(request);
            benchmark::DoNotOptimize(response);
        });
        report("submit_crash_report of a 1 MB log", command, bare, 1.3);
    }
    fake.stop();
    return failures == 0 ? 0 : 1;
}
