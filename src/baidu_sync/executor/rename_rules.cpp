/*
 * Runs names through the enabled rename rules and works out the new paths of a run's target
 * folders. rename_target_directories puts each folder's pieces through apply_rename_rules_to_name,
 * settles clashes by numbering and fills a DirRenameMap from old path to new. apply_dir_renames
 * then moves the jobs through that map, so the jobs must still carry the old paths the map was
 * built from. The map holds complete final paths, so a single hit rewrites a path and no second
 * lookup follows.
 */
#include "baidu_sync/executor/rename_rules.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include <fmt/format.h>

#include "baidu_sync/executor/sync_paths.h"
#include "common/text_replace.h"
#include "drive_run/same_name.h"

namespace vextral::baidu_sync::executor {
namespace {

// A chain of rules may grow a name; past this no name could be sent anyway.
constexpr std::size_t kMaxWorkingBytes = 16 * common::kMaxNameCharacters;

// Replace by the shape of a glob pattern; Remove is Replace with nothing.
std::string glob_replace(std::string_view pattern, const std::string& name, std::string_view replacement) {
    // Must be tested first: "*" also starts with a star, and in that later branch its empty tail
    // would fit every name and append the replacement instead of replacing the name.
    if (pattern == "*") return std::string(replacement);
    if (pattern.starts_with("*.")) {
        auto x = pattern.substr(2);  // the dot is not put back
        return name.ends_with(x) ? std::string(replacement) + std::string(x) : name;
    }
    // The text between the stars is replaced inside the name: "*draft*" with "x" turns "a_draft_b"
    // into "a_x_b". The size test keeps a lone star from being cut at both ends.
    if (pattern.size() >= 2 && pattern.starts_with('*') && pattern.ends_with('*')) {
        return common::replace_text(name, pattern.substr(1, pattern.size() - 2), replacement);
    }
    // Only the fixed tail is replaced and what the star stood for stays: "*_old" with "_new" turns
    // "file_old" into "file_new". The branch below does the same for a fixed head.
    if (pattern.starts_with('*')) {
        auto x = pattern.substr(1);
        return name.ends_with(x) ? name.substr(0, name.size() - x.size()) + std::string(replacement) : name;
    }
    if (pattern.ends_with('*')) {
        auto x = pattern.substr(0, pattern.size() - 1);
        return name.starts_with(x) ? std::string(replacement) + name.substr(x.size()) : name;
    }
    return name == pattern ? std::string(replacement) : name;
}

// Changes the matched part of the name, not the whole of it, unless the pattern covers it all. A
// regex rule without a compiled pattern leaves the name as it is.
std::string replace_matches(const RuleEngine& engine, std::size_t index, const std::string& name,
                            std::string_view replacement) {
    const auto& rule = engine.rules()[index];
    switch (rule.match_mode) {
        case MatchMode::Regex: {
            const auto* re = engine.compiled_pattern(index);
            return re ? common::replace_regex(*re, name, replacement) : name;
        }
        case MatchMode::Exact:
        case MatchMode::Contains: return common::replace_text(name, rule.pattern, replacement);
        case MatchMode::Glob: return glob_replace(rule.pattern, name, replacement);
    }
    return name;
}

// The rule must have an action, as it is dereferenced untested; apply_rename_rules_to_name skips
// rules without one. A Delete action gives the name back unchanged.
std::string apply_action(const RuleEngine& engine, std::size_t index, const std::string& name) {
    const auto& action = *engine.rules()[index].action;
    switch (action.kind) {
        case RuleAction::Kind::Prefix: return action.text + name;
        case RuleAction::Kind::Suffix: return common::insert_before_last_dot(name, action.text);
        case RuleAction::Kind::Replace: return replace_matches(engine, index, name, action.text);
        case RuleAction::Kind::Remove: return replace_matches(engine, index, name, "");
        case RuleAction::Kind::Delete: break;
    }
    return name;
}

// Empty pieces are kept, so "a//b" gives "a", "", "b" and joining restores the same path. There is
// at least one piece, even for an empty path. The views point into `path`, which must outlive
// them.
std::vector<std::string_view> split_pieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0;;) {
        auto slash = path.find('/', from);
        pieces.push_back(path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (slash == std::string_view::npos) return pieces;
        from = slash + 1;
    }
}

std::string join_pieces(const std::vector<std::string>& pieces, std::size_t from) {
    std::string out;
    for (auto i = from; i < pieces.size(); ++i) {
        if (i > from) out += '/';
        out += pieces[i];
    }
    return out;
}

// A folder's pieces below the target root, each through the folder rules.
struct PieceRenames {
    // Both lists have one entry per piece at the same index: the search for a renamed parent walks
    // `original`, and the count it finds is then used as a start in `renamed`.
    std::vector<std::string> original;
    std::vector<std::string> renamed;
    std::optional<std::string> label;  // of the first piece that changed; none when nothing did
};

PieceRenames rename_pieces(std::string_view relative, const RuleEngine& engine) {
    PieceRenames out;
    for (auto piece : split_pieces(relative)) {
        out.original.emplace_back(piece);
        auto renamed = piece.empty() ? RenamedName{std::string(), std::nullopt}
                                     : apply_rename_rules_to_name(piece, true, engine);
        // A piece a rule would make unsafe stays as it is.
        if (renamed.name == piece || !is_sendable_rename(renamed.name)) {
            out.renamed.emplace_back(piece);
            continue;
        }
        // Reached only by a change that is kept, so a refused rename leaves no label and the
        // folder counts as not renamed.
        if (!out.label) out.label = renamed.rule_label.value_or(std::string(kUnknownRule));
        out.renamed.push_back(std::move(renamed.name));
    }
    return out;
}

}  // namespace

