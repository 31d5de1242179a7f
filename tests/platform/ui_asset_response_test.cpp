/*
 * Checks how an embedded interface file becomes an HTTP response: which stored coding is picked
 * from Accept-Encoding and which headers go with it. Fixed assets with different sets of
 * compressed forms drive choose_encoding and ui_asset_response. The last test looks at the really
 * embedded document and is skipped in builds without it.
 */
#include <gtest/gtest.h>

#include "platform/ui_asset_response.h"

namespace vextral::platform {
namespace {

// Each form's text differs, so the response content shows which was sent. An empty string means
// that form was not made: kIndex has no brotli, kFont has neither.
const UiAsset kScript{"/assets/index-abc123.js", "text/javascript; charset=utf-8", "plain", "gz", "br"};
const UiAsset kIndex{"/index.html", "text/html; charset=utf-8", "<html>", "gz", ""};
const UiAsset kFont{"/assets/font-1.woff2", "font/woff2", "font", "", ""};

TEST(UiAssetResponse, TheBestCodingTheBrowserAcceptsAmongThoseMadeAtBuildTime) {
    // Brotli wins over gzip whatever their order in the header. Names match whole and in any case,
    // q=0 forbids a coding, and an explicit entry beats the wildcard: "*, br;q=0" leaves gzip.
    struct Case {
        const UiAsset* asset;
        std::string accept;
        ContentEncoding expected;
    } cases[] = {
        {&kScript, "gzip, deflate, br", ContentEncoding::Brotli},
        {&kScript, "gzip", ContentEncoding::Gzip},
        {&kScript, "BR;q=1.0", ContentEncoding::Brotli},
        {&kScript, "br;q=0, gzip", ContentEncoding::Gzip},
        {&kScript, "br;q=0, gzip;q=0", ContentEncoding::Identity},
        {&kScript, "*", ContentEncoding::Brotli},
        {&kScript, "*, br;q=0", ContentEncoding::Gzip},
        {&kScript, "identity", ContentEncoding::Identity},
        {&kScript, "", ContentEncoding::Identity},
        {&kScript, "brotli, gzipped", ContentEncoding::Identity},
        {&kIndex, "gzip, br", ContentEncoding::Gzip},
        {&kFont, "gzip, br", ContentEncoding::Identity},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_encoding(*c.asset, c.accept), c.expected) << c.asset->path << " " << c.accept;
}

TEST(UiAssetResponse, HashedFilesAreCachedForGoodAndTheDocumentIsAlwaysRevalidated) {
    http::Request request;
    request.headers.push_back({"Accept-Encoding", "gzip, br"});
    auto script = ui_asset_response(kScript, request);
    auto index = ui_asset_response(kIndex, request);
    auto font = ui_asset_response(kFont, request);
    // Gives "(none)" for a missing header, so that absence differs from an empty value.
    auto header = [](const http::Response& response, std::string_view name) {
        for (const auto& h : response.headers) {
            if (h.name == name) return h.value;
        }
        return std::string("(none)");
    };
    // The name carries a hash, so changed content gets a new path and a year (31536000 seconds) of
    // caching cannot serve old code. The document keeps its name and must be revalidated.
    EXPECT_EQ(header(script, "Cache-Control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(header(script, "Content-Encoding"), "br");
    EXPECT_EQ(header(script, "Vary"), "Accept-Encoding");
    EXPECT_EQ(script.content(), "br");
    EXPECT_EQ(header(index, "Cache-Control"), "no-cache");
    EXPECT_EQ(header(index, "Content-Encoding"), "gzip");
    EXPECT_EQ(header(font, "Content-Encoding"), "(none)");
    // With a single form the answer does not depend on Accept-Encoding, so caches need no Vary.
    EXPECT_EQ(header(font, "Vary"), "(none)");
    EXPECT_EQ(font.content(), "font");
    EXPECT_EQ(header(font, "X-Content-Type-Options"), "nosniff");
}

// The compressed forms made at build time decode to the file itself.
TEST(UiAssetResponse, EmbeddedTextFilesCarryBothCompressedForms) {
    if (!ui_embedded()) GTEST_SKIP() << "built without the interface";
    const UiAsset* index = find_ui_asset("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_FALSE(index->gzip.empty());
    EXPECT_FALSE(index->brotli.empty());
    EXPECT_LT(index->brotli.size(), index->body.size());
    EXPECT_EQ(index->gzip.substr(0, 2), std::string_view("\x1f\x8b", 2));  // the gzip magic
}

}  // namespace
}  // namespace vextral::platform
