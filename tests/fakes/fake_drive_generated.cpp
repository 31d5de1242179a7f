// Source trees the fake drive makes up as it is asked, and page caps per
// endpoint. A generated tree numbers its folders as a heap (the root 0, the
// c-th child of folder n is n * fanout + 1 + c), so an entry's id and path
// turn into each other without anything stored.
#include <charconv>

#include <fmt/format.h>

#include "fakes/fake_drive_state.h"

namespace vextral::fakes {
namespace {

// Works out generated folders and files on demand by arithmetic on paths and ids, storing only
// each tree's description. A path goes through locate and node_of to a Node, and entry_of turns
// that Node into a full entry with its path, id and hash. generated_by_fs_id makes the same trip
// starting from an id. Copying turns made-up entries into stored ones, and the tree's position in
// the shared list decides its id range.
constexpr std::int64_t kIdSpace = 1'000'000'000'000;  // fs_ids of generated tree i start at (i + 1) * kIdSpace
constexpr std::int64_t kGeneratedMtime = 1'600'000'000;
constexpr std::size_t kScratchEntries = 4096;

// A place in a generated tree: folder `node`, or file `file` of it.
struct Node {
    std::int64_t node = 0;
    int level = 0;
    std::optional<int> file;
};

// Parses the number between prefix and suffix, accepting 0 up to but not including limit. The size
// check rejects a name with no digits, such as "f.bin".
std::optional<int> number_after(std::string_view text, std::string_view prefix, std::string_view suffix, int limit) {
    if (!text.starts_with(prefix) || !text.ends_with(suffix) || text.size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    auto digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < 0 || value >= limit) return std::nullopt;
    // Formatting the value back rejects "007" and "-0", which parse but would give one entry
    // several paths.
    if (fmt::format("{}", value) != digits) return std::nullopt;  // one spelling per entry
    return value;
}

// Walks the path down from the root, one segment per level. With a fanout of 3, "/d1/d2" below the
// root goes to node 0 * 3 + 1 + 1 = 2, then to 2 * 3 + 1 + 2 = 9.
std::optional<Node> node_of(const FakeGeneratedTree& tree, const std::string& path) {
    if (path == tree.root) return Node{};
    if (!path.starts_with(tree.root + "/")) return std::nullopt;
    Node at;
    std::string_view rest(path);
    rest.remove_prefix(tree.root.size() + 1);
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // A file has nothing below it, so a further segment means no such entry.
        if (at.file) return std::nullopt;
        // Folders fill the levels above depth and files sit only at depth, so the level alone
        // decides which kind of name is valid.
        if (at.level < tree.depth) {
            auto child = number_after(segment, "d", "", tree.fanout);
            if (!child) return std::nullopt;
            at.node = at.node * tree.fanout + 1 + *child;
            ++at.level;
        } else {
            at.file = number_after(segment, "f", ".bin", tree.files);
            if (!at.file) return std::nullopt;
        }
    }
    return at;
}

std::string path_of(const FakeGeneratedTree& tree, Node at) {
    std::string tail = at.file ? fmt::format("/f{}.bin", *at.file) : std::string();
    // Climbs from the node to the root, putting each name in front. With a fanout of 3, node 9
    // gives "/d2" and parent 2, which gives "/d1" and parent 0.
    for (auto n = at.node; n > 0; n = (n - 1) / tree.fanout) tail = fmt::format("/d{}", (n - 1) % tree.fanout) + tail;
    return tree.root + tail;
}

// Folders get even offsets and files odd ones, so the two never collide. With 5 files per folder,
// file 2 of node 9 gets 2 * (9 * 5 + 2) + 1 = 95. Offsets must stay below kIdSpace, or the id
// would be read as belonging to the next tree.
std::int64_t fs_id_of(const FakeGeneratedTree& tree, std::size_t index, Node at) {
    auto base = static_cast<std::int64_t>(index + 1) * kIdSpace;
    if (!at.file) return base + 2 * at.node;
    return base + 2 * (at.node * tree.files + *at.file) + 1;
}

FakeEntry entry_of(const FakeGeneratedTree& tree, std::size_t index, Node at) {
    auto path = path_of(tree, at);
    if (!at.file) return {fs_id_of(tree, index, at), std::move(path), true, 0, {}, kGeneratedMtime, 6};
    // Must be taken before path is moved into the entry.
    auto md5 = FakeDrive::generated_md5(path);
    return {fs_id_of(tree, index, at), std::move(path), false, tree.size, std::move(md5), kGeneratedMtime, 4};
}

// The tree of `account` that holds `path`, with its index.
template <typename Trees>
std::optional<std::pair<std::size_t, Node>> locate(const Trees& trees, const FakeAccountState& account,
                                                   const std::string& path) {
    // The first matching tree of the account wins. Its index is returned as well because the id
    // range depends on it.
    for (std::size_t i = 0; i < trees.size(); ++i) {
        if (trees[i].uk != account.account.uk) continue;
        if (auto at = node_of(trees[i], path)) return std::pair{i, *at};
    }
    return std::nullopt;
}

std::uint64_t fnv1a(std::string_view text, std::uint64_t hash) {
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
    return hash;
}

}  // namespace

// Two 64-bit FNV-1a runs with different starting values give 32 hex digits, the length of an MD5.
// The result depends only on the path, so a rebuilt entry has the same hash each time.
std::string FakeDrive::generated_md5(const std::string& path) {
    return fmt::format("{:016x}{:016x}", fnv1a(path, 0xcbf29ce484222325ULL), fnv1a(path, 0x84222325cbf29ce4ULL));
}

