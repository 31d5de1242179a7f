/*
 * Decodes an answer body in two stages. decode_body reads the charset name from the Content-Type,
 * converts through iconv when the name is not a UTF-8 or ASCII one, and passes the outcome through
 * repair_utf8 on every path. Bad input therefore yields replacement characters and not an error.
 */
#include "net/charset.h"

#include <cerrno>
#include <cctype>

#include <iconv.h>

namespace vextral::net {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when invalid;
// `bad` then holds how many bytes form the invalid maximal prefix.
std::size_t utf8_sequence(std::string_view s, std::size_t& bad) {
    // Reads the first byte unchecked, so `s` must not be empty.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = b(0);
    bad = 1;
    if (lead < 0x80) return 1;
    std::size_t length;
    // Bounds for the second byte, narrowed for four leads: E0 and F0 exclude overlong forms, ED
    // excludes surrogates and F4 stops at U+10FFFF. Later bytes go back to 80 to BF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size()) return 0;
        unsigned char c = b(i);
        if (c < low || c > high) return 0;
        low = 0x80;
        high = 0xBF;
        // For E2 82 41 this ends at 2: one replacement covers E2 82, and 41 is read afresh as a
        // letter.
        bad = i + 1;
    }
    return length;
}

std::string convert_with_iconv(std::string_view bytes, const std::string& charset, bool& known) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    known = cd != reinterpret_cast<iconv_t>(-1);
    if (!known) return {};
    std::string out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        auto rc = iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (rc != static_cast<std::size_t>(-1)) continue;
        // A full buffer is no error: its content has been appended and iconv has advanced `in`, so
        // the next round goes on from there.
        if (errno == E2BIG) continue;
        out += kReplacement;  // EILSEQ or a sequence cut short at the end
        if (errno == EINVAL) break;
        // Steps over one byte of the invalid sequence and resets the conversion state, so that
        // decoding can resume at the next byte.
        ++in;
        --in_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string charset_of(std::string_view content_type) {
    auto text = lower(content_type);
    auto at = text.find("charset=");
    // Accepts the name only at the start of a parameter, so "xcharset=gbk" is passed over.
    while (at != std::string::npos && at > 0 && text[at - 1] != ';' && text[at - 1] != ' ' && text[at - 1] != '\t') {
        at = text.find("charset=", at + 1);
    }
    if (at == std::string::npos) return {};
    auto value = std::string_view(text).substr(at + 8);
    // For `charset="GBK" ; x=1` the cut leaves the quoted name and a space; the space goes first,
    // since the quotes are recognised only at both ends, and gbk remains.
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string repair_utf8(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::string out;
    out.reserve(bytes.size());
    std::size_t start = 0;  // start of the run of valid bytes not yet copied
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        auto length = utf8_sequence(bytes.substr(i), bad);
        if (length > 0) {
            i += length;
            continue;
        }
        // Copies the valid run before the bad bytes in one piece; `start` then moves behind them.
        out.append(bytes.substr(start, i - start));
        out += kReplacement;
        i += bad;
        start = i;
    }
    out.append(bytes.substr(start));
    return out;
}

std::string decode_body(std::string_view bytes, std::string_view content_type) {
    auto charset = charset_of(content_type);
    if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii") return repair_utf8(bytes);
    // GB18030 extends the older two sets, so one converter serves these names.
    if (charset == "gbk" || charset == "gb2312" || charset == "x-gbk") charset = "gb18030";
    bool known = false;
    // Repairing converted text again also drops a byte order mark that the conversion carried
    // over.
    auto text = convert_with_iconv(bytes, charset, known);
    // An unknown charset is read as UTF-8: better replaced bytes than no body.
    return known ? repair_utf8(text) : repair_utf8(bytes);
}

}  // namespace vextral::net