// Gives positions rather than rules because the engine's matches and compiled_pattern are asked by
// position.
std::vector<std::size_t> enabled_rule_indexes(const std::vector<SyncRule>& rules, RuleType type) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].enabled && rules[i].rule_type == type) out.push_back(i);
    }
    return out;
}

std::string rename_rule_label(const SyncRule& rule) {
    return rule.description ? *rule.description : fmt::format("规则: {}", rule.pattern);
}

RenamedName apply_rename_rules_to_name(std::string_view name, bool is_dir, const RuleEngine& engine) {
    RenamedName out{std::string(name), std::nullopt};
    for (auto index : enabled_rule_indexes(engine.rules(), RuleType::Rename)) {
        // Matching uses the name as changed so far, so an earlier rule can make a later one apply
        // or miss.
        if (!engine.rules()[index].action || !engine.matches(index, out.name, is_dir)) continue;
        auto next = apply_action(engine, index, out.name);
        // The label stays even if a later rule turns the name back, so a caller must compare the
        // names to learn whether anything changed.
        if (next != out.name && !out.rule_label) out.rule_label = rename_rule_label(engine.rules()[index]);
        out.name = std::move(next);
        if (out.name.size() > kMaxWorkingBytes) break;
    }
    return out;
}

std::string numbered_name(std::string_view name, std::size_t number) {
    return common::insert_before_last_dot(name, fmt::format("_{}", number));
}

