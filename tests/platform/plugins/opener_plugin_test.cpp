/*
 * Sends addresses to the headless opener plugin through the router and checks which it accepts. An
 * accepted address comes back unchanged in an openInPage object, and each refused one gets the
 * same error text.
 */
#include <gtest/gtest.h>

#include "platform/plugins/plugin_router.h"

using namespace vextral::platform;

namespace {

TEST(OpenerPlugin, OnlyWebMailAndPhoneLinksAreOpened) {
    PluginRouter router;
    install_plugins(router, {.db_path = [] { return std::filesystem::path("/x/vextral.db"); },
                             .store_dir = "/x",
                             .headless = true,
                             .version = "1"});
    // The scheme is matched without regard to case, and http needs its two slashes. A space or
    // line break refuses an address whose scheme is fine.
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
        // The outer result tells whether the command exists, the inner one whether it succeeded.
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
