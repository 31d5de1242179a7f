#include "platform/ui_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "platform/ui_asset_response.h"

namespace vextral::platform {
namespace {

TEST(UiAssets, UnknownPathsAreNotFound) {
    EXPECT_EQ(find_ui_asset("/no-such-file.js"), nullptr);
    EXPECT_EQ(find_ui_asset(""), nullptr);
    EXPECT_EQ(find_ui_asset("index.html"), nullptr);  // paths start with a slash
    EXPECT_EQ(find_ui_asset("/../CMakeLists.txt"), nullptr);
}

// Every file the page document loads is embedded, with a type a browser accepts.
TEST(UiAssets, TheDocumentAndEverythingItLoadsAreEmbedded) {
    if (!ui_embedded()) GTEST_SKIP() << "built without the interface";
    const UiAsset* index = find_ui_asset("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(find_ui_asset("/"), index);
    EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
    const std::string html(index->body);
    EXPECT_NE(html.find("<div id=\"root\">"), std::string::npos);

    const std::regex reference(R"re((?:src|href)="(/[^"]+)")re");
    int references = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
        const std::string path = (*it)[1];
        const UiAsset* asset = find_ui_asset(path);
        ASSERT_NE(asset, nullptr) << path;
        EXPECT_FALSE(asset->body.empty()) << path;
        if (path.ends_with(".js")) {
            EXPECT_EQ(asset->content_type, "text/javascript; charset=utf-8");
        } else if (path.ends_with(".css")) {
            EXPECT_EQ(asset->content_type, "text/css; charset=utf-8");
        } else if (path.ends_with(".svg")) {
            EXPECT_EQ(asset->content_type, "image/svg+xml");
        }
        ++references;
    }
    EXPECT_GE(references, 3);  // the icon, the script and the style sheet
}

// The sign-in page's own document, where the build has one, is a page like
// the interface's: typed as one and revalidated at every load.
TEST(UiAssets, TheSignInDocumentIsEmbeddedLikeTheInterfacesDocument) {
    const UiAsset* signin = find_ui_asset("/signin.html");
    if (!signin) GTEST_SKIP() << "built without the sign-in document";
    EXPECT_EQ(signin->content_type, "text/html; charset=utf-8");
    EXPECT_FALSE(signin->body.empty());
    const auto response = ui_asset_response(*signin, http::Request{});
    const auto cache = std::ranges::find(response.headers, std::string("Cache-Control"), &http::Header::name);
    ASSERT_NE(cache, response.headers.end());
    EXPECT_EQ(cache->value, "no-cache");
}

}  // namespace
}  // namespace vextral::platform
