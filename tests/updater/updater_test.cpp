/*
 * Runs the updater from feed check to switched install, against a local fake service and a real
 * install tree in a temporary folder. The fixture lays out version 0.1.0 as current, release()
 * describes an update whose program is a shell script, and updater() builds an Updater that
 * records its events. Tests then judge the result by the returned value or error, the requests the
 * fake saw, the target of the "current" link and the folders left under "versions". Since the link
 * decides which version is installed, tests that install more than once point it back to 0.1.0
 * between attempts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "fakes/fake_maker_service.h"
#include "platform/secure_random.h"
#include "support/temp_dir.h"
#include "updater/update_package.h"
#include "updater/updater.h"

using namespace vextral;
using vextral::testing::FakeRelease;
using vextral::testing::ScriptedAnswer;
namespace fs = std::filesystem;

namespace {

// The tests keep their Updater objects in local variables or temporaries, so these are gone before
// the members their event callback writes to.
class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest() {
        fake_.start();
        vextral::testing::make_layout(root(), "0.1.0");
        // An older version still lying there, which a successful update clears.
        vextral::testing::write_text(root() / "versions" / "0.0.9" / "vextral", "old", fs::perms::owner_all);
    }

    fs::path root() const { return dir_ / "vextral"; }

    // Without in_layout the config has no layout, as for a program run from elsewhere. tune runs
    // last, so it can override anything set here. The method shares its name with the namespace,
    // but a name before "::" is not looked up among functions, so updater::Updater still finds the
    // type.
    std::unique_ptr<updater::Updater> updater(bool in_layout = true, std::function<void(updater::UpdaterConfig&)> tune = {}) {
        updater::UpdaterConfig config{.service_url = fake_.url(),
                                      .public_key = vextral::testing::fake_updater_public_key(),
                                      .current_version = "0.1.0"};
        if (in_layout) config.layout = updater::find_install_layout(root() / "versions" / "0.1.0" / "vextral");
        config.install.version_check_limit = std::chrono::milliseconds(5000);
        if (tune) tune(config);
        return std::make_unique<updater::Updater>(std::move(config), [this](const nlohmann::ordered_json& event) {
            // An update may run on another thread, as in OneUpdateAtATimeAndTheLimits, so the
            // events are added under a lock.
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        });
    }

    // The script prints the same version that the release announces, because an install is refused
    // when the two differ. Tests change single fields of the returned value to make a release that
    // must fail.
    FakeRelease release(const std::string& version = "0.2.0", int exit_code = 0) {
        FakeRelease r;
        r.version = version;
        r.artefact = vextral::testing::make_package(vextral::testing::program_files(vextral::testing::script_program(exit_code, version)));
        return r;
    }

    std::string current_target() const { return fs::read_symlink(root() / "current").string(); }
    // Runs the program through the link, so this fails both for a dangling link and for a program
    // that cannot report its version.
    bool current_starts() const { return updater::printed_version(root() / "current" / "vextral", std::chrono::seconds(5)).has_value(); }
    // Counts over the fake's whole request history, so a test that makes several attempts must
    // compare with an earlier count.
    std::size_t artefact_requests() const {
        std::size_t count = 0;
        for (const auto& r : fake_.requests()) count += r.path.starts_with("/__fake/artefacts/");
        return count;
    }
    // Lists whatever lies in "versions", so comparing with an exact list also reveals leftover
    // temporary entries. Directory order is unspecified, hence the sort.
    std::vector<std::string> version_folders() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root() / "versions")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    vextral::testing::FakeMakerService fake_{std::string(64, 'a')};
    vextral::testing::TempDir dir_;
    std::mutex mutex_;
    std::vector<nlohmann::ordered_json> events_;
};

}  // namespace

TEST_F(UpdaterTest, FeedAnswersGiveAReleaseNothingOrAnError) {
    auto u = updater(false);
    // A case with both version and error empty expects a check that succeeds and finds no update.
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        std::string version;  // empty: no update
        std::string error;
    } cases[] = {
        {"204", {204, ""}, "", ""},
        {"same version", {200, R"({"version":"0.1.0","url":"https://x/p","signature":"s"})"}, "", ""},
        {"older", {200, R"({"version":"0.0.9","url":"https://x/p","signature":"s"})"}, "", ""},
        {"pre-release of the running one", {200, R"({"version":"0.1.0-rc.1","url":"https://x/p","signature":"s"})"}, "", ""},
        {"newer pre-release", {200, R"({"version":"0.2.0-beta","notes":"n","pub_date":"d","url":"https://x/p","signature":"s"})"}, "0.2.0-beta", ""},
        {"this build's platform",
         {200, R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://x/w","signature":"w"},"linux-x86_64":{"url":"https://x/l","signature":"l"}}})"},
         "0.3.0", ""},
        {"another platform only",
         {200, R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://x/w","signature":"w"}}})"},
         "", "更新信息中没有适用于本系统的更新包"},
        {"no version", {200, R"({"url":"https://x/p","signature":"s"})"}, "", "更新信息无效"},
        {"bad version", {200, R"({"version":"latest","url":"https://x/p","signature":"s"})"}, "", "更新版本号无效: latest"},
        {"duplicate member", {200, R"({"version":"0.2.0","version":"0.3.0","url":"https://x/p","signature":"s"})"}, "", "更新信息无效"},
        {"500", {500, "down"}, "", "检查更新失败: 服务器异常，请稍后重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One Updater serves the whole table, so an error in one case must not spoil the check in
        // the next.
        fake_.script("/api/v1/webui-updater", c.answer);
        auto found = u->check();
        if (!c.error.empty()) {
            ASSERT_FALSE(found.has_value());
            EXPECT_EQ(found.error(), c.error);
        } else {
            ASSERT_TRUE(found.has_value()) << found.error();
            // There are two levels here: found tells whether the check worked, and *found whether
            // there is a release to offer.
            EXPECT_EQ(*found ? (*found)->version : "", c.version);
        }
    }
    fake_.clear_scripts();
    fake_.set_release(release("0.3.0"));
    // Without a running version to compare with, nothing counts as newer.
    auto unversioned = updater(false, [](updater::UpdaterConfig& config) { config.current_version = "dev"; })->check();
    ASSERT_TRUE(unversioned);
    EXPECT_FALSE(*unversioned);
    auto found = u->check();
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->url, fake_.url() + "/__fake/artefacts/vextral-update.tar.gz");
}

TEST_F(UpdaterTest, OutsideTheLayoutNothingIsDownloaded) {
    fake_.set_release(release());
    auto result = updater(false)->download_and_install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "当前安装方式不支持应用内更新");
    // The refusal comes before the feed is even asked, not just before the package is fetched.
    EXPECT_TRUE(fake_.requests().empty());
    // A folder that only looks like the layout is no layout either.
    fs::remove(root() / "current");
    // The program path says 0.1.0 while the link now names 0.0.9, so the running program is not
    // the one the link would start.
    fs::create_directory_symlink("versions/0.0.9", root() / "current");
    EXPECT_FALSE(updater::find_install_layout(root() / "versions" / "0.1.0" / "vextral"));
    EXPECT_FALSE(updater::find_install_layout(dir_ / "build" / "src" / "vextral"));
}

TEST_F(UpdaterTest, ASuccessSwitchesKeepsOnePreviousVersionAndRestarts) {
    auto r = release();
    // The padding follows the script's "exit 0" line and is itself a shell comment, so the program
    // still runs and reports 0.2.0.
    r.artefact = vextral::testing::make_package(
        vextral::testing::program_files(vextral::testing::script_program(0, "0.2.0") + std::string(300'000, '#')));
    fake_.set_release(r);
    auto result = updater()->download_and_install();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(current_target(), "versions/0.2.0");
    EXPECT_TRUE(current_starts());
    // The version that was running stays as the previous one, and 0.0.9 from the fixture is
    // removed.
    EXPECT_EQ(version_folders(), (std::vector<std::string>{"0.1.0", "0.2.0"}));
    // The returned path goes through the link, not the version folder, so starting it runs
    // whatever version is current.
    EXPECT_EQ(*result, root() / "current" / "vextral");

    // Started with the length, progress adding up to it, then Finished.
    ASSERT_GE(events_.size(), 3u);
    EXPECT_EQ(events_.front()["event"], "Started");
    // The length and the progress sum are compared with the compressed package as sent, not with
    // the unpacked files.
    EXPECT_EQ(events_.front()["data"]["contentLength"], r.artefact.size());
    EXPECT_EQ(events_.back().dump(), R"({"event":"Finished"})");
    std::uint64_t sum = 0;
    // Skips the first and last events, which are Started and Finished; everything between has to
    // be Progress.
    for (std::size_t i = 1; i + 1 < events_.size(); ++i) {
        EXPECT_EQ(events_[i]["event"], "Progress");
        sum += events_[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(sum, r.artefact.size());
}

// Each case starts from a good release and spoils one thing. Errors that show in the feed, the
// signature's key id or a redirect must stop the update before the artefact is requested; the
// others need its bytes or its transfer. For example, a foreign key id is refused with no
// download, but a flipped byte is found only after one.
TEST_F(UpdaterTest, APackageThatFailsItsCheckSwitchesNothing) {
    struct Case {
        std::string name;
        std::function<void(FakeRelease&)> change;
        std::string error;
        bool downloads;
    } cases[] = {
        {"another key id", [](FakeRelease& r) { r.signing = FakeRelease::Signing::OtherKeyId; }, "更新包签名的密钥与更新公钥不符", false},
        {"a flipped byte", [](FakeRelease& r) { r.signing = FakeRelease::Signing::FlippedByte; }, "更新包签名验证失败", true},
        {"an http URL elsewhere", [](FakeRelease& r) { r.plain_http_elsewhere = true; }, "更新包地址必须使用 HTTPS", false},
        {"a redirect to plain http elsewhere", [](FakeRelease& r) { r.redirect = FakeRelease::Redirect::PlainHttpElsewhere; },
         "更新包的重定向地址必须使用 HTTPS", false},
        {"a program that prints another version", [](FakeRelease& r) {
             r.artefact = vextral::testing::make_package(vextral::testing::program_files(vextral::testing::script_program(0, "0.1.0")));
         }, "更新包版本与发布信息不一致", true},
        {"a wrong Content-Length", [](FakeRelease& r) { r.wrong_length = true; }, "下载更新失败: 网络请求失败，请稍后重试", true},
        {"a failing --version", [](FakeRelease& r) {
             r.artefact = vextral::testing::make_package(vextral::testing::program_files(vextral::testing::script_program(3)));
         }, "新版本程序无法启动，未安装更新", true},
        {"a package with a third entry", [](FakeRelease& r) {
             // This script prints no version either, so the expected message also shows that the
             // contents are checked before the program is run.
             auto files = vextral::testing::program_files(vextral::testing::script_program(0));
             files.push_back({"extra", "x"});
             r.artefact = vextral::testing::make_package(files);
         }, "更新包内容无效: 多余的条目 extra", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = release();
        c.change(r);
        fake_.set_release(r);
        // The fake keeps the requests of earlier cases, so only a rise during this attempt counts
        // as a download.
        auto before = artefact_requests();
        auto result = updater()->download_and_install();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(artefact_requests() > before, c.downloads);
        EXPECT_EQ(current_target(), "versions/0.1.0");
        EXPECT_TRUE(current_starts());
        // 0.0.9 must still be there: old versions are cleared after a successful switch, not by a
        // failed attempt.
        EXPECT_EQ(version_folders(), (std::vector<std::string>{"0.0.9", "0.1.0"})) << "no download or partial folder left";
    }
}

TEST_F(UpdaterTest, ALegacySignatureAndATopLevelPackageInstall) {
    // Covers two accepted alternatives in one install: the older signature form, and a package
    // described outside the "platforms" object.
    auto r = release("0.3.0");
    r.signing = FakeRelease::Signing::Legacy;
    r.in_platforms = false;
    fake_.set_release(r);
    auto result = updater()->download_and_install();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(current_target(), "versions/0.3.0");
}

TEST_F(UpdaterTest, ARedirectWithinTheRuleIsFollowed) {
    auto r = release();
    // The accepted counterpart of the plain http redirect refused in the table above.
    r.redirect = FakeRelease::Redirect::Here;
    fake_.set_release(r);
    auto result = updater()->download_and_install();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(current_target(), "versions/0.2.0");
}

// Throwing from after_step cuts the install off right after a chosen step, as if the process had
// ended there. Whatever the step, the link must name a version that starts, and a new attempt must
// succeed on top of the remains.
TEST_F(UpdaterTest, AStopAfterAnyStepLeavesAStartableCurrent) {
    using Step = updater::InstallStep;
    for (auto step : {Step::Downloaded, Step::Unpacked, Step::Checked, Step::Renamed, Step::Switched, Step::Pruned}) {
        SCOPED_TRACE(static_cast<int>(step));
        // The previous round ended with the link on 0.2.0, so it is put back before the next
        // Updater looks for its layout. The 0.2.0 folder stays, which means that later rounds also
        // install over a version folder that already exists.
        fs::remove(root() / "current");
        fs::create_directory_symlink("versions/0.1.0", root() / "current");
        fake_.set_release(release());
        // A type of its own, so EXPECT_THROW cannot be satisfied by some other exception from the
        // updater.
        struct Stop {};
        auto u = updater(true, [step](updater::UpdaterConfig& config) {
            config.install.after_step = [step](Step done) {
                if (done == step) throw Stop{};
            };
        });
        EXPECT_THROW((void)u->download_and_install(), Stop);
        // The link changes at Switched. A stop at Renamed has the new folder in place but still
        // leaves 0.1.0 current, while a stop at Pruned comes after the switch.
        bool switched = step == Step::Switched || step == Step::Pruned;
        EXPECT_EQ(current_target(), switched ? "versions/0.2.0" : "versions/0.1.0");
        EXPECT_TRUE(current_starts());
        // The next attempt clears what the stopped one left and installs.
        fs::remove(root() / "current");
        fs::create_directory_symlink("versions/0.1.0", root() / "current");
        ASSERT_TRUE(updater()->download_and_install());
        EXPECT_EQ(current_target(), "versions/0.2.0");
        EXPECT_EQ(version_folders(), (std::vector<std::string>{"0.1.0", "0.2.0"}));
    }
}

TEST_F(UpdaterTest, OneUpdateAtATimeAndTheLimits) {
    auto r = release();
    // A module that does not compress, so the package comes in several pieces.
    std::string noise(512 * 1024, '\0');
    platform::fill_random({reinterpret_cast<unsigned char*>(noise.data()), noise.size()});
    r.artefact = vextral::testing::make_package({{"vextral", vextral::testing::script_program(0, "0.2.0")}, {"vextral_desktop.so", noise}});
    r.chunk_pause = std::chrono::milliseconds(100);
    fake_.set_release(r);
    auto u = updater();
    auto first = std::async(std::launch::async, [&] { return u->download_and_install(); });
    // Waits until the first update has requested its package, so it is surely under way when the
    // second call is made. Without this the two could start in either order.
    fake_.wait_for_requests("/__fake/artefacts/vextral-update.tar.gz", 1);
    auto second = u->download_and_install();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "更新正在进行中");
    // The refused second call must not disturb the first, which still has to finish.
    EXPECT_TRUE(first.get());

    // Back on the old version, so the install is in the layout again.
    fs::remove(root() / "current");
    fs::create_directory_symlink("versions/0.1.0", root() / "current");
    fake_.set_release(release("0.3.0"));
    // Even this small package is larger than 100 bytes, so the limit applies before anything can
    // be installed.
    auto small = updater(true, [](updater::UpdaterConfig& config) { config.max_package_bytes = 100; });
    EXPECT_EQ(small->download_and_install().error(), "更新包过大");
    auto keyless = updater(true, [](updater::UpdaterConfig& config) { config.public_key.clear(); });
    EXPECT_EQ(keyless->download_and_install().error(), "未配置更新公钥");
}

// The feed check follows a redirect only on the service's own host, and only
// to an address a package may have: a feed from elsewhere is never read.
TEST_F(UpdaterTest, TheFeedCheckRefusesARedirectToAnotherHost) {
    httplib::Server elsewhere;
    // Atomic because the handler runs on a server thread while the test reads the count.
    std::atomic<int> elsewhere_hits{0};
    elsewhere.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++elsewhere_hits;
        // 9.9.9 is newer than the running 0.1.0, so a followed redirect would show up as an
        // offered update as well as a hit.
        res.set_content(R"({"version":"9.9.9","url":"https://x/p","signature":"s"})", "application/json");
    });
    // Binding comes before listening because the port is picked here, and the redirect handler
    // below needs it.
    const int elsewhere_port = elsewhere.bind_to_any_port("127.0.0.2");
    std::thread elsewhere_thread([&] { elsewhere.listen_after_bind(); });
    httplib::Server service;
    service.Get("/api/v1/webui-updater", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://127.0.0.2:" + std::to_string(elsewhere_port) + "/feed");
    });
    // The service URL may have a path of its own: with base + "/same-host" the feed path is
    // appended to it. The redirect to "/feed" leaves that path but stays on the host, which is
    // allowed.
    service.Get("/same-host/api/v1/webui-updater", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/feed");
    });
    // The 204 means no update, so a successful but empty check shows that this address was
    // reached.
    service.Get("/feed", [&](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    const int service_port = service.bind_to_any_port("127.0.0.1");
    std::thread service_thread([&] { service.listen_after_bind(); });
    while (!elsewhere.is_running() || !service.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const auto base = "http://127.0.0.1:" + std::to_string(service_port);
    auto away = updater(false, [&](updater::UpdaterConfig& config) { config.service_url = base; })->check();
    ASSERT_FALSE(away.has_value());
    EXPECT_EQ(away.error(), "检查更新失败: 更新信息的重定向地址必须使用 HTTPS 且不离开更新服务");
    // The error alone could also come after a request, so the count proves that the other host was
    // not contacted.
    EXPECT_EQ(elsewhere_hits.load(), 0);
    auto same_host = updater(false, [&](updater::UpdaterConfig& config) { config.service_url = base + "/same-host"; })->check();
    ASSERT_TRUE(same_host.has_value()) << same_host.error();
    EXPECT_FALSE(*same_host);

    // listen_after_bind returns once its server is stopped, so both stops must come before the
    // joins.
    service.stop();
    elsewhere.stop();
    service_thread.join();
    elsewhere_thread.join();
}
