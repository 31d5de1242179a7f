// Two runs of one task on the fake drive, the sharer changing the source in
// between: what the target holds after each run, and what the run's row and
// summary count. Deletions apply when asked, so a wrongful one shows at once.

#include <functional>

#include "file_api/percent_encode.h"
#include "file_api/drive_error.h"
#include "sync_run_fixture.h"

namespace vextral::testing {
namespace {

using namespace std::chrono_literals;
// The rows in kRows stand outside the fixture class, so their lambdas reach these constants
// through file-level names.
constexpr auto kUser = SyncRunFixture::kUser;
constexpr auto kSharer = SyncRunFixture::kSharer;
constexpr auto kStart = SyncRunFixture::kStart;
const auto kSource = SyncRunFixture::kSource;

// What one run must leave behind. The rows fill it by position, so a new field belongs at the end;
// one put in the middle would shift the counts of the rows. For example, {{"p/f.mp4", "p/g.mp4"},
// {"q/f.mp4"}, "failed", 0, 1, 1, 0, "error", true} reads as nothing new, one skipped, one failed,
// none deleted, an error summary and the mirror deletion skipped.
struct RunExpect {
    std::vector<std::string> present;  // below kRoot
    std::vector<std::string> absent;
    std::string status;
    int files_new = 0, skipped = 0, failed = 0, deleted = 0;
    std::string summary_level;  // "" when the run writes no summary
    bool mirror_skipped = false;
    std::vector<std::string> warnings;  // warning lines the run writes, each exactly
    int unconfirmed = 0;
};

// Declared ahead because the two types need each other: the callbacks of MirrorRow take the
// fixture, and the fixture takes MirrorRow as its parameter type.
class SyncMirrorTable;

// One scenario of two runs. The rows name these members with designated initializers, which must
// follow the order of declaration, and a member left out keeps its default: a full sync without
// rules, age limit or stop.
struct MirrorRow {
    std::string name;
    bool full_sync = true;
    std::optional<std::string> rules;
    std::optional<std::int32_t> created_after_days;
    // Runs before the task is created, so the fixture's id is still empty here and helpers that
    // look up the task or its last run can't be used.
    std::function<void(SyncMirrorTable&)> first;   // both trees before run 1
    // Runs when the task exists and its first run has been checked, so it may edit the stored task
    // as well as the trees. Left empty, the second run meets an unchanged source.
    std::function<void(SyncMirrorTable&)> change;  // before run 2
    RunExpect after_first, after_second;
    bool second_stopped = false;  // run 2 is stopped once its first transfer is on the wire
    // Called after the second run's expectations were checked. It may start further runs, since
    // nothing reads the second run's row afterwards.
    std::function<void(SyncMirrorTable&)> also;  // further checks after run 2
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MirrorRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const MirrorRow& row, std::ostream* out) { *out << row.name; }

class SyncMirrorTable : public SyncRunFixture, public ::testing::WithParamInterface<MirrorRow> {
public:
    std::string src(const std::string& rel) const { return kSource + "/" + rel; }
    // The counterpart of src: the same relative path in the user's tree, where the run is expected
    // to put the copy. An empty rel gives kRoot with a trailing slash.
    std::string dst(const std::string& rel) const { return kRoot + "/" + rel; }
    // The md5 is a short label that stands for the content: two files given the same label count
    // as the same content wherever they lie.
    void share_file(const std::string& rel, std::string md5, std::int64_t size = 1) {
        drive.add_file(kSharer, src(rel), size, std::move(md5));
    }
    // Without an md5 the size is what tells a change. The rows expect 5 bytes followed by 5 to be
    // skipped, and 5 followed by 7 to be saved again over the old copy.
    void share_file_without_md5(const std::string& rel, std::int64_t size) {
        drive.add_file_without_md5(kSharer, src(rel), size);
    }
    // A move is a removal and an addition with the same size and md5, which is how a run can tell
    // that the content is still in the source. The entry is copied out first because the removal
    // takes it from the drive. Its mtime is not carried over, and a missing source path throws.
    void move_shared(const std::string& from, const std::string& to) {
        auto entry = drive.entry(kSharer, src(from)).value();
        drive.remove(kSharer, src(from));
        drive.add_file(kSharer, src(to), entry.size, entry.md5);
    }
    // A sharer's page that the drive answers with nothing in it but a claim of more.
    void cut_listing_of(const std::string& rel) {
        // The match on the encoded dir parameter confines the answer to this one folder, so its
        // siblings are still listed in full. An empty list with has_more set leaves the run
        // knowing that it has not seen everything.
        drive.script({.path = "/share/list",
                      .query_param = "dir=" + file_api::percent_encode(src(rel)),
                      .body = R"({"errno":0,"request_id":1,"list":[],"has_more":1})"});
    }
    // The task now saves the sharer's other folder of the same last name, from another share.
    void switch_source() {
        // The shared last name makes the new copies land in the same kRoot as the old ones. The
        // old files therefore lie where mirror deletion would look, and nothing but the change of
        // source speaks for keeping them.
        const std::string other = "/其他/剧集";
        drive.add_file(kSharer, other + "/c.mp4", 1, "c");
        drive.add_share({.surl = "1def", .pwd = "k3m9", .owner_uk = kSharer, .paths = {other}, .title = "剧集"});
        // The stored task is read, changed and written back, so it keeps its id, target and run
        // history. A new task would have no earlier source to differ from.
        auto stored = task(id);
        stored.source_config = R"({"share_url":"https://pan.example/s/1def","share_surl":"1def","share_pwd":"k3m9"})";
        stored.source_selected_dirs = baidu_sync::selected_dirs_text({other});
        ASSERT_TRUE(store->update_task(stored));
    }
    // Keeps the file records of the latest run that have this status. Records and the counts in
    // the run's row are separate: a failed deletion or rename leaves a "failed" record while
    // files_failed stays 0.
    std::vector<baidu_sync::SyncFileRecord> records_with(const std::string& status) {
        auto all = records_of(last_run(id).id);
        std::erase_if(all, [&](const auto& r) { return r.status != status; });
        return all;
    }

