// The fake drive's file trees, tasks and small JSON helpers.
#include <algorithm>

#include "fakes/fake_drive_state.h"

namespace vextral::fakes {

// Keeps each account's files as a flat map from full path to entry, so a folder's contents are the
// run of keys that start with its path and a slash. Listing, copying and removing all walk that
// run, and listing, id lookup and copying first ask the generated trees. New entries go through
// put_entry, which hands out ids and moves the clock on. Tasks hold their work as a closure whose
// stored result marks it as done. The State methods expect the caller to hold the mutex.
std::string parent_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join_path(const std::string& dir, const std::string& name) {
    // The root is handled apart, as joining with a slash would give "//name".
    if (dir.empty() || dir == "/") return "/" + name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

FakeAnswer json_answer(const nlohmann::json& value, int status) {
    FakeAnswer answer;
    answer.status = status;
    // Bytes that are not valid UTF-8 are replaced; the default handler would throw on them.
    answer.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return answer;
}

FakeAnswer errno_answer(int code) { return json_answer({{"errno", code}, {"request_id", 1}}); }

FakeAccountState* FakeDrive::State::account_by_cookies(const std::map<std::string, std::string>& cookies) {
    auto bduss = cookies.find("BDUSS");
    auto stoken = cookies.find("STOKEN");
    if (bduss == cookies.end() || stoken == cookies.end()) return nullptr;
    for (auto& [uk, account] : accounts) {
        // Map nodes do not move, so the pointer stays good while other accounts are added.
        if (account.account.bduss == bduss->second && account.account.stoken == stoken->second) return &account;
    }
    return nullptr;
}

FakeAccountState* FakeDrive::State::account_by_uk(std::int64_t uk) {
    auto it = accounts.find(uk);
    return it == accounts.end() ? nullptr : &it->second;
}

std::int64_t FakeDrive::State::put_entry(FakeAccountState& account, const std::string& path, bool isdir,
                                         std::int64_t size, std::string md5) {
    // Each entry takes a fresh id and a clock one second later than the last, so times follow the
    // order of creation. Writing to a path already held replaces its entry, and the old id then no
    // longer finds it.
    FakeEntry entry{next_fs_id++, path, isdir, isdir ? 0 : size, isdir ? std::string() : std::move(md5), ++clock,
                    isdir ? 6 : 4};
    account.tree[path] = entry;
    return entry.fs_id;
}

namespace {
bool same_ignoring_ascii_case(const std::string& a, const std::string& b) {
    // Folds A to Z only, so the bytes of other UTF-8 letters must match exactly.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}
}  // namespace

std::optional<std::string> FakeDrive::State::held_as(const FakeAccountState& account, const std::string& path) const {
    // An exact match wins over one that differs in case. Below, only the last name is compared
    // without case; the folder part is used as written.
    if (account.tree.contains(path)) return path;
    const auto name = name_of(path);
    for (const auto& entry : children_of(account, parent_of(path))) {
        if (same_ignoring_ascii_case(name_of(entry.path), name)) return entry.path;
    }
    return std::nullopt;
}

void FakeDrive::State::ensure_folders(FakeAccountState& account, const std::string& path) {
    if (path.empty() || path == "/") return;
    // Parents come first; the recursion ends at "/", which is never stored as an entry here.
    ensure_folders(account, parent_of(path));
    if (!account.tree.contains(path)) put_entry(account, path, true, 0, {});
}

std::vector<FakeEntry> FakeDrive::State::children_of(const FakeAccountState& account, const std::string& dir) const {
    // A generated folder answers alone; stored entries under the same path are not merged in.
    if (auto made = generated_children(account, dir)) return std::move(*made);
    std::vector<FakeEntry> out;
    auto prefix = dir == "/" ? std::string("/") : dir + "/";
    for (auto it = account.tree.lower_bound(prefix); it != account.tree.end() && it->first.starts_with(prefix); ++it) {
        // A further slash means a deeper level: for "/a", "/a/b" is kept and "/a/b/c" is passed
        // over.
        if (it->first.find('/', prefix.size()) == std::string::npos) out.push_back(it->second);
    }
    return out;
}

const FakeEntry* FakeDrive::State::by_fs_id(const FakeAccountState& account, std::int64_t fs_id) const {
    if (const auto* made = generated_by_fs_id(account, fs_id)) return made;
    for (const auto& [path, entry] : account.tree) {
        if (entry.fs_id == fs_id) return &entry;
    }
    return nullptr;
}

void FakeDrive::State::copy_tree(const FakeAccountState& source, const std::string& from, FakeAccountState& target,
                                 const std::string& to) {
    if (copy_generated(source, from, target, to)) return;
    std::vector<FakeEntry> copies;  // collected first: source and target may be one tree
    auto it = source.tree.find(from);
    if (it == source.tree.end()) return;
    copies.push_back(it->second);
    auto prefix = from + "/";
    for (auto child = source.tree.lower_bound(prefix); child != source.tree.end() && child->first.starts_with(prefix);
         ++child) {
        copies.push_back(child->second);
    }
    ensure_folders(target, parent_of(to));
    for (auto& entry : copies) {
        // Only the leading part changes: copying "/a" to "/b/c" takes "/a/x" to "/b/c/x", and the
        // top entry, with nothing left after the cut, lands on "/b/c" itself.
        auto path = to + entry.path.substr(from.size());
        put_entry(target, path, entry.isdir, entry.size, entry.md5);
    }
}

void FakeDrive::State::remove_tree(FakeAccountState& account, const std::string& path) {
    // The entry goes first, then everything under it; a path that is not held removes nothing.
    account.tree.erase(path);
    auto prefix = path + "/";
    auto it = account.tree.lower_bound(prefix);
    while (it != account.tree.end() && it->first.starts_with(prefix)) it = account.tree.erase(it);
}

std::int64_t FakeDrive::State::used_bytes(const FakeAccountState& account) const {
    std::int64_t used = 0;
    for (const auto& [path, entry] : account.tree) used += entry.size;
    return used;
}

std::int64_t FakeDrive::State::new_task(std::int64_t owner, std::function<nlohmann::json()> finish) {
    auto id = next_task_id++;
    tasks[id] = FakeTask{owner, task_running_queries, std::move(finish), std::nullopt};
    // With no "running" answers to give, the work runs before the id is returned. It runs under
    // the caller's lock, so the closure must not take the mutex.
    if (task_running_queries <= 0) tasks[id].result = tasks[id].finish();
    return id;
}

void FakeDrive::State::apply_at_start(std::int64_t task_id) {
    auto& task = tasks.at(task_id);
    // new_task may already have run the work, and a second run would apply it twice. An unknown id
    // throws at the lookup above.
    if (!task.result) task.result = task.finish();
    task.applied_at_start = true;
}

}  // namespace vextral::fakes
