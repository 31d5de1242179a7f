/*
 * Checks the opener plugin in both of its modes. Headless, an accepted address is handed back for
 * the page to open; on the desktop it is passed to xdg-open, which a recording script found
 * through PATH replaces here. Both go through the same router command.
 */
#include <gtest/gtest.h>

#include "plugins/plugin_router.h"

using namespace vextral::platform;
using namespace vextral::plugins;

namespace {

TEST(OpenerPlugin, OnlyWebMailAndPhoneLinksAreOpened) {
    PluginRouter router;
    install_plugins(router, {.db_path = [] { return std::filesystem::path("/x/vextral.db"); },
                             .app_data_dir = "/x",
                             .headless = true,
                             .version = "1"});
    // The refused half covers other schemes, a missing "//", something that reads as a
    // command-line option, and whitespace after a good scheme.
    const struct {
        std::string url;
        bool opened;
    } cases[] = {
        {"https://pan.example.com/s/1abc?pwd=x", true},
        {"http://127.0.0.1:8080/", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:someone@example.com", true},
        {"tel:+861234567", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<script>", false},
        {"ftp://example.com", false},
        {"http:example.com", false},
        {"--help", false},
        {"https://example.com/a b", false},
        {"https://example.com/\nx", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto result = router.invoke("plugin:opener|open_url", {{"url", c.url}}, false);
        ASSERT_TRUE(result) << c.url;
        EXPECT_EQ(result->has_value(), c.opened) << c.url;
        if (c.opened) {
            EXPECT_EQ(result->value().dump(), nlohmann::ordered_json({{"openInPage", c.url}}).dump());
        } else {
            EXPECT_EQ(result->error(), "无法打开该链接: 只允许 http、https、mailto 和 tel 地址") << c.url;
        }
    }
}

}  // namespace

#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "support/temp_dir.h"

namespace {

// A stand-in for xdg-open that records its arguments, one per line.
TEST(OpenerPlugin, OnTheDesktopTheAddressIsOneArgumentOfXdgOpenWithoutAShell) {
    // PATH is changed for the whole test process: the temporary folder comes first so that the
    // script is found as xdg-open, and the system folders stay because the script needs mv.
    vextral::testing::TempDir dir;
    auto fake = dir / "xdg-open";
    // The arguments go to a temporary name and are then renamed, so the waiting loop below cannot
    // see a half-written file.
    std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                           "mv \"$0.args.tmp\" \"$0.args\"\n";
    ::chmod(fake.c_str(), 0755);
    ::setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);

    PluginRouter router;
    install_plugins(router, {.db_path = [] { return std::filesystem::path("/x/vextral.db"); },
                             .app_data_dir = "/x",
                             .headless = false,
                             .version = "1"});
    // Full of shell syntax that would create the file pwned if a shell ran it. ${IFS} takes the
    // place of a space, which the plugin would refuse.
    const std::string url = "https://example.com/?q=1;touch${IFS}" + (dir / "pwned").string() + "&x=$(id)|`id`";
    auto result = router.invoke("plugin:opener|open_url", {{"url", url}}, false);
    ASSERT_TRUE(result && *result) << (result ? result->error() : "not found");
    // Null, because the page has nothing left to open.
    EXPECT_EQ(result->value().dump(), "null");

    auto args = dir / "xdg-open.args";
    // The command may return before the script has finished, so wait up to 500 times 10 ms, five
    // seconds in all.
    for (int i = 0; i < 500 && !std::filesystem::exists(args); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(args);
    std::string recorded((std::istreambuf_iterator<char>(in)), {});
    // One line equal to the address proves a single, unaltered argument; a split would give
    // several lines.
    EXPECT_EQ(recorded, url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

}  // namespace
