#include "batch/rename.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <re2/re2.h>

#include "app/command_args.h"
#include "batch/record_reader.h"

namespace vextral::batch {
namespace {

// Bytes of the UTF-8 character starting at `pos`; 1 for a stray byte, so a
// name that is not valid UTF-8 is still walked to its end.
std::size_t char_length(std::string_view text, std::size_t pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (pos + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

std::string replace_text(const std::string& name, const std::string& pattern, const std::string& replacement) {
    std::string result;
    if (pattern.empty()) {
        // An empty pattern matches at every character boundary, both ends included.
        for (std::size_t pos = 0; pos < name.size();) {
            auto length = char_length(name, pos);
            result += replacement;
            result.append(name, pos, length);
            pos += length;
        }
        return result + replacement;
    }
    std::size_t from = 0;
    for (auto at = name.find(pattern); at != std::string::npos; at = name.find(pattern, from)) {
        result.append(name, from, at - from);
        result += replacement;
        from = at + pattern.size();
    }
    return result.append(name, from);
}

std::string add_suffix(const std::string& name, const std::string& suffix) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The group a "$" reference names: a number, or a group's name.
std::string_view group_text(const RE2& re, std::string_view reference, const std::vector<re2::StringPiece>& groups) {
    std::size_t index = 0;
    bool numeric = !reference.empty() && reference.size() < 10 &&
                   std::all_of(reference.begin(), reference.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (numeric) {
        index = std::stoul(std::string(reference));
    } else {
        const auto& names = re.NamedCapturingGroups();
        auto it = names.find(std::string(reference));
        if (it == names.end()) return {};
        index = static_cast<std::size_t>(it->second);
    }
    if (index >= groups.size() || groups[index].data() == nullptr) return {};
    return {groups[index].data(), groups[index].size()};
}

// Expands "$$", "$n", "${name}" and "$name" (the longest run of ASCII word
// characters); a reference to a missing group gives nothing, and a "$" that
// starts no reference stays as it is.
void expand_replacement(const RE2& re, const std::string& replacement, const std::vector<re2::StringPiece>& groups,
                        std::string& out) {
    for (std::size_t pos = 0; pos < replacement.size();) {
        char c = replacement[pos];
        if (c != '$' || pos + 1 == replacement.size()) {
            out += c;
            ++pos;
            continue;
        }
        char next = replacement[pos + 1];
        if (next == '$') {
            out += '$';
            pos += 2;
        } else if (next == '{') {
            auto close = replacement.find('}', pos + 2);
            if (close == std::string::npos || close == pos + 2) {
                out += '$';
                ++pos;
                continue;
            }
            out += group_text(re, std::string_view(replacement).substr(pos + 2, close - pos - 2), groups);
            pos = close + 1;
        } else {
            auto end = pos + 1;
            while (end < replacement.size() && is_word_char(replacement[end])) ++end;
            if (end == pos + 1) {
                out += '$';
                ++pos;
                continue;
            }
            out += group_text(re, std::string_view(replacement).substr(pos + 1, end - pos - 1), groups);
            pos = end;
        }
    }
}

std::string replace_regex(const std::string& name, const std::string& pattern, const std::string& replacement) {
    RE2 re(normalise_group_syntax(pattern), RE2::Quiet);
    if (!re.ok()) return name;
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(re.NumberOfCapturingGroups()) + 1);
    const re2::StringPiece text(name);
    std::string result;
    std::size_t copied = 0;  // bytes of `name` already in `result`
    std::size_t search = 0;
    std::optional<std::size_t> last_match_end;
    while (search <= name.size() &&
           re.Match(text, search, name.size(), RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size()))) {
        auto start = static_cast<std::size_t>(groups[0].data() - name.data());
        auto end = start + groups[0].size();
        if (start == end) {
            search = end < name.size() ? end + char_length(name, end) : end + 1;
            // An empty match right where the previous match ended is not a new match.
            if (last_match_end == end) continue;
        } else {
            search = end;
        }
        last_match_end = end;
        result.append(name, copied, start - copied);
        expand_replacement(re, replacement, groups, result);
        copied = end;
    }
    return result.append(name, copied);
}

std::string apply_rule(const std::string& name, const RenameRule& rule) {
    const std::string replacement = rule.replacement.value_or("");
    if (rule.rule_type == "replace") return replace_text(name, rule.pattern, replacement);
    if (rule.rule_type == "regex") return replace_regex(name, rule.pattern, replacement);
    if (rule.rule_type == "prefix") return rule.pattern + name;
    if (rule.rule_type == "suffix") return add_suffix(name, rule.pattern);
    if (rule.rule_type == "remove") return rule.pattern.empty() ? name : replace_text(name, rule.pattern, "");
    return name;
}

}  // namespace

std::string normalise_group_syntax(const std::string& pattern) {
    std::string out;
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            out += c;
            out += pattern[++i];
            continue;
        }
        if (in_class) {
            if (c == ']') in_class = false;
        } else if (c == '[') {
            in_class = true;
        } else if (c == '(' && pattern.compare(i, 3, "(?<") == 0 && i + 3 < pattern.size() &&
                   (std::isalpha(static_cast<unsigned char>(pattern[i + 3])) || pattern[i + 3] == '_')) {
            out += "(?P<";
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

std::string apply_rename_rules(const std::string& name, const std::vector<RenameRule>& rules) {
    // With rule texts bounded, one rule makes at most a few megabytes of this.
    constexpr std::size_t kWorkingLimit = 16 * kMaxNameCharacters;
    std::string working = name;
    for (const auto& rule : rules) {
        working = apply_rule(working, rule);
        if (working.size() > kWorkingLimit) break;
    }
    return working;
}

std::optional<std::string> regex_rule_error(const RenameRule& rule) {
    if (rule.rule_type != "regex") return std::nullopt;
    RE2 re(normalise_group_syntax(rule.pattern), RE2::Quiet);
    if (re.ok()) return std::nullopt;
    return re.error();
}

bool is_sendable_name(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < name.size(); pos += char_length(name, pos)) ++characters;
    return characters <= kMaxNameCharacters;
}

std::expected<RenameRule, std::string> read_rename_rule(const nlohmann::json& value) {
    try {
        RecordFields fields(value, "RenameRule", 3);
        RenameRule rule;
        rule.rule_type = fields.text("rule_type", 0);
        rule.pattern = fields.text("pattern", 1);
        if (value.is_array() || fields.find("replacement", 2)) rule.replacement = fields.optional_text("replacement", 2);
        if (rule.pattern.size() > kMaxRuleTextBytes || rule.replacement.value_or("").size() > kMaxRuleTextBytes) {
            return std::unexpected(fmt::format("规则文本过长: 匹配和替换文本各最多 {} 字节", kMaxRuleTextBytes));
        }
        return rule;
    } catch (const RecordError& e) {
        return std::unexpected(e.what());
    }
}

std::expected<std::vector<RenameRule>, std::string> read_rename_rules(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(app::invalid_type(value, "a sequence"));
    std::vector<RenameRule> rules;
    for (const auto& element : value) {
        auto rule = read_rename_rule(element);
        if (!rule) return std::unexpected(rule.error());
        rules.push_back(std::move(*rule));
    }
    return rules;
}

}  // namespace vextral::batch
