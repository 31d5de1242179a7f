// Rewriting the pasted text for one account. Links and code labels are paired
// line by line as the interface's link parser pairs them: a "?pwd=" glued to a
// link is its code; otherwise the first 提取码 label of its line; otherwise a
// label alone on the line below belongs to the first link of the line above.
// Each code is rewritten for the link it belongs to only, so links that shared
// one old code each get their own new code, and labels that belong to no link
// stay as they were. A link that had no code gets its new one glued as "?pwd=":
// the new share has a code, and a link without it does not open.
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "batch/smart_link/smart_link_executor.h"

namespace vextral::batch {
namespace {

// The host users paste links from, whatever origin the requests go to.
constexpr std::string_view kShareMarker = "://pan.baidu.com/s/";
constexpr std::string_view kCodeKey = "?pwd=";
constexpr std::string_view kLabel = "提取码";

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_surl_char(char c) { return is_alnum(c) || c == '_' || c == '-'; }

std::size_t span_of(std::string_view text, std::size_t pos, bool (*admits)(char)) {
    auto end = pos;
    while (end < text.size() && admits(text[end])) ++end;
    return end;
}

// A share URL in the text: [begin, surl_end) the URL, [code_begin, code_end) a glued code.
struct LinkAt {
    std::size_t begin = 0;
    std::size_t surl_end = 0;
    std::size_t code_begin = 0;
    std::size_t code_end = 0;
    std::string_view surl;
    bool glued() const { return code_end > code_begin; }
    std::size_t end() const { return glued() ? code_end : surl_end; }
};

// The links within [from, to), left to right, as the parser's pattern finds them.
std::vector<LinkAt> links_in(std::string_view text, std::size_t from, std::size_t to) {
    std::vector<LinkAt> links;
    auto line = text.substr(0, to);
    for (auto at = line.find(kShareMarker, from); at != std::string_view::npos; at = line.find(kShareMarker, at + 1)) {
        std::size_t scheme = line.substr(0, at).ends_with("https") ? 5 : line.substr(0, at).ends_with("http") ? 4 : 0;
        if (scheme == 0 || at - scheme < from || (!links.empty() && at - scheme < links.back().end())) continue;
        LinkAt link;
        link.begin = at - scheme;
        auto surl_begin = at + kShareMarker.size();
        link.surl_end = span_of(line, surl_begin, is_surl_char);
        if (link.surl_end == surl_begin) continue;
        link.surl = line.substr(surl_begin, link.surl_end - surl_begin);
        link.code_begin = link.code_end = link.surl_end;
        if (line.substr(link.surl_end).starts_with(kCodeKey)) {
            auto code_begin = link.surl_end + kCodeKey.size();
            auto code_end = span_of(line, code_begin, is_alnum);
            if (code_end > code_begin) link.code_begin = code_begin, link.code_end = code_end;
        }
        links.push_back(link);
    }
    return links;
}

// The byte length of the white-space character at `pos` as JavaScript's \s
// takes it, line feed excepted (a label and its code stand on one line), 0 when
// there is none.
std::size_t space_at(std::string_view text, std::size_t pos) {
    auto rest = text.substr(pos);
    if (rest.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c == '\n') return 0;
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    static constexpr std::array<std::string_view, 19> kSpaces = {
        "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
        "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff"};
    for (auto space : kSpaces) {
        if (rest.starts_with(space)) return space.size();
    }
    return 0;
}

// The first "提取码：" / "提取码:" label within [from, to) that a code follows.
// A rewrite replaces [after_colon, code_end): the new code follows the colon directly.
struct LabelAt {
    std::size_t after_colon = 0;
    std::size_t code_begin = 0;
    std::size_t code_end = 0;
};

std::optional<LabelAt> first_label(std::string_view text, std::size_t from, std::size_t to) {
    auto line = text.substr(0, to);
    for (auto at = line.find(kLabel, from); at != std::string_view::npos; at = line.find(kLabel, at + 1)) {
        auto pos = at + kLabel.size();
        if (line.substr(pos).starts_with("：")) pos += std::string_view("：").size();
        else if (line.substr(pos).starts_with(":")) pos += 1;
        else continue;
        auto after_colon = pos;
        while (auto width = space_at(line, pos)) pos += width;
        auto end = span_of(line, pos, is_alnum);
        if (end > pos) return LabelAt{after_colon, pos, end};
    }
    return std::nullopt;
}

struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

class Rewrite {
public:
    Rewrite(std::string_view text, const std::vector<LinkMapping>& mappings) : text_(text) {
        for (const auto& m : mappings) {
            if (m.status == "success") by_surl_.try_emplace(m.original_surl, &m);
        }
    }

