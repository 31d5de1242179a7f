// The fake drive's answers to each endpoint of the web API.
#include <algorithm>

#include <fmt/format.h>

#include "fakes/fake_drive_state.h"

namespace vextral::fakes {
namespace {

using json = nlohmann::json;
using State = FakeDrive::State;

// Accepts a text only when the whole of it is one number: "100" gives 100, while "3a", an empty
// text and a number too large for 64 bits give the fallback. Handlers pass raw query and form
// values straight in and rely on it not throwing.
std::int64_t to_i64(const std::string& text, std::int64_t fallback = 0) {
    try {
        std::size_t used = 0;
        auto value = std::stoll(text, &used);
        return used == text.size() ? value : fallback;
    } catch (...) {
        return fallback;
    }
}

// Parses without exceptions. Text that is not JSON becomes nullopt, which the callers answer with
// errno 2; valid JSON of the wrong kind still gets through, so they check is_array() themselves.
std::optional<json> parse_json(const std::string& text) {
    auto value = json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// An entry keeps one time, so the server's change and creation times and the local time are all
// its mtime. A folder carries no md5 field at all here, unlike in share_entry.
json file_json(const FakeEntry& entry) {
    json item = {{"fs_id", entry.fs_id},     {"server_filename", name_of(entry.path)},
                 {"isdir", entry.isdir ? 1 : 0}, {"size", entry.size},
                 {"path", entry.path},       {"server_mtime", entry.mtime},
                 {"server_ctime", entry.mtime}, {"local_mtime", entry.mtime},
                 {"category", entry.category}, {"unlist", 0}};
    if (!entry.isdir) item["md5"] = entry.md5;
    return item;
}

// The short form used for both sides of a name conflict in a task result. The mtime goes out as
// text while the size stays a number.
json meta_json(const FakeEntry& entry) {
    return {{"isdir", entry.isdir ? 1 : 0}, {"mtime", std::to_string(entry.mtime)}, {"size", entry.size}};
}

// A name that is free in `dir`: "a(1).txt", "a(2).txt", ...
std::string free_name(const FakeAccountState& account, const std::string& dir, const std::string& name) {
    // The counter goes before the last dot: "a.tar.gz" becomes "a.tar(1).gz". A name without a
    // dot, or whose last dot is its first character, has no extension, so ".profile" becomes
    // ".profile(1)".
    auto dot = name.rfind('.');
    auto stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    auto ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int n = 1;; ++n) {
        auto candidate = fmt::format("{}({}){}", stem, n, ext);
        if (!account.tree.contains(join_path(dir, candidate))) return candidate;
    }
}

// The root counts as a folder without a look at the tree. For other paths a file of that name does
// not count.
bool dir_exists(const FakeAccountState& account, const std::string& dir) {
    if (dir == "/") return true;
    auto it = account.tree.find(dir);
    return it != account.tree.end() && it->second.isdir;
}

// Cuts out one page, numbered from 1, and clamps both ends to the list, so a page past the end is
// empty rather than an error. With 250 items and 100 a page, page 3 runs from 200 to 250 and
// has_more is false. A size of 0 gives an empty page with has_more true if there are items at all.
template <typename T>
std::vector<T> page_of(const std::vector<T>& all, std::int64_t page, std::int64_t num, bool& has_more) {
    if (page < 1) page = 1;
    if (num < 0) num = 0;
    auto start = static_cast<std::size_t>(std::min<std::int64_t>((page - 1) * num, static_cast<std::int64_t>(all.size())));
    auto end = static_cast<std::size_t>(std::min<std::int64_t>(start + num, static_cast<std::int64_t>(all.size())));
    has_more = end < all.size();
    return {all.begin() + static_cast<std::ptrdiff_t>(start), all.begin() + static_cast<std::ptrdiff_t>(end)};
}

// -- listing, folders, token --

FakeAnswer list_files(State& s, FakeCall& call) {
    auto dir = call.q("dir", "/");
    // The drive lists "/a/" as "/a".
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // A path that names a file is refused just like one that does not exist.
    if (!dir_exists(*call.account, dir)) return errno_answer(-9);
    auto entries = s.children_of(*call.account, dir);
    // Newest first. The sort is stable, so entries of equal time keep the order children_of gave
    // them and do not swap places between the requests for two pages.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.mtime > b.mtime; });
    bool more = false;
    json list = json::array();
    // An absent or unreadable size counts as 100 before the cap set for this endpoint is applied.
    // The page start is worked out from the capped size, so consecutive pages leave no gap.
    auto per_page = s.capped_page(call.request.path, to_i64(call.q("num", "100"), 100));
    for (const auto& entry : page_of(entries, to_i64(call.q("page", "1"), 1), per_page, more)) {
        list.push_back(file_json(entry));
    }
    auto answer = json{{"errno", 0}, {"guid_info", ""}, {"list", list}, {"request_id", 1}, {"guid", 0}};
    // A plain listing has no has_more field, even when entries are left. It appears only when a
    // page cap is set for this path and that cap is not a silent one.
    if (more && s.page_caps.contains(call.request.path) && !s.silent_page_caps.contains(call.request.path)) {
        answer["has_more"] = 1;
    }
    return json_answer(answer);
}

FakeAnswer create_folder(State& s, FakeCall& call) {
    auto path = call.f("path");
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Only absolute paths are taken. The check also keeps an empty path away from front().
    if (path.empty() || path.front() != '/') return errno_answer(2);
    // An existing path is refused whether it is a folder or a file. The root is tested by itself,
    // as dir_exists does, instead of being looked up in the tree.
    if (path == "/" || call.account->tree.contains(path)) return errno_answer(-12);
    // The entry is read back with at(), which throws if it is not there, so ensure_folders has to
    // run first and must have created the path itself, not just its parents.
    s.ensure_folders(*call.account, path);
    const auto& entry = call.account->tree.at(path);
    return json_answer({{"errno", 0}, {"fs_id", entry.fs_id}, {"path", path}, {"isdir", 1}, {"ctime", entry.mtime},
                        {"mtime", entry.mtime}, {"category", 6}, {"name", path}, {"status", 0}});
}

FakeAnswer template_variables(State& s, FakeCall& call) {
    const auto& a = call.account->account;
    // This answer is where a client gets the bdstoken that dispatch and message_transfer compare
    // later. The server time is the fake's clock, so it moves when create_share advances that
    // clock.
    return json_answer({{"errno", 0},
                        {"request_id", 1},
                        {"result", {{"bdstoken", a.bdstoken}, {"token", "tok"}, {"uk", a.uk}, {"isdocuser", 0},
                                    {"servertime", s.clock}}}});
}

// -- file manager and tasks --

struct ItemOutcome {
    json list_entry;
    bool failed = false;
    int task_errno = 0;
};

// Does the checks that can refuse the whole request at once, then puts the work itself into a
// task. Missing sources and taken names therefore do not show in this answer but in the result
// that task_query returns. Deletes pass a list of path strings, the other operations a list of
// objects.
FakeAnswer file_manager(State& s, FakeCall& call) {
    auto opera = call.q("opera");
    auto items = parse_json(call.f("filelist"));
    if (!items || !items->is_array()) return errno_answer(2);
    auto& account = *call.account;
    if (opera == "copy") {
        // The quota check adds up the items in order, and from the one that crosses the quota on,
        // each item found is listed. With a quota of 100, 60 used and items of 30, 20 and 5, the
        // sums are 90, 110 and 115, so the second and third are named. One such item refuses the
        // request, and nothing is copied.
        std::int64_t size = 0;
        json no_space = json::array();
        for (const auto& item : *items) {
            auto from = item.value("path", std::string());
            auto it = account.tree.find(from);
            // A missing source takes no space, so it is passed over here; the task reports it
            // later with -9.
            if (it == account.tree.end()) continue;
            // The trailing slash keeps a neighbour out: "/ab" does not start with "/a/". As the
            // tree is ordered by path, everything below the folder stands in one run from
            // lower_bound on, and the loop can stop at the first path without the prefix.
            auto prefix = from + "/";
            std::int64_t item_size = it->second.size;
            for (auto c = account.tree.lower_bound(prefix); c != account.tree.end() && c->first.starts_with(prefix); ++c) {
                item_size += c->second.size;
            }
            size += item_size;
            if (s.used_bytes(account) + size > account.account.quota_total) no_space.push_back({{"errno", -10}, {"path", from}});
        }
        if (!no_space.empty()) return json_answer({{"errno", 12}, {"info", no_space}, {"taskid", 0}, {"request_id", 1}});
    }
    if (opera != "copy" && opera != "move" && opera != "rename" && opera != "delete") return errno_answer(2);
    auto uk = account.account.uk;
    // The work may run in a later request, so it takes its own copies of the items and the
    // operation, and it finds the account again by uk instead of keeping a reference from this
    // call.
    auto work = [&s, uk, opera, items = *items]() -> json {
        auto& account = s.accounts.at(uk);
        json list = json::array();
        bool failed = false;
        int task_errno = 0;
        for (const auto& item : items) {
            if (opera == "delete") {
                auto path = item.is_string() ? item.get<std::string>() : std::string();
                // A missing path marks the task as failed, but the loop goes on and the remaining
                // paths are still deleted.
                if (!account.tree.contains(path)) {  // the others go; the task fails
                    failed = true;
                    task_errno = -9;
                    list.push_back({{"error_code", -9}, {"from", path}});
                    continue;
                }
                s.remove_tree(account, path);
                list.push_back({{"from", path}});
                continue;
            }
            auto from = item.value("path", std::string());
            // A rename stays in the source's folder, so any dest sent with it is ignored. Without
            // a newname the item keeps its name, which is the usual case for a copy or a move.
            auto dest = opera == "rename" ? parent_of(from) : item.value("dest", std::string());
            auto name = item.value("newname", name_of(from));
            auto ondup = item.value("ondup", std::string());
            auto source = account.tree.find(from);
            if (source == account.tree.end()) {
                failed = true;
                task_errno = -9;
                list.push_back({{"error_code", -9}, {"from", from}, {"to", join_path(dest, name)}});
                continue;
            }
            auto to = join_path(dest, name);
            // An item put onto itself is reported as done and left alone. Without this step it
            // would meet itself as the holder of the name, and "overwrite" would remove the source
            // before it is copied.
            if (to == from) {
                list.push_back({{"from", from}, {"to", to}});
                continue;
            }
            // held_as gives the path that holds the name, which can differ from `to` in case.
            // Removing and describing the holder therefore go by *held, not by `to`.
            if (auto held = s.held_as(account, to)) {
                if (ondup == "overwrite") {
                    s.remove_tree(account, *held);
                } else if (ondup == "newcopy") {
                    to = join_path(dest, free_name(account, dest, name));
                } else {
                    // With any other ondup, or none, a taken name fails just this item. The item
                    // carries -8 while the task carries -30, and the items after it are still
                    // worked on.
                    failed = true;
                    task_errno = -30;
                    list.push_back({{"error_code", -8}, {"from", from}, {"to", to},
                                    {"from_meta", meta_json(source->second)},
                                    {"to_meta", meta_json(account.tree.at(*held))}});
                    continue;
                }
            }
            // A move or rename is a copy followed by removing the source, so the source has to
            // stay until copy_tree is through.
            s.copy_tree(account, from, account, to);
            if (opera != "copy") s.remove_tree(account, from);
            list.push_back({{"from", from}, {"to", to}});
        }
        // One failed item makes the whole task "failed", though the others were carried out.
        // task_errno is that of the last failure: a missing source followed by a taken name ends
        // as -30. errno stays 0 because it speaks for the query, not for the work.
        return {{"errno", 0},       {"request_id", 1}, {"status", failed ? "failed" : "success"},
                {"progress", 100},  {"task_errno", task_errno}, {"list", list}};
    };
    auto id = s.new_task(uk, work);
    // This has to follow new_task, since it needs the id. The client still gets the same answer
    // and follows the task as usual.
    if (opera == "delete" && s.deletions_at_once) s.apply_at_start(id);
    return json_answer({{"errno", 0}, {"info", json::array()}, {"request_id", 1}, {"taskid", id}});
}

// Takes the status by value, so dropping errno changes this answer and not the result stored in
// the task.
FakeAnswer task_status(const State& s, json status) {
    if (s.shapes.task_status_without_errno) status.erase("errno");
    return json_answer(status);
}

// Tasks move forward by being asked about. With two running queries left, the first two queries
// answer "running" at 50, the third runs the work, and later ones repeat its stored result.
FakeAnswer task_query(State& s, FakeCall& call) {
    auto it = s.tasks.find(to_i64(call.q("taskid"), -1));
    // Another account's task is answered just like an unknown id. The query itself succeeds with
    // errno 0, and the failure is in status and task_errno.
    if (it == s.tasks.end() || it->second.owner_uk != call.account->account.uk) {
        return json_answer({{"errno", 0}, {"status", "failed"}, {"task_errno", -28}, {"request_id", 1}});
    }
    auto& task = it->second;
    // A task applied at its start already has a result, yet it still counts down its running
    // answers, so the client sees the same course as for any other task.
    if ((!task.result || task.applied_at_start) && task.queries_left > 0) {
        --task.queries_left;
        return task_status(s, {{"errno", 0}, {"status", "running"}, {"progress", 50}, {"task_errno", 0}, {"request_id", 1}});
    }
    // The result is kept so that the work runs once. Running finish() again on the next query
    // would repeat the copy, move or delete.
    if (!task.result) task.result = task.finish();
    return task_status(s, *task.result);
}

// -- shares --

FakeShare* share_by_shorturl(State& s, const std::string& shorturl) {
    // Matches the link's name with or without its leading "1": a share stored as "1abc" is found
    // by "1abc" and by "abc". The pointer leads into s.shares, from which cancel_shares erases, so
    // it should not be kept beyond the request.
    for (auto& share : s.shares) {
        if (share.spec.surl == shorturl || share.spec.surl == "1" + shorturl) return &share;
    }
    return nullptr;
}

FakeShare* share_by_id(State& s, std::int64_t id) {
    for (auto& share : s.shares) {
        if (share.share_id == id) return &share;
    }
    return nullptr;
}

// The item form of share listings. Unlike file_json it sends md5 for folders too, and it gives the
// time just once, as server_ctime.
json share_entry(const FakeEntry& entry) {
    return {{"fs_id", entry.fs_id},   {"server_filename", name_of(entry.path)}, {"isdir", entry.isdir ? 1 : 0},
            {"path", entry.path},     {"size", entry.size},                   {"md5", entry.md5},
            {"server_ctime", entry.mtime}, {"category", entry.category}};
}

// The share's entry holding `path` (the item itself or something below it).
bool inside_share(const FakeShare& share, const std::string& path) {
    // The slash is added so that an item "/docs" covers "/docs/a" but not "/docs2". Both
    // list_share and transfer_share depend on this check to stay within what was shared.
    for (const auto& item : share.spec.paths) {
        if (path == item || path.starts_with(item + "/")) return true;
    }
    return false;
}

// Declared ahead because share_page uses it before its definition, which stands beside the key
// handling of verify_share.
bool share_unlocked(const FakeShare& share, const FakeCall& call, const std::string& sekey_from_query);

FakeAnswer share_page(State& s, FakeCall& call) {
    // Drops "/s/". A leading "1" is then taken off as well, which costs nothing because
    // share_by_shorturl tries the name with the "1" put back.
    auto surl = call.request.path.substr(3);
    FakeAnswer answer;
    answer.content_type = "text/html; charset=utf-8";
    answer.set_cookies.push_back("BAIDUID=fake-visitor; path=/");
    auto* share = share_by_shorturl(s, surl.starts_with("1") ? surl.substr(1) : surl);
    if (!share) {
        answer.status = 404;
        answer.body = "<html><body>啊哦，你来晚了，分享的文件已经被删除了</body></html>";
    } else if (!share_unlocked(*share, call, {})) {
        answer.body = "<html><head><title>百度网盘 请输入提取码</title></head><body></body></html>";
    } else {
        // The page of an unlocked share carries its id and owner in its script
        // data, beside the visitor's own uk.
        auto visitor = call.account ? call.account->account.uk : 0;
        // The doubled braces are fmt's way of writing single ones. For visitor 7, share 100 and
        // owner 9 the script holds "uk":7, "shareid":100 and "share_uk":"9", the owner being text.
        // A visitor who is not logged in has uk 0.
        answer.body = fmt::format(
            "<html><head><title>{}</title></head><body><script>locals.mset({{\"uk\":{},\"shareid\":{},"
            "\"share_uk\":\"{}\",\"title\":\"{}\"}});</script></body></html>",
            share->spec.title, visitor, share->share_id, share->spec.owner_uk, share->spec.title);
    }
    return answer;
}

// Checks a code and hands out the share's key. The order matters: a share that is gone answers
// first, then the captcha, and only then is the code compared.
FakeAnswer verify_share(State& s, FakeCall& call) {
    auto* share = share_by_shorturl(s, call.q("surl"));
    if (!share) return s.shapes.gone_share_as_105 ? json_answer({{"errno", 105}, {"err_msg", ""}, {"request_id", 1}})
                                                  : errno_answer(-7);
    auto captcha_after = s.shapes.wrong_codes_before_captcha;
    // With a limit of 1, the first wrong code answers -9 and raises the count to 1; the next try
    // answers -62 even if its code is right. A correct code does not set the count back.
    if (captcha_after > 0 && share->wrong_codes >= captcha_after) {
        return json_answer({{"errno", -62}, {"err_msg", ""}, {"request_id", 1}});
    }
    if (share->spec.pwd != call.f("pwd")) {
        ++share->wrong_codes;
        return json_answer({{"errno", -9}, {"err_msg", ""}, {"request_id", 1}});
    }
    // randsk is the key as stored, percent-encoding included. The cookie carries the same text, so
    // a client can take the key from either place, or from the body alone when the cookie is
    // switched off.
    auto answer = json_answer({{"errno", 0}, {"err_msg", ""}, {"request_id", 1}, {"randsk", share->sekey}});
    if (!s.shapes.share_key_in_body_only) {
        answer.set_cookies.push_back("BDCLND=" + share->sekey + "; expires=Tue, 01 Jan 2036 00:00:00 GMT; path=/");
    }
    return answer;
}

// Keys are compared decoded: the query's is decoded with the query, and the
// server hands header values on decoded.
bool share_unlocked(const FakeShare& share, const FakeCall& call, const std::string& sekey_from_query) {
    // A share without a code is open to every caller, whatever key comes with the request.
    if (share.spec.pwd.empty()) return true;
    // A stored key such as "sekey7%2Bv%3D" is compared as "sekey7+v=". A match in either the
    // cookie or the query is enough.
    auto key = percent_decode(share.sekey, false);
    auto cookie = call.cookies.find("BDCLND");
    bool by_cookie = cookie != call.cookies.end() && percent_decode(cookie->second, false) == key;
    return by_cookie || sekey_from_query == key;
}

FakeAnswer list_share(State& s, FakeCall& call) {
    // The top level is asked for by short link name and lists the shared items themselves. Deeper
    // levels are asked for by share id with a dir.
    FakeShare* share = call.q("root") == "1" ? share_by_shorturl(s, call.q("shorturl"))
                                             : share_by_id(s, to_i64(call.q("shareid")));
    if (!share) return errno_answer(-7);
    // The key is checked before anything about the contents is said, so a locked share answers
    // alike for folders that exist and folders that do not.
    if (!share_unlocked(*share, call, call.q("sekey"))) return errno_answer(-9);
    auto* owner = s.account_by_uk(share->spec.owner_uk);
    std::vector<FakeEntry> entries;
    if (call.q("root") == "1") {
        // Each shared path has to be in the owner's tree, since at() throws for one that is not.
        for (const auto& path : share->spec.paths) entries.push_back(owner->tree.at(path));
    } else {
        auto dir = call.q("dir");
        // A "/sharelink" path is first turned into the owner's real path. The result goes through
        // the same inside_share check below as a path sent directly.
        if (dir.starts_with("/sharelink")) {
            auto resolved = s.resolve_sharelink_dir(*owner, dir);
            if (!resolved) return errno_answer(-9);
            dir = *resolved;
        }
        // Folders of a generated tree are not stored, so dir_exists alone would miss them. The
        // folder has to lie in the share and exist in one of the two ways.
        bool generated = s.generated_children(*owner, dir).has_value();
        if (!inside_share(*share, dir) || !(generated || dir_exists(*owner, dir))) return errno_answer(-9);
        entries = s.children_of(*owner, dir);
    }
    bool more = false;
    json list = json::array();
    // Both limits apply and the smaller wins: asked for 1000 with a most of 100, the page has 100
    // entries and page 2 starts at the 101st. A client that computes offsets from the size it
    // asked for would skip entries.
    auto per_page = s.capped_page(call.request.path, to_i64(call.q("num", "100"), 100));
    if (s.shapes.share_page_most > 0) per_page = std::min<std::int64_t>(per_page, s.shapes.share_page_most);
    for (const auto& entry : page_of(entries, to_i64(call.q("page", "1"), 1), per_page, more)) {
        list.push_back(share_entry(entry));
    }
    auto answer = json{{"errno", 0}, {"request_id", 1}, {"server_time", s.clock}, {"title", share->spec.title},
                       {"list", list}};
    // With this shape, a top-level listing leaves out the ids and the client has to read them from
    // the page that share_page writes. Listings of deeper folders keep them.
    if (!(s.shapes.share_identity_on_page_only && call.q("root") == "1")) {
        answer["share_id"] = share->share_id;
        answer["uk"] = share->spec.owner_uk;
    }
    // Tied to set_page_cap alone: a page shortened by share_page_most gives no hint that more
    // follows.
    if (more && s.page_caps.contains(call.request.path) && !s.silent_page_caps.contains(call.request.path)) {
        answer["has_more"] = 1;
    }
    return json_answer(answer);
}

// Copies the entries `fs_ids` of `source` into `save_path`, replacing same names.
json copy_items(State& s, FakeAccountState& source, const std::vector<std::int64_t>& fs_ids, FakeAccountState& target,
                const std::string& save_path, const std::string& ondup) {
    // Ids that no longer resolve are skipped without a trace, so the list returned can be shorter
    // than fs_ids. It holds one from/to pair for each item saved.
    json extra = json::array();
    for (auto fs_id : fs_ids) {
        const auto* entry = s.by_fs_id(source, fs_id);
        if (!entry) continue;
        // The path is copied out of the entry before anything is removed or added, because source
        // and target can be the same account and the entry may then go away.
        auto from = entry->path;
        auto name = name_of(from);
        auto to = join_path(save_path, name);
        if (auto held = s.held_as(target, to)) {
            // Only "newcopy" keeps both. Any other ondup replaces the entry that holds the name,
            // together with what lies below it.
            if (ondup == "newcopy") to = join_path(save_path, free_name(target, save_path, name));
            else s.remove_tree(target, *held);
        }
        s.copy_tree(source, from, target, to);
        extra.push_back({{"from", from}, {"to", to}});
    }
    return extra;
}

// A transfer whose items meet entries of their names in the save folder, in
// the shapes other than the default's (which does as ondup asks).
std::optional<FakeAnswer> name_conflict_refusal(State& s, FakeAccountState& owner, const std::vector<std::int64_t>& fs_ids,
                                                FakeAccountState& target, const std::string& save_path) {
    using Conflicts = FakeAnswerShapes::NameConflicts;
    // Answers nullopt when the transfer should go on as usual: in the default shape, and further
    // down when none of the names is taken.
    if (s.shapes.name_conflicts == Conflicts::AsAsked) return std::nullopt;
    std::vector<std::int64_t> taken, free;
    for (auto fs_id : fs_ids) {
        // Sorts the ids by whether their name is in the save folder. An id without an entry counts
        // as free, and copy_items then skips it.
        const auto* entry = s.by_fs_id(owner, fs_id);
        (entry && target.tree.contains(join_path(save_path, name_of(entry->path))) ? taken : free).push_back(fs_id);
    }
    if (taken.empty()) return std::nullopt;
    // In this shape the refusal covers the whole transfer: the free items are not saved either,
    // and the answer lists just the taken ones.
    if (s.shapes.name_conflicts == Conflicts::Duplicates) {
        json list = json::array();
        for (auto fs_id : taken) {
            auto name = name_of(s.by_fs_id(owner, fs_id)->path);
            list.push_back({{"fs_id", fs_id}, {"server_filename", name}, {"path", join_path(save_path, name)}});
        }
        return json_answer({{"errno", 4}, {"task_id", 0}, {"info", json::array()}, {"show_msg", ""},
                            {"request_id", 1}, {"duplicated", {{"list", list}}}});
    }
    // Here the free items are saved at once, without a task however many they are, though the
    // answer as a whole is errno 12. Taken items are named by id and path; saved ones have fsid 0
    // and can be told by their path alone.
    json info = json::array();
    for (auto fs_id : taken) info.push_back({{"errno", -30}, {"fsid", fs_id}, {"path", s.by_fs_id(owner, fs_id)->path}});
    auto extra = copy_items(s, owner, free, target, save_path, "overwrite");
    for (const auto& item : extra) info.push_back({{"errno", 0}, {"fsid", 0}, {"path", item["from"]}});
    // Going over the file limit is errno 12 too, so the limit given here is kept at or above the
    // count: 3 items show 500, 600 items show 600. The counts then do not read as a transfer that
    // was too large.
    return json_answer({{"errno", 12}, {"task_id", 0}, {"info", info}, {"extra", {{"list", extra}}}, {"show_msg", ""},
                        {"request_id", 1}, {"target_file_nums", fs_ids.size()},
                        {"target_file_nums_limit", std::max<std::size_t>(500, fs_ids.size())}});
}

// Saves items of a share into the caller's tree. Everything that can refuse the request is checked
// before the first copy, and then the items are copied at once or in a task, depending on how many
// ids were sent.
FakeAnswer transfer_share(State& s, FakeCall& call) {
    auto* share = share_by_id(s, to_i64(call.q("shareid")));
    // The sharer named in the request must be the share's owner; a mismatch is answered like a
    // share that does not exist.
    if (!share || share->spec.owner_uk != to_i64(call.q("from"))) return errno_answer(-7);
    if (!share_unlocked(*share, call, call.q("sekey"))) return errno_answer(-9);
    auto save_path = call.f("path");
    while (save_path.size() > 1 && save_path.back() == '/') save_path.pop_back();  // "/a/" is "/a"
    // The save folder is not created on the way; the client has to have made it with /api/create
    // before.
    if (!dir_exists(*call.account, save_path)) return json_answer({{"errno", 2}, {"show_msg", "转存路径不存在"}});
    auto ids = parse_json(call.f("fsidlist"));
    if (!ids || !ids->is_array()) return errno_answer(2);
    std::vector<std::int64_t> fs_ids;
    auto* owner = s.account_by_uk(share->spec.owner_uk);
    for (const auto& id : *ids) {
        // Ids are taken as numbers or as text of digits; anything else becomes 0 and goes through
        // the same lookup.
        auto value = id.is_number_integer() ? id.get<std::int64_t>() : to_i64(id.is_string() ? id.get<std::string>() : "");
        const auto* entry = s.by_fs_id(*owner, value);
        // One id that is unknown or lies outside the share refuses the whole transfer, so a
        // request is not half carried out because of a bad id.
        if (!entry || !inside_share(*share, entry->path)) return errno_answer(-9);
        fs_ids.push_back(value);
    }
    // The limit comes before the name conflicts because name_conflict_refusal can already save
    // items, and a transfer over the limit must leave the tree as it was.
    if (auto refused = s.transfer_limit_refusal(*owner, fs_ids)) return *refused;
    if (auto refused = name_conflict_refusal(s, *owner, fs_ids, *call.account, save_path)) return *refused;
    auto owner_uk = share->spec.owner_uk;
    auto target_uk = call.account->account.uk;
    auto ondup = call.q("ondup", "overwrite");
    // Counts the ids sent, not the files below them: one folder of a thousand files is a single
    // item here.
    if (static_cast<int>(fs_ids.size()) >= s.transfer_task_threshold) {
        // Captures uks and looks both accounts up when the task runs. The items are copied from
        // the trees as they are then, not as they were when the transfer was asked for.
        auto id = s.new_task(target_uk, [&s, owner_uk, target_uk, fs_ids, save_path, ondup]() -> json {
            copy_items(s, s.accounts.at(owner_uk), fs_ids, s.accounts.at(target_uk), save_path, ondup);
            return {{"errno", 0}, {"status", "success"}, {"progress", 100}, {"task_errno", 0}, {"request_id", 1}};
        });
        // The task's answer has no info or extra list, since nothing has been copied yet. A client
        // learns the outcome from /share/taskquery.
        return json_answer({{"errno", 0}, {"task_id", id}, {"show_msg", ""}, {"request_id", 1},
                            {"target_file_nums", fs_ids.size()}, {"target_file_nums_limit", 500}});
    }
    auto extra = copy_items(s, *owner, fs_ids, *call.account, save_path, ondup);
    json info = json::array();
    for (const auto& item : extra) info.push_back({{"errno", 0}, {"fsid", 0}, {"path", item["from"]}});
    // A json value rather than an int, because the field changes its type with the shape: the
    // number 0, or an empty text.
    json task_id = 0;
    if (s.shapes.done_transfer_task_id_as_empty_text) task_id = "";
    return json_answer({{"errno", 0}, {"task_id", task_id}, {"info", info}, {"extra", {{"list", extra}}}, {"show_msg", ""},
                        {"request_id", 1}, {"target_file_nums", fs_ids.size()}, {"target_file_nums_limit", 500}});
}

// Builds the share in a local object and stores it as the last step, so a refused request adds no
// share. It may still use up a share id and move the clock.
FakeAnswer create_share(State& s, FakeCall& call) {
    auto ids = parse_json(call.f("fid_list"));
    if (!ids || !ids->is_array() || ids->empty()) return errno_answer(2);
    FakeShare share;
    share.share_id = s.next_share_id++;
    share.spec.owner_uk = call.account->account.uk;
    share.spec.pwd = call.f("pwd");
    // The drive takes exactly four letters or digits.
    bool plain = share.spec.pwd.size() == 4 &&
                 std::all_of(share.spec.pwd.begin(), share.spec.pwd.end(), [](unsigned char c) { return std::isalnum(c); });
    if (!plain) return json_answer({{"errno", -9}, {"show_msg", "提取码格式错误"}, {"request_id", 1}});
    share.spec.surl = fmt::format("1fake{}", share.share_id);
    // The key contains percent-encoded characters on purpose of the comparison in share_unlocked:
    // share 7 gets "sekey7%2Bv%3D", whose encoded and decoded forms differ.
    share.sekey = fmt::format("sekey{}%2Bv%3D", share.share_id);
    // A missing or unreadable period becomes 0, which means permanent and is answered as
    // expiredType 1.
    share.period = static_cast<int>(to_i64(call.f("period")));
    // The clock is moved on by one second for each share, so that shares made one after another
    // have different, rising creation times.
    share.ctime = ++s.clock;
    share.listed_in_records = true;
    for (const auto& id : *ids) {
        // Ids have to be JSON numbers here; ids sent as text, which transfer_share accepts, are
        // refused.
        if (!id.is_number_integer()) return errno_answer(2);
        const auto* entry = s.by_fs_id(*call.account, id.get<std::int64_t>());
        if (!entry) return errno_answer(-9);
        // The share remembers paths, and listings later read the owner's tree through them. The
        // ids are kept beside them for the share records.
        share.spec.paths.push_back(entry->path);
        share.fs_ids.push_back(entry->fs_id);
    }
    // The link as the real drive hands it out: on its public share host, which
    // users paste into the transfer tabs, not on the stand-in's own address.
    auto link = fmt::format("https://pan.baidu.com/s/{}", share.spec.surl);
    json answer = {{"errno", 0}, {"shareid", share.share_id}, {"link", link}, {"shorturl", share.spec.surl},
                   {"pwd", share.spec.pwd}, {"ctime", share.ctime}, {"expiredType", share.period == 0 ? 1 : 0},
                   {"premis", false}, {"request_id", 1}};
    // The answer is built before this line because the move empties the local share.
    s.shares.push_back(std::move(share));
    return json_answer(answer);
}

FakeAnswer share_records(State& s, FakeCall& call) {
    std::vector<const FakeShare*> own;
    // Walks backwards so that the shares added last come first. Shares that are not marked for the
    // records, or belong to someone else, are left out before paging and so do not shift the
    // pages.
    for (auto it = s.shares.rbegin(); it != s.shares.rend(); ++it) {
        if (it->listed_in_records && it->spec.owner_uk == call.account->account.uk) own.push_back(&*it);
    }
    // Clamped here as well as in page_of, because nextpage is worked out from it: page 0 is served
    // as page 1 and must name 2 as the next.
    auto page = std::max<std::int64_t>(1, to_i64(call.q("page", "1"), 1));
    bool more = false;
    json list = json::array();
    for (const auto* share : page_of(own, page, to_i64(call.q("num", "100"), 100), more)) {
        // A path set on the record wins. Otherwise it is the first shared item, or an empty text
        // for a record without items.
        auto typical = !share->typical_path.empty() ? share->typical_path
                       : share->spec.paths.empty()  ? std::string()
                                                    : share->spec.paths.front();
        // An expired_type set on the share is used as it is; otherwise it follows from the period.
        // The end is counted in days: created at 1700000000 with a period of 7, it is 1700604800.
        // A permanent share has 0.
        list.push_back({{"shareId", share->share_id}, {"fsIds", share->fs_ids}, {"shorturl", share->spec.surl},
                        {"shortlink", fmt::format("https://pan.example/s/{}", share->spec.surl)},
                        {"passwd", share->spec.pwd}, {"ctime", share->ctime}, {"status", share->status},
                        {"typicalPath", typical}, {"vCnt", share->v_cnt}, {"dCnt", share->d_cnt},
                        {"tCnt", share->t_cnt}, {"expiredType", share->expired_type.value_or(share->period == 0 ? 1 : 0)},
                        {"expiredTime", share->period == 0 ? 0 : share->ctime + share->period * 86400LL},
                        {"appId", 250528}});
    }
    // count is the number of all the account's records, not of this page. With 250 records and 100
    // a page, page 1 names 2 as nextpage, and page 3 brings the last 50 with nextpage 0.
    return json_answer({{"errno", 0}, {"count", own.size()}, {"list", list}, {"nextpage", more ? page + 1 : 0},
                        {"request_id", 1}});
}

FakeAnswer cancel_shares(State& s, FakeCall& call) {
    auto ids = parse_json(call.f("shareid_list"));
    if (!ids || !ids->is_array()) return errno_answer(2);
    auto uk = call.account->account.uk;
    for (const auto& id : *ids) {
        if (!id.is_number_integer()) return errno_answer(2);
        // Ids that are unknown or belong to another account are passed over, and the answer is
        // still errno 0. The ids are worked off in order, so those before a malformed one are
        // already cancelled when errno 2 is answered.
        std::erase_if(s.shares, [&](const FakeShare& share) {
            return share.share_id == id.get<std::int64_t>() && share.spec.owner_uk == uk;
        });
    }
    return json_answer({{"errno", 0}, {"request_id", 1}});
}

// -- friends and groups --

json shared_item(const FakeEntry& entry) {
    // The drive sends these numbers sometimes as text.
    return {{"fs_id", entry.fs_id}, {"server_filename", name_of(entry.path)}, {"isdir", entry.isdir ? 1 : 0},
            {"path", entry.path},   {"md5", entry.md5},  {"size", std::to_string(entry.size)}};
}

// Reads the sharer's tree at the time of the request. Items removed since the message was sent
// drop out, and the message itself stays, if need be with an empty list.
json message_items(State& s, const FakeMessageSpec& message) {
    json items = json::array();
    auto* sharer = s.account_by_uk(message.from_uk);
    if (!sharer) return items;
    for (const auto& path : message.paths) {
        auto it = sharer->tree.find(path);
        if (it != sharer->tree.end()) items.push_back(shared_item(it->second));
    }
    return items;
}

// A uk without an account in the fake still gets a name, such as "user42", so friends and group
// members need not be added as accounts.
std::string uname_of(State& s, std::int64_t uk) {
    auto* account = s.account_by_uk(uk);
    return account ? account->account.username : fmt::format("user{}", uk);
}

FakeAnswer follow_list(State& s, FakeCall& call) {
    auto& friends = call.account->friends;
    // Paged by offset instead of page number. With 5 friends, start 2 and limit 2, the records are
    // those at 2 and 3, and has_more is 1 because 4 is below 5.
    auto start = std::max<std::int64_t>(0, to_i64(call.q("start")));
    auto limit = std::max<std::int64_t>(0, to_i64(call.q("limit"), 100));
    json records = json::array();
    for (auto i = start; i < static_cast<std::int64_t>(friends.size()) && i < start + limit; ++i) {
        auto [uk, remark] = friends[static_cast<std::size_t>(i)];
        records.push_back({{"uk", uk}, {"uname", uname_of(s, uk)}, {"remark", remark}, {"isFriend", 1},
                           {"avatar_url", "https://avatar.example/" + std::to_string(uk)}});
    }
    bool more = start + limit < static_cast<std::int64_t>(friends.size());
    return json_answer({{"errno", 0}, {"request_id", 1}, {"records", records}, {"has_more", more ? 1 : 0}});
}

FakeAnswer session_info(State& s, FakeCall& call) {
    auto me = call.account->account.uk;
    auto other = to_i64(call.f("to_uk"));
    json list = json::array();
    for (const auto& message : s.friend_messages) {
        // A conversation holds the messages of both directions, so the caller can be the sender or
        // the receiver.
        bool between = (message.from_uk == me && message.to_uk == other) || (message.from_uk == other && message.to_uk == me);
        if (!between) continue;
        auto items = message_items(s, message);
        list.push_back({{"msg_id", message.msg_id}, {"from_uk", message.from_uk}, {"to_uk", message.to_uk},
                        {"from_uname", uname_of(s, message.from_uk)}, {"to_uname", uname_of(s, message.to_uk)},
                        {"filelist", {{"list", items}, {"total", items.size()}}}});
    }
    return json_answer({{"errno", 0}, {"request_id", 1}, {"records", {{"list", list}, {"has_more", 0}, {"cursor", ""}}}});
}

const FakeMessageSpec* find_message(const std::vector<FakeMessageSpec>& messages, const std::string& msg_id,
                                    std::int64_t from_uk) {
    for (const auto& message : messages) {
        // The sender is part of the key: a message id sent along with another from_uk is not
        // found.
        if (message.msg_id == msg_id && message.from_uk == from_uk) return &message;
    }
    return nullptr;
}

bool inside_message(const FakeMessageSpec& message, const std::string& path) {
    // The same rule as in inside_share: the item itself, or a path below it after a slash.
    return std::any_of(message.paths.begin(), message.paths.end(),
                       [&](const auto& item) { return path == item || path.starts_with(item + "/"); });
}

FakeAnswer share_info(State& s, FakeCall& call) {
    bool group = call.q("type") == "2";
    auto from_uk = to_i64(call.q("from_uk"));
    const auto* message = find_message(group ? s.group_messages : s.friend_messages, call.q("msg_id"), from_uk);
    // For a group message the gid has to agree too, though the id and sender have already found
    // it.
    if (!message || (group && message->gid != call.q("gid"))) return errno_answer(2);
    auto* sharer = s.account_by_uk(from_uk);
    const auto* dir = sharer ? s.by_fs_id(*sharer, to_i64(call.q("fs_id"))) : nullptr;
    // An unknown sharer, an unknown folder id and a folder outside the message all end in the same
    // answer.
    if (!dir || !inside_message(*message, dir->path)) return errno_answer(-9);
    auto entries = s.children_of(*sharer, dir->path);
    bool more = false;
    json records = json::array();
    // The page size goes by "limit" for groups and by "num" for friends, so a size sent under the
    // other name is ignored and 100 is used. Unlike list_files, this answer carries has_more on
    // every page.
    auto per_page = s.capped_page(call.request.path, to_i64(call.q(group ? "limit" : "num", "100"), 100));
    for (const auto& entry : page_of(entries, to_i64(call.q("page", "1"), 1), per_page, more)) {
        records.push_back(shared_item(entry));
    }
    return json_answer({{"errno", 0}, {"request_id", 1}, {"records", records}, {"has_more", more ? 1 : 0}});
}

FakeAnswer group_list(State& s, FakeCall& call) {
    auto& groups = call.account->groups;
    auto start = std::max<std::int64_t>(0, to_i64(call.q("start")));
    auto limit = std::max<std::int64_t>(0, to_i64(call.q("limit"), 100));
    json records = json::array();
    for (auto i = start; i < static_cast<std::int64_t>(groups.size()) && i < start + limit; ++i) {
        const auto& group = groups[static_cast<std::size_t>(i)];
        json photos = json::array();
        for (auto member : group.members) {
            photos.push_back({{"uk", member}, {"uname", uname_of(s, member)}, {"photo", "https://avatar.example/p"}});
        }
        records.push_back({{"gid", group.gid}, {"gnum", group.gnum}, {"name", group.name},
                           {"uk", call.account->account.uk}, {"uname", call.account->account.username},
                           {"avatar_url", nullptr}, {"group_remark", nullptr}, {"photoinfo", photos}, {"type", 0}});
    }
    // There is no has_more here; count is the number of all groups, which a client can compare
    // with what it has read so far.
    return json_answer({{"errno", 0}, {"count", groups.size()}, {"records", records}, {"request_id", 1}});
}

FakeAnswer group_libraries(State& s, FakeCall& call) {
    auto gid = call.q("gid");
    auto limit = std::max<std::int64_t>(0, to_i64(call.q("limit"), 50));
    json list = json::array();
    std::int64_t count = 0;
    for (const auto& message : s.group_messages) {
        if (message.gid != gid) continue;
        ++count;
        // Skips instead of leaving the loop, so that count goes on over all the group's messages.
        // With 70 messages and a limit of 50, the list has 50, msg_count is 70 and has_more is 1.
        if (static_cast<std::int64_t>(list.size()) >= limit) continue;
        list.push_back({{"msg_id", message.msg_id}, {"group_id", gid}, {"uk", message.from_uk},
                        {"uname", uname_of(s, message.from_uk)}, {"nick_name", nullptr}, {"avatar_url", nullptr},
                        {"file_list", message_items(s, message)}});
    }
    bool more = count > static_cast<std::int64_t>(list.size());
    return json_answer({{"errno", 0}, {"has_more", more ? 1 : 0}, {"records", {{"msg_count", count}, {"msg_list", list}}},
                        {"request_id", 1}});
}

// The counterpart of transfer_share for friend and group messages. Its parameters all come in the
// form body, and neither the file limit nor the name-conflict shapes are consulted.
FakeAnswer message_transfer(State& s, FakeCall& call) {
    bool group = call.f("type") == "2";
    auto from_uk = to_i64(call.f("from_uk"));
    const auto* message = find_message(group ? s.group_messages : s.friend_messages, call.f("msg_id"), from_uk);
    if (!message || (group && message->gid != call.f("gid"))) return errno_answer(2);
    // The token is in the body here, so needs_bdstoken does not list this path and the handler
    // compares it itself.
    if (call.f("bdstoken") != call.account->account.bdstoken) return errno_answer(-6);
    auto save_path = call.f("path");
    while (save_path.size() > 1 && save_path.back() == '/') save_path.pop_back();  // "/a/" is "/a"
    if (!dir_exists(*call.account, save_path)) return errno_answer(2);
    auto ids = parse_json(call.f("fs_ids"));
    if (!ids || !ids->is_array()) return errno_answer(2);
    auto* sharer = s.account_by_uk(from_uk);
    std::vector<std::int64_t> fs_ids;
    for (const auto& id : *ids) {
        // A number is turned back into its digits by dump(), so numbers and text take the same way
        // through to_i64. Values that are neither become 0.
        auto value = to_i64(id.is_string() ? id.get<std::string>() : id.dump());
        const auto* entry = s.by_fs_id(*sharer, value);
        if (!entry || !inside_message(*message, entry->path)) return errno_answer(-9);
        fs_ids.push_back(value);
    }
    auto ondup = call.f("ondup", "overwrite");
    if (static_cast<int>(fs_ids.size()) >= s.transfer_task_threshold) {
        auto target_uk = call.account->account.uk;
        auto id = s.new_task(target_uk, [&s, from_uk, target_uk, fs_ids, save_path, ondup]() -> json {
            copy_items(s, s.accounts.at(from_uk), fs_ids, s.accounts.at(target_uk), save_path, ondup);
            return {{"errno", 0}, {"status", "success"}, {"progress", 100}, {"task_errno", 0}, {"request_id", 1}};
        });
        // This answer has a task_id and the direct one below has none, which is how a client tells
        // whether there is a task to follow.
        return json_answer({{"errno", 0}, {"task_id", id}, {"total", fs_ids.size()}, {"limit", 2000}, {"request_id", 1}});
    }
    copy_items(s, *sharer, fs_ids, *call.account, save_path, ondup);
    return json_answer({{"errno", 0}, {"total", fs_ids.size()}, {"limit", 2000}, {"request_id", 1}});
}

// -- account --

FakeAnswer user_info(State&, FakeCall& call) {
    if (!call.account) return json_answer({{"error_code", -6}, {"error_msg", "用户未登录"}, {"request_id", 1}});
    const auto& a = call.account->account;
    return json_answer({{"error_code", 0},
                        {"error_msg", ""},
                        {"request_id", 1},
                        {"user_info", {{"uk", a.uk}, {"username", a.username}, {"photo", a.photo}, {"is_vip", a.is_vip},
                                       {"is_svip", a.is_svip}, {"loginstate", 1}}}});
}

FakeAnswer quota(State& s, FakeCall& call) {
    const auto& a = call.account->account;
    // The same sum that file_manager uses for its quota check, so the free space shown here agrees
    // with what a copy is allowed to take.
    auto used = s.used_bytes(*call.account);
    return json_answer({{"errno", 0}, {"total", a.quota_total}, {"free", a.quota_total - used}, {"used", used},
                        {"expire", false}, {"request_id", 1}, {"sbox_total", 0}, {"sbox_used", 0},
                        {"server_time", s.clock}, {"is_show_window", 0}, {"newno", ""}, {"recmd_vip", ""},
                        {"recyclestatus", 1}});
}

// The paths whose bdstoken comes in the query. A new endpoint that changes the account's data and
// sends its token there has to be added here, or it will accept requests without one.
bool needs_bdstoken(const std::string& path) {
    return path == "/api/create" || path == "/api/filemanager" || path == "/share/transfer" ||
           path == "/share/pset" || path == "/share/cancel";
}

}  // namespace

// Routes one request and makes the checks common to the handlers. Share pages, the fake's own
// controls and the login pages come before the table because they are open to callers without an
// account.
FakeAnswer FakeDrive::State::dispatch(FakeCall& call) {
    using Handler = FakeAnswer (*)(State&, FakeCall&);
    static const std::map<std::string, Handler, std::less<>> routes = {
        {"/api/list", list_files},
        {"/api/create", create_folder},
        {"/api/gettemplatevariable", template_variables},
        {"/api/filemanager", file_manager},
        {"/share/taskquery", task_query},
        {"/share/verify", verify_share},
        {"/share/list", list_share},
        {"/share/transfer", transfer_share},
        {"/share/pset", create_share},
        {"/share/record", share_records},
        {"/share/cancel", cancel_shares},
        {"/mbox/relation/getfollowlist", follow_list},
        {"/mbox/msg/sessioninfo", session_info},
        {"/mbox/msg/shareinfo", share_info},
        {"/mbox/group/list", group_list},
        {"/mbox/group/listshare", group_libraries},
        {"/mbox/msg/transfer", message_transfer},
        {"/rest/2.0/membership/user/info", user_info},
        {"/api/quota", quota},
    };
    const auto& path = call.request.path;
    // Matched by prefix, since the rest of the path is the share's name and could not be a key of
    // the table.
    if (path.starts_with("/s/")) return share_page(*this, call);
    if (path.starts_with("/__fake/")) return fake_control(*this, call);
    if (auto page = login_page_answer(*this, call)) return *page;
    auto route = routes.find(path);
    if (route == routes.end()) {
        FakeAnswer missing;
        missing.status = 404;
        missing.content_type = "text/html; charset=utf-8";
        missing.body = "<html><body>404</body></html>";
        return missing;
    }
    // Past this line the account is set for every handler except user_info, and the others use
    // call.account without checking it. share_page is reached earlier and has to check for itself.
    if (!call.account && route->second != user_info) return errno_answer(-6);
    // The account can be used here without a check because user_info's path is not among those
    // that need a token. A wrong token answers -6, just as a missing login does.
    if (needs_bdstoken(path) && call.q("bdstoken") != call.account->account.bdstoken) return errno_answer(-6);
    return route->second(*this, call);
}

}  // namespace vextral::fakes