bool is_name_or_numbered(std::string_view name, std::string_view base) {
    if (name == base) return true;
    auto dot = base.rfind('.');
    auto stem = base.substr(0, dot == std::string_view::npos ? base.size() : dot);
    auto extension = base.substr(stem.size());
    // The two extra characters are "_" and at least one digit. For base "a.txt" the stem is "a"
    // and the extension ".txt", so the shortest numbered name has 1 + 4 + 2 = 7 characters, as
    // "a_1.txt" does. The test also keeps stem and extension from overlapping and `middle` from
    // being empty when front() is read.
    if (name.size() < stem.size() + extension.size() + 2 || !name.starts_with(stem) || !name.ends_with(extension)) {
        return false;
    }
    auto middle = name.substr(stem.size(), name.size() - stem.size() - extension.size());
    return middle.front() == '_' &&
           std::all_of(middle.begin() + 1, middle.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool is_sendable_rename(std::string_view name) {
    return is_safe_name(name) && common::is_sendable_name(std::string(name));
}

const DirRename* DirRenameMap::find(const std::string& old_path) const {
    auto it = renames_.find(old_path);
    return it == renames_.end() ? nullptr : &it->second;
}

// With "/t/A" renamed to "/t/B", "/t/A/x" is tried whole, then "/t/A" hits and "/x" is put back,
// giving "/t/B/x". "/t/AB" is tried, then "/t", and comes back unchanged, since cuts fall only at
// slashes.
std::string DirRenameMap::map(std::string_view path) const {
    // The path itself, then each folder above it, longest first.
    for (auto end = path.size(); !renames_.empty() && end > 0;) {
        if (const auto* hit = find(std::string(path.substr(0, end)))) return hit->new_path + std::string(path.substr(end));
        // Starts at end - 1 because after the first round `end` is itself the position of a slash;
        // searching from there would find it again and the loop would not move.
        auto slash = path.rfind('/', end - 1);
        if (slash == std::string_view::npos) break;
        end = slash;
    }
    return std::string(path);
}

std::string map_renamed_dir_path(std::string_view path, const DirRenameMap& renames) { return renames.map(path); }

// Works in two passes over the sorted folders. The first renames pieces and claims the paths of
// all folders that keep theirs; the second gives the renamed ones their final paths. In a single
// pass a renamed folder could take a path that a folder later in the order already has.
DirRenameMap rename_target_directories(const run_frame::TaskReporter& log, const std::vector<SyncDirJob>& jobs, const RuleEngine& engine,
                                       std::string_view target_root) {
    DirRenameMap renames;
    if (enabled_rule_indexes(engine.rules(), RuleType::Rename).empty()) return renames;
    const auto root = std::string(trim_slashes(target_root));
    struct Folder {
        std::string dir;
        std::int64_t fs_id = 0;  // of its source folder
    };
    std::vector<Folder> found;
    std::unordered_set<std::string> seen;
    for (const auto& job : jobs) {
        auto dir = std::string(trim_slashes(job.target_dir));
        // The target root and anything outside it are left out, and a folder shared by several
        // jobs is planned once, so it cannot clash with itself.
        if (lies_strictly_below(dir, root) && seen.insert(dir).second) {
            // A missing or unreadable id becomes 0 and so sorts before positive ids at the same
            // depth; equal ids fall back to path order, which keeps the result the same from run
            // to run.
            found.push_back({std::move(dir), read_fs_id(job.source_fs_id).value_or(0)});
        }
    }
    // Shallowest first, so every folder is built on its parent's final path.
    // Then by source folder id: the drive gives a folder added later a larger
    // one, so it takes the next free number and the numbers already given stay.
    std::sort(found.begin(), found.end(), [](const Folder& a, const Folder& b) {
        auto da = slash_count(a.dir), db = slash_count(b.dir);
        if (da != db) return da < db;
        return a.fs_id != b.fs_id ? a.fs_id < b.fs_id : a.dir < b.dir;
    });
    std::vector<std::string> folders;
    folders.reserve(found.size());
    for (auto& folder : found) folders.push_back(std::move(folder.dir));
    std::vector<PieceRenames> pieces;
    std::unordered_set<std::string> taken;  // as the drive compares names
    for (const auto& dir : folders) {
        pieces.push_back(rename_pieces(std::string_view(dir).substr(root.size() + 1), engine));
        // The label covers every piece, so a folder below a renamed one has a label even when its
        // own name stays. Without a label the whole path is unchanged.
        if (!pieces.back().label) taken.insert(drive_run::name_key(dir));
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const auto& own = pieces[i];
        if (!own.label) continue;
        // The deepest renamed folder above this one gives the start of its path.
        std::string prefix = root;
        std::size_t from = 0;
        // With root R and "R/A" moved to "R/B_1", the folder "R/A/x" finds its parent at above =
        // 1, so prefix is "R/B_1", from is 1 and base is "R/B_1/x". Joining the renamed pieces
        // alone would give "R/B/x", inside another folder. When no parent is in the map, all
        // renamed pieces follow the root.
        for (auto above = own.original.size() - 1; above > 0; --above) {
            auto old_path = root;
            for (std::size_t k = 0; k < above; ++k) old_path += "/" + own.original[k];
            if (const auto* hit = renames.find(old_path)) {
                prefix = hit->new_path;
                from = above;
                break;
            }
        }
        const auto base = prefix + "/" + join_pieces(own.renamed, from);
        auto final_path = base;
        // Each try starts from `base`, so a taken "R/B" leads to "R/B_1" and then "R/B_2", not
        // "R/B_1_2". The number goes at the very end, also when the folder name has a dot.
        for (std::size_t n = 1; taken.contains(drive_run::name_key(final_path)); ++n) final_path = fmt::format("{}_{}", base, n);
        taken.insert(drive_run::name_key(final_path));
        log.info(fmt::format("目录重命名: {} → {} ({})", folders[i], final_path, *own.label));
        // Must be stored before the next round: deeper folders come later in the order and look up
        // their parent's final path here.
        renames.insert(folders[i], {final_path, *own.label});
    }
    return renames;
}

void apply_dir_renames(std::vector<SyncDirJob>& jobs, const DirRenameMap& renames) {
    if (renames.empty()) return;
    // Trimmed in the same way as the map's keys, or the lookup would miss. Once the map holds
    // anything, jobs without a rename get the trimmed form too.
    for (auto& job : jobs) job.target_dir = renames.map(trim_slashes(job.target_dir));
}

}  // namespace vextral::baidu_sync::executor
