// Rewriting the pasted text for one account: old share URLs (with and without
// their "?pwd=" code) become the new links, and codes behind a 提取码 label
// become the new codes. Matches are literal and end where the next character
// could not continue the surl or code, so "/s/1abc" never hits inside "/s/1abcdef".
#include <array>

#include <fmt/format.h>

#include "batch/smart_link/smart_link_executor.h"

namespace vextral::batch {
namespace {

// The host users paste links from, whatever origin the requests go to.
constexpr std::string_view kPublicShareHost = "pan.baidu.com";
constexpr std::array<std::string_view, 2> kSchemes = {"https://", "http://"};

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool continues_code(char c) { return is_alnum(c); }
bool continues_surl(char c) { return is_alnum(c) || c == '_' || c == '-'; }

// Replaces every occurrence of `pattern` that the next character does not continue.
std::string replace_bounded(const std::string& text, const std::string& pattern, const std::string& replacement,
                            bool (*continues)(char)) {
    std::string out;
    std::size_t from = 0;
    for (auto at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) {
        auto end = at + pattern.size();
        if (at < from || (end < text.size() && continues(text[end]))) continue;
        out.append(text, from, at - from).append(replacement);
        from = end;
    }
    return out.append(text, from);
}

// The byte length of the white-space character at `pos` as JavaScript's \s
// takes it (ASCII space and controls, no-break spaces, the ideographic space
// and the other Unicode spaces), 0 when there is none.
std::size_t space_at(std::string_view text, std::size_t pos) {
    auto rest = text.substr(pos);
    if (rest.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    static constexpr std::array<std::string_view, 18> kSpaces = {
        "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
    for (auto space : kSpaces) {
        if (rest.starts_with(space)) return space.size();
    }
    return rest.starts_with("\ufeff") ? 3 : 0;
}

// "提取码：" or "提取码:", any white space, the old code: the label stays, the new code follows it directly.
std::string replace_labelled_code(const std::string& text, const std::string& old_pwd, const std::string& new_pwd) {
    static constexpr std::string_view kLabel = "提取码";
    static constexpr std::array<std::string_view, 2> kColons = {"：", ":"};
    std::string out;
    std::size_t from = 0;
    for (auto at = text.find(kLabel); at != std::string::npos; at = text.find(kLabel, at + 1)) {
        if (at < from) continue;
        auto pos = at + kLabel.size();
        std::string_view colon;
        for (auto candidate : kColons) {
            if (std::string_view(text).substr(pos).starts_with(candidate)) colon = candidate;
        }
        if (colon.empty()) continue;
        pos += colon.size();
        auto label_end = pos;
        while (auto width = space_at(text, pos)) pos += width;
        if (std::string_view(text).substr(pos, old_pwd.size()) != old_pwd) continue;
        auto end = pos + old_pwd.size();
        if (end < text.size() && continues_code(text[end])) continue;
        out.append(text, from, label_end - from).append(new_pwd);
        from = end;
    }
    return out.append(text, from);
}

}  // namespace

std::string rewrite_text(const std::string& input_text, const std::vector<LinkMapping>& mappings) {
    std::string text = input_text;
    for (const auto& m : mappings) {
        if (m.status != "success") continue;
        for (auto scheme : kSchemes) {
            auto url = fmt::format("{}{}/s/{}", scheme, kPublicShareHost, m.original_surl);
            text = replace_bounded(text, fmt::format("{}?pwd={}", url, m.original_pwd),
                                   fmt::format("{}?pwd={}", m.new_link, m.new_pwd), continues_code);
        }
        for (auto scheme : kSchemes) {
            auto url = fmt::format("{}{}/s/{}", scheme, kPublicShareHost, m.original_surl);
            text = replace_bounded(text, url, m.new_link, continues_surl);
        }
        if (!m.original_pwd.empty() && !m.new_pwd.empty()) text = replace_labelled_code(text, m.original_pwd, m.new_pwd);
    }
    return text;
}

}  // namespace vextral::batch
