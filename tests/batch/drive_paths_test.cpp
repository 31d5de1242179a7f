/*
 * Pins down the path arithmetic and option reading that batch runs rest on, using plain values and
 * no drive. The path helpers are checked first, then the function that turns a scanned file, its
 * source folders and a target into a destination. The last test reads options from JSON in both
 * accepted forms and compares error texts word for word.
 */
#include <gtest/gtest.h>

#include "batch/batch_options.h"
#include "batch/drive_paths.h"

using namespace vextral::batch;

namespace {

// The parent keeps its closing slash, so a path already ending in one is its own parent. Depth is
// the number of slashes plus one: "/a/b/c" has three and gives 4. Chunks round up, so 250 items by
// 100 need 3, while 200 fill exactly 2.
TEST(DrivePaths, ParentAndDepth) {
    EXPECT_EQ(parent_folder("/a/b.txt"), "/a/");
    EXPECT_EQ(parent_folder("/b.txt"), "/");
    EXPECT_EQ(parent_folder("b.txt"), "/");
    EXPECT_EQ(parent_folder("/a/b/"), "/a/b/");
    EXPECT_EQ(path_depth("/a/b/c"), 4u);
    EXPECT_EQ(path_depth("/a/b"), 3u);
    EXPECT_EQ(chunk_count(250, 100), 3u);
    EXPECT_EQ(chunk_count(200, 100), 2u);
    EXPECT_EQ(chunk_count(0, 100), 0u);
}

// Only the text after a dot is compared, ignoring case, and types are written without the dot.
// "mkv" alone has no extension, whereas "name." has an empty one.
TEST(DrivePaths, FileTypes) {
    std::vector<std::string> types = {"MP4", "mkv"};
    EXPECT_TRUE(matches_file_types("a.mp4", types));
    EXPECT_TRUE(matches_file_types("b.MKV", types));
    EXPECT_FALSE(matches_file_types("mkv", types));
    EXPECT_FALSE(matches_file_types("a.mp4", {".mp4"}));
    EXPECT_TRUE(matches_file_types("name.", {""}));
    EXPECT_FALSE(matches_file_types("name", {""}));
}

// The last name of the matching source is kept below the target: source "/media/Movies" turns
// "/media/Movies/2023/a.mkv" into "/backup/Movies/2023/". A source matches whole path parts only,
// so "/a" must not claim "/ab/x.txt". The root adds no name, and a source that is the file itself
// yields the target exactly as given, without a closing slash.
TEST(DrivePaths, ScanDestinations) {
    struct Case {
        std::string file;
        std::vector<std::string> sources;
        std::string target, dest, newname;
    } cases[] = {
        {"/media/Movies/2023/a.mkv", {"/media/Movies"}, "/backup/", "/backup/Movies/2023/", "a.mkv"},
        {"/media/Movies/b.mkv", {"/media/Movies"}, "/backup/", "/backup/Movies/", "b.mkv"},
        {"/ab/x.txt", {"/a", "/ab"}, "/t", "/t/ab/", "x.txt"},
        {"/ab/x.txt", {"/a", "/ab"}, "/t//", "/t/ab/", "x.txt"},
        {"/x.txt", {"/"}, "/t/", "/t/", "x.txt"},
        {"/d/x.txt", {"/other"}, "/t", "/t/d/", "x.txt"},
        {"/s/x.txt", {"/s/x.txt"}, "/t", "/t", "x.txt"},
    };
    for (const auto& c : cases) {
        vextral::file_api::FileItem item;
        item.path = c.file;
        item.server_filename = c.file.substr(c.file.rfind('/') + 1);
        auto got = build_scan_dest_dir(item, c.sources, c.target);
        EXPECT_EQ(got.path, c.file);
        EXPECT_EQ(got.dest, c.dest) << c.file << " -> " << c.target;
        EXPECT_EQ(got.newname, c.newname) << c.file;
        EXPECT_FALSE(got.ondup);
    }
}

// The array form is positional: recursive, file_types, target_type. It needs all three, while the
// object form may leave out file_types or set it to null.
TEST(BatchOptionsReader, Forms) {
    struct Case {
        std::string json, error;
    } cases[] = {
        {R"({"recursive":true,"target_type":"all","x":1})", ""},
        {R"({"recursive":true,"file_types":null,"target_type":"all"})", ""},
        {R"([false,["mkv"],"files_only"])", ""},
        {R"({"recursive":true})", "missing field `target_type`"},
        {R"({"target_type":"all"})", "missing field `recursive`"},
        {R"({"recursive":"yes","target_type":"all"})", R"(invalid type: string "yes", expected a boolean)"},
        {R"("all")", R"(invalid type: string "all", expected struct BatchOptions)"},
        {R"([true,null])", "invalid length 2, expected struct BatchOptions with 3 elements"},
    };
    for (const auto& c : cases) {
        auto options = read_batch_options(nlohmann::json::parse(c.json));
        if (c.error.empty()) {
            // The streamed part is evaluated only when the check fails, so error() is not read
            // from a result that holds options.
            EXPECT_TRUE(options) << c.json << ": " << options.error();
        } else {
            ASSERT_FALSE(options) << c.json;
            EXPECT_EQ(options.error(), c.error) << c.json;
        }
    }
    auto options = read_batch_options(nlohmann::json::parse(R"([false,["mkv"],"files_only"])"));
    EXPECT_EQ(options->file_types, std::vector<std::string>{"mkv"});
    EXPECT_EQ(options->target_type, "files_only");
}

}  // namespace