    // Compares the drive, the run's row and the log with one expectation. It uses EXPECT
    // throughout, so one mismatch doesn't hide the others.
    void check(const RunExpect& expect) {
        for (const auto& rel : expect.present) EXPECT_TRUE(present(dst(rel))) << rel;
        for (const auto& rel : expect.absent) EXPECT_FALSE(present(dst(rel))) << rel;
        auto row = last_run(id);
        EXPECT_EQ(row.status, expect.status);
        EXPECT_EQ(row.files_new, expect.files_new);
        EXPECT_EQ(row.files_skipped, expect.skipped);
        EXPECT_EQ(row.files_failed, expect.failed);
        EXPECT_EQ(row.files_deleted, expect.deleted);
        EXPECT_EQ(row.files_unconfirmed, expect.unconfirmed);
        // These have to be the latest run's lines alone: the OverlappingTargets row expects the
        // same warning exactly once after each of its two runs.
        auto lines = log_lines(id);
        // Built from the same expected counts as the row, so log and database can't disagree
        // unnoticed. With 1 new and 2 skipped it reads "任务完成：新增 1 个，跳过 2 个，失败 0 个，删除 0 个，". It
        // stops at the comma, which leaves the rest of the line unchecked.
        const auto summary = fmt::format("任务完成：新增 {} 个，跳过 {} 个，失败 {} 个，删除 {} 个，", expect.files_new,
                                         expect.skipped, expect.failed, expect.deleted);
        if (expect.summary_level.empty()) {
            EXPECT_FALSE(has_line(lines, "任务完成")) << ::testing::PrintToString(lines);
        } else {
            EXPECT_TRUE(has_line(lines, expect.summary_level + " " + summary)) << ::testing::PrintToString(lines);
        }
        // Counted on every row, so a false mirror_skipped demands that the line is absent. It
        // covers failed, stopped and expired saves; other reasons for not deleting have their own
        // texts and are listed under warnings.
        auto skipped = std::count(lines.begin(), lines.end(), "warning 有文件转存失败，本次未执行镜像删除");
        EXPECT_EQ(skipped, expect.mirror_skipped ? 1 : 0) << ::testing::PrintToString(lines);
        // Checks the listed warnings and no others: a row that deletes an orphan without naming
        // its warning still passes.
        for (const auto& warning : expect.warnings) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "warning " + warning), 1) << warning << "\n"
                                                                                       << ::testing::PrintToString(lines);
        }
    }

    // Set once the test body has created the task. switch_source, records_with and check all
    // depend on it.
    std::string id;
};

