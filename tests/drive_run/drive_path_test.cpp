// Path arithmetic on the drive, shared by every run kind: what each helper
// makes of the root, of trailing "/"s and of a name without a folder.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "drive_run/drive_path.h"

namespace vextral::drive_run {
namespace {

TEST(DrivePath, FoldersAndNamesOfAPath) {
    struct Case {
        std::string_view path;
        std::string_view parent;         // parent_path
        std::string_view folder;         // folder_of
        std::string_view listed_folder;  // parent_folder
        std::string_view name;           // last_name
        std::string_view segment;        // last_segment
    } cases[] = {
        {"/a/b.txt", "/a", "/a", "/a/", "b.txt", "b.txt"},
        {"/a/b", "/a", "/a", "/a/", "b", "b"},
        {"/b.txt", "", "/", "/", "b.txt", "b.txt"},
        {"b.txt", "", "/", "/", "b.txt", "b.txt"},
        {"/a/b/", "/a/b", "/a/b", "/a/b/", "", "b"},
        {"/a/b//", "/a/b/", "/a/b/", "/a/b//", "", "b"},
        {"/", "", "/", "/", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(parent_path(c.path), c.parent);
        EXPECT_EQ(folder_of(c.path), c.folder);
        EXPECT_EQ(parent_folder(std::string(c.path)), c.listed_folder);
        EXPECT_EQ(last_name(c.path), c.name);
        EXPECT_EQ(last_segment(c.path), c.segment);
    }
}

TEST(DrivePath, JoiningAndTrimming) {
    struct Case {
        std::string_view dir;
        std::string_view trimmed;  // trim_slashes
        std::string_view kept;     // without_trailing_slashes
        std::string_view child;    // child_path(dir, "a")
    } cases[] = {
        {"/x", "/x", "/x", "/x/a"},
        {"/x/", "/x", "/x", "/x/a"},
        {"/a//", "/a", "/a", "/a/a"},
        {"/", "", "/", "/a"},
        {"", "", "", "/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(trim_slashes(c.dir), c.trimmed);
        EXPECT_EQ(without_trailing_slashes(std::string(c.dir)), c.kept);
        EXPECT_EQ(child_path(c.dir, "a"), c.child);
    }
}

TEST(DrivePath, NamesFromOutsideThatMayNotBecomePaths) {
    struct Case {
        std::string_view name;
        bool safe, usable;
    } cases[] = {
        {"", false, false},     {".", false, false},         {"..", false, false},
        {"a/b", false, false},  {"a\x01", false, true},      {"tab\t", false, true},
        {"del\x7F", false, true}, {"第1集 (final).mp4", true, true}, {"...", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_safe_name(c.name), c.safe);
        EXPECT_EQ(is_usable_name(c.name), c.usable);
    }
    EXPECT_TRUE(is_clean_item_path("/a/b/c.txt", "c.txt"));
    EXPECT_FALSE(is_clean_item_path("/a/../c.txt", "c.txt"));
    EXPECT_FALSE(is_clean_item_path("/a//c.txt", "c.txt"));
    EXPECT_FALSE(is_clean_item_path("/a/b/d.txt", "c.txt"));
    EXPECT_TRUE(lies_strictly_below("/备份/电影/a", "/备份/电影/"));
    EXPECT_FALSE(lies_strictly_below("/备份/电影", "/备份/电影"));
    EXPECT_FALSE(lies_strictly_below("/备份/电影2/a", "/备份/电影"));
    EXPECT_FALSE(lies_strictly_below("/a", "/"));
}

}  // namespace
}  // namespace vextral::drive_run
