#include "file_api/share_page_identity.h"

#include <initializer_list>
#include <limits>

#include "file_api/lenient_readers.h"

namespace vextral::file_api {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The positive integer that follows `name` and a ':' or '=' (a JSON member or
// a script assignment), bare or in double quotes.
std::optional<std::int64_t> value_after(std::string_view page, std::string_view name) {
    for (auto at = page.find(name); at != std::string_view::npos; at = page.find(name, at + 1)) {
        auto pos = at + name.size();
        while (pos < page.size() && is_space(page[pos])) ++pos;
        if (pos >= page.size() || (page[pos] != ':' && page[pos] != '=')) continue;
        ++pos;
        while (pos < page.size() && is_space(page[pos])) ++pos;
        const bool quoted = pos < page.size() && page[pos] == '"';
        if (quoted) ++pos;
        auto start = pos;
        while (pos < page.size() && is_digit(page[pos])) ++pos;
        if (quoted && (pos >= page.size() || page[pos] != '"')) continue;
        auto value = common::integer_from_text(page.substr(start, pos - start), 1, std::numeric_limits<std::int64_t>::max());
        if (value) return *value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> first_value(std::string_view page, std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        if (auto value = value_after(page, name)) return value;
    }
    return std::nullopt;
}

}  // namespace

ShareIdentity share_identity_from_page(std::string_view page) {
    // Only names of the share's owner: the page also carries the visitor's own "uk".
    return {first_value(page, {"\"shareid\"", "\"share_id\"", "SHARE_ID"}),
            first_value(page, {"\"share_uk\"", "SHARE_UK"})};
}

std::string missing_share_identity(std::int64_t share_id, std::int64_t uk) {
    if (share_id == 0 && uk == 0) return "share_id 和 uk";
    return share_id == 0 ? "share_id" : "uk";
}

}  // namespace vextral::file_api
