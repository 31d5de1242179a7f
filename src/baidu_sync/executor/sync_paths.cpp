/*
 * Works on "/"-separated paths purely as text. Functions that take a folder or root trim its
 * trailing slashes first, so "/a/" and "/a" count alike. Returned views point into the caller's
 * text and must not outlive it.
 */
#include "baidu_sync/executor/sync_paths.h"

#include <algorithm>

namespace vextral::baidu_sync::executor {

std::string_view trim_slashes(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string child_path(std::string_view dir, std::string_view name) {
    // The dir "/" trims to nothing, so the result is "/name" with a single slash.
    std::string out(trim_slashes(dir));
    out += '/';
    out += name;
    return out;
}

std::string_view parent_path(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view last_name(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::size_t slash_count(std::string_view path) { return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')); }

std::string relative_path(std::string_view path, std::string_view root) {
    path = trim_slashes(path);
    root = trim_slashes(root);
    if (path == root) return {};
    if (path.starts_with(root)) {
        auto rest = path.substr(root.size());
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        return std::string(rest);
    }
    return std::string(path);
}

bool is_safe_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Plain char may be signed; without the cast the bytes of a Chinese name could be
        // negative, fall below 0x20 and be refused.
        auto byte = static_cast<unsigned char>(c);
        return c == '/' || byte < 0x20 || byte == 0x7F;
    });
}

bool is_clean_item_path(std::string_view path, std::string_view name) {
    if (path.starts_with('/')) path.remove_prefix(1);
    while (true) {
        auto slash = path.find('/');
        auto segment = path.substr(0, slash);
        // An empty segment also stands for an empty path, a doubled slash or a trailing one, so
        // "/a//b" and "/a/" are refused.
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return segment == name;
        path.remove_prefix(slash + 1);
    }
}

bool lies_strictly_below(std::string_view path, std::string_view root) {
    root = trim_slashes(root);
    if (root.empty()) return false;
    // The extra 1 asks for text after the slash: "/a/" is not below "/a".
    return path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/';
}

bool is_within(std::string_view path, std::string_view dir) {
    dir = trim_slashes(dir);
    // The dir "/" trims to nothing, so every path with a leading "/" is within it, unlike in
    // lies_strictly_below.
    return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

}  // namespace vextral::baidu_sync::executor
