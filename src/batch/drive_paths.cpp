/*
 * String rules for drive paths and the move items built from them; nothing here calls the drive.
 * The typed scan's destination is worked out by build_scan_dest_dir, which finds the source a file
 * came from and rebuilds the folders between them under the target.
 */
#include "batch/drive_paths.h"

#include <algorithm>
#include <cctype>

namespace vextral::batch {
namespace {

std::string lower(std::string text) {
    // Taken as unsigned char because tolower is undefined for the negative values that UTF-8 bytes
    // have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim_trailing_slashes(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

std::string last_component(const std::string& path) {
    // Trailing slashes go first, so "/a/b/" gives "b" and not an empty name; "/" alone gives an
    // empty one.
    auto trimmed = trim_trailing_slashes(path);
    auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The first source that is the file itself or a folder above it; "/" when none is.
std::string scan_root(const std::string& file_path, const std::vector<std::string>& sources) {
    for (const auto& source : sources) {
        if (file_path == source) return source;
        // The byte after the prefix must be "/", or source "/a" would also claim "/ab/c".
        if (file_path.size() > source.size() && file_path.compare(0, source.size(), source) == 0 &&
            file_path[source.size()] == '/') {
            return source;
        }
    }
    return "/";
}

}  // namespace

std::string parent_folder(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "/" : path.substr(0, slash + 1);
}

bool matches_file_types(const std::string& name, const std::vector<std::string>& types) {
    // The last dot counts: "a.tar.gz" has the extension "gz", and a name without a dot matches no
    // type.
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    auto extension = lower(name.substr(dot + 1));
    return std::any_of(types.begin(), types.end(), [&](const std::string& type) { return lower(type) == extension; });
}

std::vector<file_api::MoveFileItem> build_move_items(std::span<const file_api::FileItem> items,
                                                     const std::string& target) {
    std::vector<file_api::MoveFileItem> moves;
    for (const auto& item : items) moves.push_back({item.path, target, item.server_filename, std::nullopt});
    return moves;
}

std::optional<std::string> ondup_for(const std::string& conflict_action) {
    if (conflict_action == "overwrite" || conflict_action == "newcopy") return conflict_action;
    return std::nullopt;
}

// With source "/src" and target "/dst", "/src/x/f.txt" has the relative path "x/f.txt" and goes to
// folder "/dst/src/x/" as "f.txt".
file_api::MoveFileItem build_scan_dest_dir(const file_api::FileItem& item, const std::vector<std::string>& sources,
                                           const std::string& target) {
    const auto& file_path = item.path;
    auto root = scan_root(file_path, sources);
    auto root_name = last_component(root);
    std::string relative;
    if (root == "/") {
        relative = file_path.empty() || file_path[0] != '/' ? file_path : file_path.substr(1);
    } else if (file_path.size() > root.size()) {
        relative = file_path.substr(root.size() + 1);
    }
    auto base = trim_trailing_slashes(target);
    auto to = [&](std::string dest, std::string newname) {
        return file_api::MoveFileItem{file_path, std::move(dest), std::move(newname), std::nullopt};
    };
    // A file chosen as a source itself goes straight into the target.
    if (relative.empty()) return to(target, item.server_filename);
    // Under the drive root the empty root name adds no folder of its own.
    auto head = root_name.empty() ? base : base + "/" + root_name;
    auto slash = relative.rfind('/');
    // A file directly below its source needs no folder in between: "/src/f.txt" goes to
    // "/dst/src/".
    if (slash == std::string::npos) return to(root_name.empty() ? target : head + "/", relative);
    return to(head + "/" + relative.substr(0, slash) + "/", relative.substr(slash + 1));
}

std::size_t path_depth(const std::string& path) { return std::count(path.begin(), path.end(), '/') + 1; }

// Rounds up: 250 items in chunks of 100 give (250 + 99) / 100 = 3, and no items give 0. batch_size
// must not be 0.
std::size_t chunk_count(std::size_t count, std::size_t batch_size) { return (count + batch_size - 1) / batch_size; }

// Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole text is returned.
std::string name_in_path(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace vextral::batch