void FakeDrive::add_generated_tree(FakeGeneratedTree tree) {
    std::lock_guard lock(state_->mutex);
    // The root becomes a stored folder, which is why generated_entry leaves it out. For an unknown
    // uk no folder is made, but the tree is still added.
    if (auto* account = state_->account_by_uk(tree.uk)) state_->ensure_folders(*account, tree.root);
    // Trees are appended because ids derive from the position; reordering them would change ids
    // already handed out.
    state_->generated.push_back(std::move(tree));
}

void FakeDrive::set_page_cap(const std::string& path, int entries, bool says_more) {
    std::lock_guard lock(state_->mutex);
    // Zero or less lifts the cap. A path is in silent_page_caps only while it has a cap that was
    // set with says_more false.
    if (entries > 0) state_->page_caps[path] = entries;
    else state_->page_caps.erase(path);
    if (entries > 0 && !says_more) state_->silent_page_caps.insert(path);
    else state_->silent_page_caps.erase(path);
}

std::optional<std::vector<FakeEntry>> FakeDrive::State::generated_children(const FakeAccountState& account,
                                                                           const std::string& dir) const {
    auto found = locate(generated, account, dir);
    // No value means a file or a path outside the trees, while a folder without files gives an
    // empty list. copy_generated relies on this difference.
    if (!found || found->second.file) return std::nullopt;
    auto [index, at] = *found;
    const auto& tree = generated[index];
    std::vector<FakeEntry> out;
    if (at.level < tree.depth) {
        for (int c = 0; c < tree.fanout; ++c) {
            out.push_back(entry_of(tree, index, {at.node * tree.fanout + 1 + c, at.level + 1, std::nullopt}));
        }
    } else {
        for (int k = 0; k < tree.files; ++k) out.push_back(entry_of(tree, index, {at.node, at.level, k}));
    }
    return out;
}

std::optional<FakeEntry> FakeDrive::State::generated_entry(const FakeAccountState& account, const std::string& path) const {
    auto found = locate(generated, account, path);
    if (!found || (found->second.node == 0 && !found->second.file)) return std::nullopt;  // the root is stored
    return entry_of(generated[found->first], found->first, found->second);
}

const FakeEntry* FakeDrive::State::generated_by_fs_id(const FakeAccountState& account, std::int64_t fs_id) const {
    // Ids below kIdSpace, negative ones included, give a negative index and are refused.
    auto index = fs_id / kIdSpace - 1;
    if (index < 0 || static_cast<std::size_t>(index) >= generated.size()) return nullptr;
    const auto& tree = generated[static_cast<std::size_t>(index)];
    if (tree.uk != account.account.uk) return nullptr;
    auto local = fs_id % kIdSpace;
    Node at;
    // Undoes fs_id_of: offset 95 with 5 files per folder gives 47, so node 47 / 5 = 9 and file 47
    // % 5 = 2.
    if (local % 2 == 0) {
        at.node = local / 2;
    } else {
        at.node = (local - 1) / 2 / tree.files;
        at.file = static_cast<int>((local - 1) / 2 % tree.files);
    }
    if (at.node == 0 && !at.file) return nullptr;
    // The id doesn't carry the level, so it is counted by climbing to the root. The next check
    // then refuses folders deeper than the tree and files above its bottom level.
    for (auto n = at.node; n > 0; n = (n - 1) / tree.fanout) ++at.level;
    if (at.level > tree.depth || (at.file && at.level != tree.depth)) return nullptr;
    // The caller gets a pointer, so the entry needs a home. It stays valid until later successful
    // lookups push it out of the last kScratchEntries.
    generated_scratch.push_back(entry_of(tree, static_cast<std::size_t>(index), at));
    if (generated_scratch.size() > kScratchEntries) generated_scratch.pop_front();
    return &generated_scratch.back();
}

// Writes the subtree at `from` into the target as stored entries, using a stack instead of
// recursion. Returns false, with nothing changed, when `from` is not generated.
bool FakeDrive::State::copy_generated(const FakeAccountState& source, const std::string& from, FakeAccountState& target,
                                      const std::string& to) {
    auto found = locate(generated, source, from);
    if (!found) return false;
    ensure_folders(target, parent_of(to));
    std::vector<std::pair<std::string, std::string>> stack{{from, to}};
    while (!stack.empty()) {
        auto [here, there] = std::move(stack.back());
        stack.pop_back();
        auto children = generated_children(source, here);
        if (!children) {
            // Reached only when `from` itself is a file, since files inside folders are stored
            // directly below.
            auto file = generated_entry(source, here);
            // The copy keeps the source's hash instead of deriving one from its new path, so both
            // count as the same content.
            if (file) put_entry(target, there, false, file->size, file->md5);
            continue;
        }
        // The folder is put before its children, so parents exist first.
        put_entry(target, there, true, 0, {});
        for (const auto& child : *children) {
            if (child.isdir) stack.push_back({child.path, join_path(there, name_of(child.path))});
            else put_entry(target, join_path(there, name_of(child.path)), false, child.size, child.md5);
        }
    }
    return true;
}

std::int64_t FakeDrive::State::capped_page(const std::string& path, std::int64_t asked) const {
    auto cap = page_caps.find(path);
    // A cap only lowers the request: with a cap of 100, asking for 1000 gives 100 and asking for
    // 50 gives 50.
    return cap == page_caps.end() ? asked : std::min<std::int64_t>(asked, cap->second);
}

}  // namespace vextral::fakes