TEST_P(SyncMirrorTable, EachRunLeavesTheTargetAndCountsAsTheRowSays) {
    const auto& row = GetParam();
    // The source is laid out before the task exists, so a row can also store a competing task
    // first, as OverlappingTargets does.
    if (row.first) row.first(*this);
    auto input = share_input(kUser);
    input.source_selected_dirs = {kSource};
    input.target_path = kTarget;
    input.full_sync = row.full_sync;
    input.sync_rules = row.rules;
    input.created_after_days = row.created_after_days;
    id = create(input);

    (void)run(id);
    {
        SCOPED_TRACE("first run");
        check(row.after_first);
    }
    // The stop condition below waits for a request to /share/transfer. Those of the first run
    // would meet it at once, and the second run would be stopped before its own transfer began.
    drive.clear_requests();
    clock->advance(1min);  // the second run is the task's latest by its start
    if (row.change) row.change(*this);
    if (row.second_stopped) {
        (void)run_and_stop(id, [&] { return !drive.requests_to("/share/transfer").empty(); });
    } else {
        (void)run(id);
    }
    {
        SCOPED_TRACE("second run");
        check(row.after_second);
        if (row.also) row.also(*this);
    }
}

// Turns the folders w, x and y into z, so their new names collide. The first keeps z and later
// ones get a number: x becomes z and y becomes z_1. The anchors keep longer names out of the rule.
const std::string kCollideRule =
    R"([{"id":"r1","enabled":true,"rule_type":"rename","target":"directory","match_mode":"regex","pattern":"^[wxy]$","action":{"type":"replace","replacement":"z"}}])";
// The rule works on the target after the save, so a matching file counts as new and as deleted:
// x.tmp and a.mp4 give 2 new and 1 deleted. On the next run x.tmp is missing from the target and
// goes through the same round again, giving 1 and 1.
const std::string kTmpRule =
    R"([{"id":"r1","enabled":true,"rule_type":"delete","target":"file","match_mode":"glob","pattern":"*.tmp"}])";

// Replaces just the matched prefix, so ep1.mp4 becomes 第1.mp4. The next run has to recognise the
// renamed copy as ep1.mp4, or it would save the file again.
const std::string kEpisodeRule =
    R"([{"id":"r1","enabled":true,"rule_type":"rename","target":"file","match_mode":"regex","pattern":"^ep","action":{"type":"replace","replacement":"第"}}])";

// An answer the paced call gives up on at once: the save fails.
void fail_saves(SyncMirrorTable& t) { t.drive.script({.path = "/share/transfer", .times = -1, .errno_value = -7}); }

