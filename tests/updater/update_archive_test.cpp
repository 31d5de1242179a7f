/*
 * Exercises unpack_update_archive with packages made in memory by make_package, written to a fresh
 * temporary folder and unpacked into an "out" folder created beforehand. The first test expects
 * both program files with their contents and an executable program. The second runs a table of bad
 * packages and expects a refusal that begins with the same message for each.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "updater/update_archive.h"
#include "updater/update_package.h"

using namespace vextral;
using vextral::testing::PackageEntry;
namespace fs = std::filesystem;

TEST(UpdateArchive, ExactlyTheTwoProgramFilesUnpack) {
    vextral::testing::TempDir dir;
    auto package = dir / "p.tar.gz";
    // One name carries a leading "./" and the other does not, so both spellings have to be
    // accepted and land directly in "out".
    vextral::testing::write_text(package, vextral::testing::make_package({{"./vextral", "#!/bin/sh\n"}, {"vextral_desktop.so", "so"}}),
                                 fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir / "out");
    ASSERT_TRUE(updater::unpack_update_archive(package, dir / "out", 1024));
    EXPECT_EQ(vextral::testing::read_text(dir / "out" / "vextral"), "#!/bin/sh\n");
    EXPECT_EQ(vextral::testing::read_text(dir / "out" / "vextral_desktop.so"), "so");
    EXPECT_NE(fs::status(dir / "out" / "vextral").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(UpdateArchive, AnythingElseRefusesThePackage) {
    const PackageEntry program{"vextral", "#!/bin/sh\n"};
    const PackageEntry module{"vextral_desktop.so", "so"};
    struct Case {
        std::string name;
        std::vector<PackageEntry> entries;
        // When not empty, raw is written as the package and entries is ignored.
        std::string raw;  // a package that is not made of entries
    } cases[] = {
        {"a third entry", {program, module, {"README", "x"}}},
        {"a folder", {{"bin", "", PackageEntry::Folder}, program, module}},
        {"a symbolic link", {{"vextral", "/bin/sh", PackageEntry::Symlink}, module}},
        {"a path out of the folder", {{"../vextral", "x"}, module}},
        {"an absolute path", {{"/vextral", "x"}, module}},
        {"the same file twice", {program, program, module}},
        {"the module missing", {program}},
        {"oversize", {{"vextral", std::string(2000, 'x')}, module}},
        {"not an archive", {}, "plain text, not gzip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vextral::testing::TempDir dir;
        auto package = dir / "p.tar.gz";
        vextral::testing::write_text(package, c.raw.empty() ? vextral::testing::make_package(c.entries) : c.raw,
                                     fs::perms::owner_read | fs::perms::owner_write);
        fs::create_directory(dir / "out");
        // The oversize case holds 2000 repeated bytes that compress far below 1024, so the limit
        // has to count unpacked bytes, not the package's own size.
        auto unpacked = updater::unpack_update_archive(package, dir / "out", 1024);
        ASSERT_FALSE(unpacked.has_value());
        EXPECT_TRUE(unpacked.error().starts_with("更新包内容无效")) << unpacked.error();
        // Seen from "out", the entry "../vextral" would land exactly here.
        EXPECT_FALSE(fs::exists(dir / "vextral")) << "nothing lands outside the folder";
    }
}
