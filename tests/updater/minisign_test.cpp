#include <gtest/gtest.h>

#include <sodium.h>

#include "fakes/fake_maker_updates.h"
#include "support/temp_dir.h"
#include "updater/minisign.h"
#include "updater/update_package.h"

using namespace vextral;
using vextral::testing::read_text;
namespace fs = std::filesystem;

namespace {
const fs::path kGolden = fs::path(VEXTRAL_TESTS_DIR) / "updater" / "golden";

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

std::string unbase64(const std::string& text) {
    std::string out(text.size(), '\0');
    std::size_t size = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &size,
                      nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(size);
    return out;
}

// Line `index` (0-based) of a signature file, changed by `edit`.
std::string edit_line(const std::string& file, int index, const std::function<std::string(std::string)>& edit) {
    std::istringstream in(file);
    std::string line, out;
    for (int i = 0; std::getline(in, line); ++i) out += (i == index ? edit(line) : line) + "\n";
    return out;
}

std::expected<void, std::string> verify(const std::string& key, const std::string& signature, const fs::path& file) {
    auto check = updater::MinisignCheck::start(key, signature);
    if (!check) return std::unexpected(check.error());
    check->update(read_text(file));
    return check->finish(file);
}

class GoldenMinisign : public ::testing::Test {
protected:
    std::string key = base64(read_text(kGolden / "golden.pub"));
    std::string prehashed = read_text(kGolden / "golden.txt.minisig");
    std::string legacy = read_text(kGolden / "golden.txt.legacy.minisig");
    fs::path file = kGolden / "golden.txt";
};
}  // namespace

TEST_F(GoldenMinisign, BothSignatureKindsVerify) {
    EXPECT_EQ(key.size(), 152u);
    EXPECT_TRUE(verify(key, base64(prehashed), file).has_value());
    EXPECT_TRUE(verify(key, base64(legacy), file).has_value());
    auto parsed = updater::parse_minisign_signature(base64(prehashed));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->prehashed);
    EXPECT_EQ(parsed->trusted_comment, "timestamp:1764547200\tfile:golden.txt");
    EXPECT_FALSE(updater::parse_minisign_signature(base64(legacy))->prehashed);
}

TEST_F(GoldenMinisign, EveryAlterationIsRefused) {
    vextral::testing::TempDir dir;
    auto flipped = dir / "golden.txt";
    auto text = read_text(file);
    text[3] ^= 0x20;
    vextral::testing::write_text(flipped, text, fs::perms::owner_read | fs::perms::owner_write);

    auto other_key_id = edit_line(prehashed, 1, [](std::string line) {
        auto raw = unbase64(line);
        raw[2] ^= 0x01;
        return base64(raw);
    });
    auto other_comment = edit_line(prehashed, 2, [](std::string line) { return line + " (edited)"; });
    auto other_global = edit_line(prehashed, 3, [](std::string line) {
        auto raw = unbase64(line);
        raw[10] ^= 0x01;
        return base64(raw);
    });
    struct Case {
        std::string name;
        std::string key;
        std::string signature;
        fs::path file;
        std::string error;
    } cases[] = {
        {"flipped file byte (ED)", key, base64(prehashed), flipped, "更新包签名验证失败"},
        {"flipped file byte (Ed)", key, base64(legacy), flipped, "更新包签名验证失败"},
        {"another key id", key, base64(other_key_id), file, "更新包签名的密钥与更新公钥不符"},
        {"altered trusted comment", key, base64(other_comment), file, "更新包签名的可信注释验证失败"},
        {"altered global signature", key, base64(other_global), file, "更新包签名的可信注释验证失败"},
        {"151-character key", key.substr(0, 151), base64(prehashed), file, "更新公钥无效"},
        {"key that is no base64", std::string(152, '*'), base64(prehashed), file, "更新公钥无效"},
        {"signature that is no base64", key, "not base64!", file, "更新包签名格式无效"},
        {"the signature file itself", key, prehashed, file, "更新包签名格式无效"},
        {"the fake's key", vextral::testing::fake_updater_public_key(), base64(prehashed), file,
         "更新包签名的密钥与更新公钥不符"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = verify(c.key, c.signature, c.file);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST(FakeUpdaterKey, SignsWhatTheVerifierAccepts) {
    vextral::testing::TempDir dir;
    auto file = dir / "package";
    vextral::testing::write_text(file, std::string(100'000, 'x'), fs::perms::owner_read | fs::perms::owner_write);
    using Signing = vextral::testing::FakeRelease::Signing;
    auto key = vextral::testing::fake_updater_public_key();
    EXPECT_EQ(key.size(), 152u);
    EXPECT_TRUE(verify(key, vextral::testing::fake_updater_signature(read_text(file), Signing::Prehashed), file));
    EXPECT_TRUE(verify(key, vextral::testing::fake_updater_signature(read_text(file), Signing::Legacy), file));
    EXPECT_FALSE(verify(key, vextral::testing::fake_updater_signature(read_text(file), Signing::OtherKeyId), file));
}