// Built at start-up in order of definition, so kSource and the rule strings must stay above it. To
// read a row, take the first: f moves from p to q and its save fails, g is unchanged. That is 1
// failed and 1 skipped, and since a failed save turns mirror deletion off, p/f.mp4 remains.
const std::vector<MirrorRow> kRows = {
    {.name = "MovedFileWhoseNewSaveFails",
     .first = [](auto& t) { t.share_file("p/f.mp4", "f"); t.share_file("p/g.mp4", "g"); },
     .change = [](auto& t) { t.move_shared("p/f.mp4", "q/f.mp4"); fail_saves(t); },
     .after_first = {{"p/f.mp4", "p/g.mp4"}, {}, "success", 2, 0, 0, 0, "success"},
     // The old copy is the only one left: it stays.
     .after_second = {{"p/f.mp4", "p/g.mp4"}, {"q/f.mp4"}, "failed", 0, 1, 1, 0, "error", true}},
    {.name = "MovedFileWhoseNewSaveSucceeds",
     .first = [](auto& t) { t.share_file("p/f.mp4", "f"); t.share_file("p/g.mp4", "g"); },
     .change = [](auto& t) { t.move_shared("p/f.mp4", "q/f.mp4"); },
     .after_first = {{"p/f.mp4", "p/g.mp4"}, {}, "success", 2, 0, 0, 0, "success"},
     // The source still holds its content, so the old copy is no orphan.
     .after_second = {{"p/f.mp4", "q/f.mp4", "p/g.mp4"}, {}, "success", 1, 1, 0, 0, "success"}},
    {.name = "FolderAddedBeforeRenamedCollisionFolders",
     .rules = kCollideRule,
     .first = [](auto& t) { t.share_file("x/f1.mp4", "f1"); t.share_file("y/f2.mp4", "f2"); },
     .change = [](auto& t) { t.share_file("w/f0.mp4", "f0"); },
     .after_first = {{"z/f1.mp4", "z_1/f2.mp4"}, {"x", "y"}, "success", 2, 0, 0, 0, "success"},
     // w came later (a larger fs_id): it takes the next number, x and y keep theirs.
     .after_second = {{"z/f1.mp4", "z_1/f2.mp4", "z_2/f0.mp4"}, {"z/f0.mp4", "z_1/f1.mp4"}, "success", 1, 2, 0, 0, "success"}},
    {.name = "FolderAddedBeforeRenamedCollisionFoldersWhileSavesFail",
     .rules = kCollideRule,
     .first = [](auto& t) { t.share_file("x/f1.mp4", "f1"); t.share_file("y/f2.mp4", "f2"); },
     .change = [](auto& t) { t.share_file("w/f0.mp4", "f0"); fail_saves(t); },
     .after_first = {{"z/f1.mp4", "z_1/f2.mp4"}, {}, "success", 2, 0, 0, 0, "success"},
     .after_second = {{"z/f1.mp4", "z_1/f2.mp4"}, {"z_2/f0.mp4"}, "failed", 0, 2, 1, 0, "error", true}},
    {.name = "FileWithoutMd5Unchanged",
     .first = [](auto& t) { t.share_file_without_md5("n.bin", 5); t.share_file("m.mp4", "m"); },
     .after_first = {{"n.bin", "m.mp4"}, {}, "success", 2, 0, 0, 0, "success"},
     .after_second = {{"n.bin", "m.mp4"}, {}, "success", 0, 2, 0, 0, "success"}},
    {.name = "FileWithoutMd5ChangedInSize",
     .first = [](auto& t) { t.share_file_without_md5("n.bin", 5); },
     .change = [](auto& t) { t.drive.remove(kSharer, t.src("n.bin")); t.share_file_without_md5("n.bin", 7); },
     .after_first = {{"n.bin"}, {}, "success", 1, 0, 0, 0, "success"},
     .after_second = {{"n.bin"}, {}, "success", 1, 0, 0, 0, "success"},
     .also = [](auto& t) { EXPECT_EQ(t.drive.entry(kUser, t.dst("n.bin"))->size, 7); }},
    {.name = "AgeFilteredFileMovedByTheSharer",
     .created_after_days = 7,
     .first =
         [](auto& t) {
             t.share_file("p/new.mp4", "new");
             // 3600 seconds old against a limit of 7 days, or 604800 seconds. The other file is
             // given no mtime and is expected to fall outside the limit: the first run counts 1
             // new and leaves old.mp4 out of the skipped count too.
             t.drive.set_mtime(kSharer, t.src("p/new.mp4"), kStart - 3600);  // within the age limit
             t.share_file("p/old.mp4", "old");
             // The run passes over old.mp4 in the source because of its age, so a deletion based
             // on the filtered list would take this copy for an orphan. It must stay.
             t.drive.add_file(kUser, t.dst("p/old.mp4"), 1, "old");  // the user saved it long ago
         },
     .change =
         [](auto& t) {
             // The moved file is still too old to be saved to q, yet its content is still in the
             // source, which is what protects the copy in p.
             t.move_shared("p/old.mp4", "q/old.mp4");
             t.share_file("q/new2.mp4", "new2");
             t.drive.set_mtime(kSharer, t.src("q/new2.mp4"), kStart - 3600);
         },
     .after_first = {{"p/new.mp4", "p/old.mp4"}, {}, "success", 1, 0, 0, 0, "success"},
     .after_second = {{"p/new.mp4", "p/old.mp4", "q/new2.mp4"}, {"q/old.mp4"}, "success", 1, 1, 0, 0, "success"}},
    {.name = "CaseOnlyRename",
     .first = [](auto& t) { t.share_file("A.mp4", "a"); t.share_file("orphan-to-be.mp4", "o"); },
     .change = [](auto& t) { t.move_shared("A.mp4", "a.mp4"); t.drive.remove(kSharer, t.src("orphan-to-be.mp4")); },
     .after_first = {{"A.mp4", "orphan-to-be.mp4"}, {}, "success", 2, 0, 0, 0, "success"},
     .after_second = {{"A.mp4"}, {"orphan-to-be.mp4"}, "success", 0, 1, 0, 1, "success"}},
    {.name = "SecondDeletionRequestFails",
     .first = [](auto& t) { t.add_files(kSource, 150, "gone"); t.share_file("stay.mp4", "stay"); },
     .change =
         [](auto& t) {
             for (int i = 0; i < 150; ++i) t.drive.remove(kSharer, fmt::format("{}/f{:03}.bin", kSource, i));
             // The first deletion request goes through and each later one is refused. With a
             // hundred paths to a request, 150 orphans split into 100 deleted and 50 refused.
             t.drive.script({.path = "/api/filemanager", .times = -1, .skip = 1, .errno_value = -7});
         },
     .after_first = {{"stay.mp4", "f000.bin", "f149.bin"}, {}, "success", 151, 0, 0, 0, "success"},
     // The first hundred went and count; the run fails on the rest.
     .after_second = {{"stay.mp4"}, {}, "failed", 0, 1, 0, 100, ""},
     .also =
         [](auto& t) {
             int left = 0;
             for (int i = 0; i < 150; ++i) left += t.present(t.dst(fmt::format("f{:03}.bin", i))) ? 1 : 0;
             EXPECT_EQ(left, 50);
             // Each of the 150 orphans must have a record of its real end, 100 deleted and 50
             // failed, although the run's row counts 0 failed files.
             EXPECT_EQ(t.records_with("deleted").size(), 100u);
             EXPECT_EQ(t.records_with("failed").size(), 50u);
             EXPECT_TRUE(t.records_with("unconfirmed").empty()) << "a refused request deleted nothing";
         }},
    {.name = "DeleteRuleOnAFolderMadeInTheRun",
     .full_sync = false,
     .rules = kTmpRule,
     .first = [](auto& t) { t.share_file("新/x.tmp", "t"); t.share_file("新/a.mp4", "a"); },
     .after_first = {{"新/a.mp4"}, {"新/x.tmp"}, "success", 2, 0, 0, 1, "success"},
     // A job that saves something counts none of its files skipped.
     .after_second = {{"新/a.mp4"}, {"新/x.tmp"}, "success", 1, 0, 0, 1, "success"}},
    {.name = "StopDuringTheTransfers",
     .first = [](auto& t) { t.share_file("old.mp4", "old"); t.share_file("keep.mp4", "keep"); },
     .change =
         [](auto& t) {
             // The removed file gives the run something to delete and the new one something to
             // transfer. Without the removal, the row couldn't show that a stopped run deletes
             // nothing.
             t.drive.remove(kSharer, t.src("old.mp4")); t.share_file("sub/new.mp4", "new");
             // The save runs as a drive task that is still running when the stop comes.
             t.drive.set_transfer_task_threshold(1);
             // Far more polls than a run makes, so the save can't finish before the stop arrives.
             // Its result stays open, and the row expects 1 unconfirmed and 0 failed.
             t.drive.set_task_running_queries(1'000'000);
         },
     .after_first = {{"old.mp4", "keep.mp4"}, {}, "success", 2, 0, 0, 0, "success"},
     // The save the drive still works on is unconfirmed; nothing is deleted.
     .after_second = {{"old.mp4", "keep.mp4"}, {"sub/new.mp4"}, "cancelled", 0, 0, 0, 0, "info", true, {}, 1},
     .second_stopped = true},
    {.name = "ExpiryDuringTheTransfers",
     .first = [](auto& t) { t.share_file("old.mp4", "old"); t.share_file("keep.mp4", "keep"); },
     .change =
         [](auto& t) {
             t.drive.remove(kSharer, t.src("old.mp4")); t.share_file("sub/new.mp4", "new");
             // Unlike the -7 of fail_saves, which still ends in an error summary, this answer ends
             // the run with no summary line. The pending deletion of old.mp4 must not happen in
             // either case.
             t.drive.script({.path = "/share/transfer", .times = -1, .errno_value = -6});
         },
     .after_first = {{"old.mp4", "keep.mp4"}, {}, "success", 2, 0, 0, 0, "success"},
     .after_second = {{"old.mp4", "keep.mp4"}, {"sub/new.mp4"}, "failed", 0, 0, 1, 0, "", true}},
    {.name = "OverlappingTargets",
     .first =
         [](auto& t) {
             t.share_file("a.mp4", "a");
             auto other = t.share_input(kUser);
             // A name of its own, because the expected warning names both tasks.
             other.name = "备份";
             other.source_selected_dirs = {"/别处"};
             other.target_path = t.dst("");  // inside this task's target
             // The second task is stored but never run: the overlap is found from the stored
             // targets. a.mp4 therefore survives the second run although the sharer has removed
             // it.
             t.create(other);
         },
     .change = [](auto& t) { t.drive.remove(kSharer, t.src("a.mp4")); t.share_file("b.mp4", "b"); },
     .after_first = {{"a.mp4"}, {}, "success", 1, 0, 0, 0, "success", false,
                     {"同步任务「追剧」与「备份」的目标目录重叠，本次未执行镜像删除"}},
     .after_second = {{"a.mp4", "b.mp4"}, {}, "success", 1, 0, 0, 0, "success", false,
                      {"同步任务「追剧」与「备份」的目标目录重叠，本次未执行镜像删除"}}},
    {.name = "CutFolderWithAFileMovedIntoIt",
     .first = [](auto& t) { t.share_file("p/f.mp4", "f"); t.share_file("p/g.mp4", "g"); t.share_file("q/h.mp4", "h"); },
     .change = [](auto& t) { t.move_shared("p/f.mp4", "q/f.mp4"); t.cut_listing_of("q"); },
     .after_first = {{"p/f.mp4", "p/g.mp4", "q/h.mp4"}, {}, "success", 3, 0, 0, 0, "success"},
     // The run never saw f.mp4's content in q/: its copy in p/ stays, and so does everything else.
     .after_second = {{"p/f.mp4", "p/g.mp4", "q/h.mp4"}, {"q/f.mp4"}, "success", 0, 1, 0, 0, "success", false,
                      {"源目录未能完整读取（" + kSource + "/q），本次未执行镜像删除"}}},
    {.name = "PagesOf60WithoutHasMore",
     .first = [](auto& t) { t.add_files(kSource, 150); },
     .change =
         [](auto& t) {
             // The false leaves has_more out of the answers, so a page of 60 looks like the end of
             // the folder. Trusting it would make orphans of the 89 files behind it.
             t.drive.set_page_cap("/share/list", 60, false);
             // One true orphan among the unseen files: the run has to delete exactly this one,
             // which shows that deletion was not simply switched off.
             t.drive.remove(kSharer, kSource + "/f149.bin");
         },
     .after_first = {{"f000.bin", "f149.bin"}, {}, "success", 150, 0, 0, 0, "success"},
     // The walk saw 60; the second reading reads to an empty page and finds the other 89.
     .after_second = {{"f000.bin", "f060.bin", "f100.bin", "f148.bin"}, {"f149.bin"}, "success", 0, 60, 0, 1, "success",
                      false, {"镜像删除 文件: " + SyncRunFixture::kRoot + "/f149.bin"}},
     .also =
         [](auto& t) {
             int left = 0;
             for (int i = 0; i < 149; ++i) left += t.present(t.dst(fmt::format("f{:03}.bin", i))) ? 1 : 0;
             EXPECT_EQ(left, 149);
         }},
    {.name = "PageShiftedDuringTheWalk",
     .first = [](auto& t) { t.add_files(kSource, 150); },
     .change =
         [](auto& t) {
             // The sharer removes the first file while the walk is between its two pages.
             t.drive.script({.path = "/share/list", .query_param = "page=2", .before_answer = [&t] {
                                 // Page 1 has by then delivered f000 to f099. With f000 gone, f100
                                 // slides onto page 1 and page 2 starts at f101, so the walk sees
                                 // 100 + 49 = 149 files. f000 was among them, so its copy stays
                                 // for this run.
                                 t.drive.remove(kSharer, kSource + "/f000.bin");
                             }});
         },
     .after_first = {{"f000.bin", "f149.bin"}, {}, "success", 150, 0, 0, 0, "success"},
     // f100.bin moved onto page 1 after it was read: only the second reading sees it.
     .after_second = {{"f000.bin", "f099.bin", "f100.bin", "f101.bin", "f149.bin"}, {}, "success", 0, 149, 0, 0,
                      "success"}},
    {.name = "EmptyAnswer",
     .first = [](auto& t) { t.add_files(kSource, 149); },
     .change =
         [](auto& t) {
             // The share's identity passes; the folder's listing answers errno 0 with an empty list once.
             t.drive.script({.path = "/share/list", .skip = 1, .body = R"({"errno":0,"request_id":1,"list":[]})"});
         },
     .after_first = {{"f000.bin", "f148.bin"}, {}, "success", 149, 0, 0, 0, "success"},
     .after_second = {{"f000.bin", "f148.bin"}, {}, "success", 0, 0, 0, 0, "success", false,
                      {"源目录为空，未删除目标目录中的文件: " + SyncRunFixture::kRoot}}},
    {.name = "SourceSwitched",
     .first = [](auto& t) { t.share_file("a.mp4", "a"); t.share_file("b.mp4", "b"); },
     .change = [](auto& t) { t.switch_source(); },
     .after_first = {{"a.mp4", "b.mp4"}, {}, "success", 2, 0, 0, 0, "success"},
     // The old source's copies stay on the first run of the new one.
     .after_second = {{"a.mp4", "b.mp4", "c.mp4"}, {}, "success", 1, 0, 0, 0, "success", false,
                      {"来源已更改，本次未执行镜像删除"}},
     .also =
         [](auto& t) {
             // The source is now the same as on the previous run, so mirror deletion applies again
             // and removes the two copies left from the old share.
             t.clock->advance(1min);  // the third run is the latest by its start
             (void)t.run(t.id);
             EXPECT_TRUE(t.present(t.dst("c.mp4")));
             EXPECT_FALSE(t.present(t.dst("a.mp4")));
             EXPECT_FALSE(t.present(t.dst("b.mp4")));
             EXPECT_EQ(t.last_run(t.id).files_deleted, 2);
         }},
    {.name = "RenameTaskThatFails",
     .rules = kEpisodeRule,
     .first = [](auto& t) { t.share_file("ep1.mp4", "e1"); },
     .change =
         [](auto& t) {
             t.share_file("ep2.mp4", "e2");
             // The rename request itself is accepted and the failure shows up when its task is
             // queried, so a run that trusted the first answer would report a rename that never
             // happened.
             t.drive.script({.path = "/share/taskquery", .times = -1,
                             .body = R"({"errno":0,"request_id":1,"status":"failed","task_errno":-9})"});
         },
     .after_first = {{"第1.mp4"}, {"ep1.mp4"}, "success", 1, 0, 0, 0, "success"},
     // Saved, not renamed: the drive's task failed, so nothing says it was.
     .after_second = {{"第1.mp4", "ep2.mp4"}, {"第2.mp4"}, "success", 1, 0, 0, 0, "success"},
     .also =
         [](auto& t) {
             // The failed rename changes neither the run's status nor files_failed: the save
             // succeeded. It shows in the error line and in one failed record of type "rename".
             EXPECT_EQ(t.last_run(t.id).files_renamed, 0);
             auto lines = t.log_lines(t.id);
             EXPECT_FALSE(t.has_line(lines, "success 重命名: ep2.mp4")) << ::testing::PrintToString(lines);
             EXPECT_TRUE(t.has_line(lines, "error 重命名失败: ep2.mp4 → 第2.mp4 (任务失败: task_errno=-9)"))
                 << ::testing::PrintToString(lines);
             auto failed = t.records_with("failed");
             // ASSERT, because the next line indexes the first record.
             ASSERT_EQ(failed.size(), 1u);
             EXPECT_EQ(failed[0].operation_type, "rename");
         }},
    {.name = "FileWithoutMd5UnderARenameRule",
     .rules = kEpisodeRule,
     .first = [](auto& t) { t.share_file_without_md5("ep1.bin", 5); },
     .after_first = {{"第1.bin"}, {"ep1.bin"}, "success", 1, 0, 0, 0, "success"},
     .after_second = {{"第1.bin"}, {"ep1.bin"}, "success", 0, 1, 0, 0, "success"}},
    {.name = "UsersOwnFile",
     .first = [](auto& t) { t.share_file("a.mp4", "a"); t.drive.add_file(kUser, t.dst("说明.txt"), 3, "own"); },
     .change = [](auto& t) { t.drive.add_file(kUser, t.dst("我的笔记/n.txt"), 2, "note"); },
     // Mirror mode deletes it, and says so with its path and kind.
     .after_first = {{"a.mp4"}, {"说明.txt"}, "success", 1, 0, 0, 1, "success", false,
                     {"镜像删除 文件: " + SyncRunFixture::kRoot + "/说明.txt"}},
     .after_second = {{"a.mp4"}, {"我的笔记"}, "success", 0, 1, 0, 1, "success", false,
                      {"镜像删除 目录: " + SyncRunFixture::kRoot + "/我的笔记"}}},
};

// The row's name becomes the last part of the test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, SyncMirrorTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vextral::testing
