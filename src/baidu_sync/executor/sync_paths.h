#pragma once
// Path arithmetic of a run. Drive paths are plain texts with "/" between
// folders. Target paths are always built from names below the target root,
// never from the drive's own path text, and only names that pass
// is_safe_name ever become part of a path the run creates, renames or deletes.

#include <cstddef>
#include <string>
#include <string_view>

namespace vextral::baidu_sync::executor {

// `path` without its trailing "/"s.
std::string_view trim_slashes(std::string_view path);
// The trimmed `dir`, "/" and `name`.
std::string child_path(std::string_view dir, std::string_view name);
// The text before the last "/"; the empty text when there is none.
std::string_view parent_path(std::string_view path);
// The text after the last "/"; the whole text when there is none.
std::string_view last_name(std::string_view path);
std::size_t slash_count(std::string_view path);

// `path` relative to `root`, both trimmed: empty when equal; the rest after a
// textual prefix with its leading "/"s removed; else the trimmed path whole.
std::string relative_path(std::string_view path, std::string_view root);

// A name the drive gave that may become part of a path: not empty, not "."
// or "..", no "/" and no control character.
bool is_safe_name(std::string_view name);
// A listed item's path that agrees with its name: no empty, "." or ".."
// segment (a leading "/" aside), and its last segment is the name.
bool is_clean_item_path(std::string_view path, std::string_view name);
// Whether `path` lies strictly below the trimmed `root`: never the root itself,
// never anything when the root trims to nothing (the drive's "/").
bool lies_strictly_below(std::string_view path, std::string_view root);
// Whether `path` is `dir` or lies below it ("/a/b" is below "/a", "/ab" is not).
bool is_within(std::string_view path, std::string_view dir);

}  // namespace vextral::baidu_sync::executor