    std::string run() {
        Pending above;  // the line above's first link, while it may take a code from below
        for (std::size_t from = 0; from <= text_.size();) {
            auto to = std::min(text_.find('\n', from), text_.size());
            auto links = links_in(text_, from, to);
            auto label = first_label(text_, from, to);
            if (above.open) {
                if (links.empty() && label) settle_with_label_below(above, *label);
                else settle_without_code(above);
                above = {};
            }
            if (!links.empty()) {
                line(links, label);
                if (!links.front().glued() && !label) above = {true, links.front(), mapping_of(links.front())};
            }
            from = to + 1;
        }
        if (above.open) settle_without_code(above);
        return apply();
    }

private:
    // A line's first link without a code of its own line: a label alone on
    // the next line may still hold its code.
    struct Pending {
        bool open = false;
        LinkAt link;
        const LinkMapping* mapping = nullptr;
    };

    void settle_with_label_below(const Pending& above, const LabelAt& label) {
        if (!above.mapping) return;
        edits_.push_back({above.link.begin, above.link.surl_end, above.mapping->new_link});
        code_at(label, *above.mapping);
    }

    void settle_without_code(const Pending& above) {
        if (!above.mapping) return;
        edits_.push_back(with_new_code(above.link, *above.mapping));
    }

    const LinkMapping* mapping_of(const LinkAt& link) const {
        auto it = by_surl_.find(std::string(link.surl));
        return it == by_surl_.end() ? nullptr : it->second;
    }

    // The links of one line. The line's label shows the code of its first link
    // without a glued code; any other link that read its code from that label
    // and needs another one gets it glued, so every link keeps the right code.
    // Without a label, every link but the first (which `run` settles with the
    // next line) had no code and gets its new one glued.
    void line(const std::vector<LinkAt>& links, const std::optional<LabelAt>& label) {
        std::optional<std::string> label_shows;
        for (const auto& link : links) {
            const auto* m = mapping_of(link);
            if (link.glued()) {
                if (m) edits_.push_back({link.begin, link.end(), with_code(m->new_link, m->new_pwd)});
                continue;
            }
            if (!label) {
                if (m && &link != &links.front()) edits_.push_back(with_new_code(link, *m));
                continue;
            }
            if (m) edits_.push_back({link.begin, link.surl_end, m->new_link});
            auto old_code = std::string(text_.substr(label->code_begin, label->code_end - label->code_begin));
            auto wanted = m && !m->new_pwd.empty() ? m->new_pwd : old_code;
            if (!label_shows) {
                label_shows = wanted;
                if (wanted != old_code) edits_.push_back({label->after_colon, label->code_end, wanted});
            } else if (wanted != *label_shows) {
                edits_.push_back({link.surl_end, link.surl_end, with_code("", wanted)});
            }
        }
    }

    void code_at(const LabelAt& label, const LinkMapping& m) {
        if (!m.new_pwd.empty()) edits_.push_back({label.after_colon, label.code_end, m.new_pwd});
    }

    static std::string with_code(const std::string& link, const std::string& code) {
        return code.empty() ? link : link + std::string(kCodeKey) + code;
    }

    // A link that had no code: the new link with its new code glued.
    static Edit with_new_code(const LinkAt& link, const LinkMapping& m) {
        return {link.begin, link.surl_end, with_code(m.new_link, m.new_pwd)};
    }

    std::string apply() {
        std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
        std::string out;
        std::size_t from = 0;
        for (const auto& edit : edits_) {
            out.append(text_, from, edit.begin - from).append(edit.text);
            from = edit.end;
        }
        return out.append(text_, from);
    }

    std::string_view text_;
    std::unordered_map<std::string, const LinkMapping*> by_surl_;
    std::vector<Edit> edits_;
};

}  // namespace

std::string rewrite_text(const std::string& input_text, const std::vector<LinkMapping>& mappings) {
    return Rewrite(input_text, mappings).run();
}

}  // namespace vextral::batch
