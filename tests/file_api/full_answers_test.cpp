// Whole answers of the drive, one of each shape it is seen to send: each is
// read, what the program takes from it is right, a malformed value of a field
// the program reads is still refused with its reason, and a field nothing
// reads is not looked at.
#include <gtest/gtest.h>

#include <functional>

#include "baidu_api/account_records.h"
#include "file_api/record_rows.h"
#include "file_api/share_records.h"
#include "file_api/task_records.h"
#include "file_api/transfer_answer.h"

using namespace vextral::file_api;
using vextral::baidu_api::QuotaResponse;
using Outcome = vextral::file_api::EntryOutcome;

namespace {

// One row of a table: the name labels failures, the text is the raw answer, and check receives the
// record read from it. The rows pass generic lambdas, which std::function turns into calls with R.
template <typename R>
struct Reading {
    const char* name;
    std::string text;
    std::function<void(const R&)> check;
};

// A failed read leaves this helper at once, because check needs a record, so the rows after it are
// skipped; the calling test carries on with its refusals.
template <typename R>
void check_readings(const std::vector<Reading<R>>& readings) {
    for (const auto& reading : readings) {
        // Without the trace, a failure inside a check would show the lambda's line but not the row
        // it belongs to.
        SCOPED_TRACE(reading.name);
        auto read = vextral::common::parse_drive_answer<R>(reading.text);
        ASSERT_TRUE(read.has_value()) << read.error();
        reading.check(*read);
    }
}

// Passes Shapes::DriveAnswer along, so that refusals are judged by the rules for drive answers.
// The shape matters: a number written as text gets as far as having its digits checked, and "37%"
// fails on the percent sign.
template <typename R>
void check_refusals(const std::vector<vextral::testing::RecordRow>& rows) {
    vextral::testing::check_rows<R>(rows, vextral::common::Shapes::DriveAnswer);
}

// An answer without errno reads as errno 0, so success has to be judged by status and task_errno:
// the failed row below has errno missing and task_errno -30.
TEST(FullAnswers, TaskStatusWithAndWithoutErrno) {
    check_readings<TaskStatusResponse>({
        {"running, no errno", R"({"request_id":7437123961839620418,"task_errno":0,"status":"running","progress":37})",
         [](const auto& r) {
             EXPECT_EQ(r.errno_code, 0);
             EXPECT_EQ(r.status, "running");
             EXPECT_EQ(r.progress, 37);
             EXPECT_FALSE(r.is_finished());
         }},
        {"ended well, no errno",
         R"({"request_id":7437123961839620419,"task_errno":"0","status":"success","progress":100,"total":1,)"
         R"("list":[{"error_code":0,"from":"/分享/第1集.mp4","to":"/我的资源/第1集.mp4",)"
         R"("from_meta":{"isdir":"0","mtime":"1717000000","size":"1048576"},"to_meta":null}]})",
         [](const auto& r) {
             EXPECT_EQ(r.errno_code, 0);
             EXPECT_TRUE(r.is_finished());
             ASSERT_EQ(r.list.size(), 1u);
             EXPECT_EQ(r.list[0].from_meta->size, 1048576);
         }},
        {"failed on names taken, no errno",
         R"({"request_id":1,"status":"failed","progress":0,"task_errno":-30,"list":[{"error_code":-8,)"
         R"("from":"/a.txt","to":"/b/a.txt"}]})",
         [](const auto& r) {
             EXPECT_EQ(r.task_errno, -30);
             EXPECT_EQ(r.list.at(0).error_code, -8);
         }},
        {"with errno", R"({"errno":0,"request_id":1,"task_errno":0,"status":"success","progress":100,"list":[]})",
         [](const auto& r) { EXPECT_EQ(r.status, "success"); }},
    });
    // Text is accepted for a number when all of it is one, as with "task_errno":"0" above. A bare
    // -30.0 is refused for being written as a floating point number, although its value is whole.
    check_refusals<TaskStatusResponse>({
        {R"({"request_id":1,"task_errno":0,"progress":37})", "missing field `status`"},
        {R"({"request_id":1,"status":1,"progress":37})", "expected a string"},
        {R"({"request_id":1,"status":"running","progress":"37%"})", "invalid digit found in string"},
        {R"({"errno":"zero","status":"running"})", "invalid digit found in string"},
        {R"({"status":"failed","task_errno":-30.0})", "floating point"},
    });
}

// One record type serves refusals, conflicts, immediate saves and tasks to follow, and the helper
// functions work out from it what to tell the user. These rows fix how they choose.
TEST(FullAnswers, ShareTransferInEachShape) {
    check_readings<BaiduShareTransferResponse>({
        {"over the limit by its counts",
         R"({"errno":12,"task_id":0,"info":[],"show_msg":"","target_file_nums":1201,"target_file_nums_limit":500,)"
         R"("non_vip_limit":500,"num_limit_no_super_vip":"500","limit":null,"newno":"",)"
         R"("request_id":8.461953925066457e18,"duplicated":null})",
         [](const auto& r) {
             EXPECT_EQ(r.errno_code, 12);
             // The sentence is built from the counts, 1201 files against a limit of 500. In the
             // next row the counts are the same but show_msg has words of its own, and those are
             // used as they stand. With 20 files against 500 no limit is claimed.
             EXPECT_EQ(transfer_reason(r), "转存文件数超限（1201 个文件，上限 500）");
             EXPECT_TRUE(conflicting_names(r).empty());
         }},
        {"over the limit, said in words",
         R"({"errno":12,"task_id":0,"show_msg":"转存文件数超限，最多可转存500个文件","target_file_nums":1201,)"
         R"("target_file_nums_limit":500,"request_id":1})",
         [](const auto& r) { EXPECT_EQ(transfer_reason(r), "转存文件数超限，最多可转存500个文件"); }},
        {"errno 12 within the limit says no limit",
         R"({"errno":12,"task_id":0,"show_msg":"","target_file_nums":20,"target_file_nums_limit":500})",
         [](const auto& r) { EXPECT_EQ(transfer_reason(r), ""); }},
        {"a refusal in the drive's words",
         R"({"errno":2,"task_id":0,"show_msg":"参数错误","newno":"","request_id":8.461953925066457e18})",
         [](const auto& r) {
             EXPECT_EQ(transfer_reason(r), "参数错误");
             // transfer_reason gives the drive's bare words, and transfer_refusal wraps them in a
             // full message with the errno.
             EXPECT_EQ(transfer_refusal(r), "未知错误 (errno 2)，网盘提示: 参数错误");
         }},
        {"duplicates listed",
         R"({"errno":4,"task_id":0,"info":[],"show_msg":"","request_id":1,"duplicated":{"list":[)"
         R"({"fs_id":"930112","server_filename":"第1集.mp4","path":"/我的资源/第1集.mp4","isdir":0,"size":1048576},)"
         R"({"fs_id":"x","server_filename":"","path":"/我的资源/第2集.mp4"}]}})",
         [](const auto& r) {
             // The name 第2集.mp4 occurs solely in the second entry's path, so it is taken from the
             // last part of that path. The fs_id "x" of the same entry does no harm, as it is not
             // read as a number.
             EXPECT_EQ(conflicting_names(r), (std::vector<std::string>{"第1集.mp4", "第2集.mp4"}));
             // Outcomes come back in the order of the names passed in. 第3集.mp4 is not mentioned in
             // the answer, so it is Unsaid and must not be reported as saved.
             EXPECT_EQ(entry_outcomes(r, {"第1集.mp4", "第3集.mp4"}),
                       (std::vector<Outcome>{Outcome::Conflict, Outcome::Unsaid}));
             EXPECT_EQ(transfer_refusal(r), "目标位置已有同名文件: 第1集.mp4, 第2集.mp4");
         }},
        {"names taken item by item",
         R"({"errno":12,"task_id":0,"info":[{"path":"/sharelink1102-881/第1集.mp4","fsid":881,"errno":-30},)"
         R"({"path":"/sharelink1102-881/第2集.mp4","fsid":"not read","errno":0}],"extra":{"list":[)"
         R"({"from":"/第2集.mp4","to":"/save/第2集.mp4"}]},"show_msg":"","target_file_nums":2,)"
         R"("target_file_nums_limit":500,"request_id":8.461953925066457e18})",
         [](const auto& r) {
             // Here the conflict is found through the items: -30 marks a taken name, and the name
             // is the last part of the item's path. The answer's errno 12 does not turn into a
             // limit, as 2 files are within 500.
             EXPECT_EQ(conflicting_names(r), std::vector<std::string>{"第1集.mp4"});
             // An item with errno 0 counts as Saved even though the answer as a whole reports
             // errno 12.
             EXPECT_EQ(entry_outcomes(r, {"第1集.mp4", "第2集.mp4", "第3集.mp4"}),
                       (std::vector<Outcome>{Outcome::Conflict, Outcome::Saved, Outcome::Unsaid}));
         }},
        {"saved at once, task id empty",
         R"({"errno":0,"task_id":"","info":[{"path":"/a.mp4","fsid":881,"errno":0}],"extra":{"list":[)"
         R"({"from":"/a.mp4","to":"/save/a.mp4"}]},"show_msg":"","newno":"","request_id":8.461953925066457e18,)"
         R"("target_file_nums":1,"target_file_nums_limit":500})",
         [](const auto& r) {
             // A task_id of 0 stands for no task to poll; the saved paths are then found in extra.
             EXPECT_EQ(r.task_id, 0);
             EXPECT_EQ(r.extra->list.at(0).to, "/save/a.mp4");
         }},
        {"saved at once, task id 0 as text", R"({"errno":0,"task_id":"0","info":[],"show_msg":"","request_id":1})",
         [](const auto& r) { EXPECT_EQ(r.task_id, 0); }},
        {"a task to follow, as text", R"({"errno":0,"taskid":"4287013563","show_msg":"","request_id":1})",
         [](const auto& r) { EXPECT_EQ(r.task_id, 4287013563); }},
    });
    // Null shows the difference between fields: "duplicated":null is accepted above, but show_msg
    // and an extra entry's "to" must be strings when they are present. A bad value deep inside a
    // list refuses the whole answer.
    check_refusals<BaiduShareTransferResponse>({
        {R"({"errno":0,"task_id":"42a","show_msg":""})", "invalid digit found in string"},
        {R"({"errno":0,"task_id":1.5})", "floating point"},
        {R"({"errno":12,"target_file_nums":"many","target_file_nums_limit":500})", "invalid digit found in string"},
        {R"({"errno":12,"target_file_nums":1201,"target_file_nums_limit":1.5})", "floating point"},
        {R"({"errno":0,"show_msg":null})", "expected a string"},
        {R"({"errno":4,"duplicated":{"list":[{"server_filename":5}]}})", "expected a string"},
        {R"({"errno":12,"info":[{"path":"/a","errno":"-30x"}]})", "invalid digit found in string"},
        {R"({"errno":0,"extra":{"list":[{"to":null}]}})", "expected a string"},
    });
}

// Fields such as request_id, server_time and sbox_used come in shapes that would not fit an
// integer, and the answer is read all the same, because the record does not take them in.
TEST(FullAnswers, QuotaReadsOnlyWhatItTells) {
    check_readings<QuotaResponse>({
        {"request id as a float, the rest as written",
         R"({"errno":0,"total":2205465706496,"free":2205465706496,"request_id":8.461953925066457e18,"expire":"false",)"
         R"("used":1073741824,"sbox_total":"","sbox_used":null,"server_time":1.7e9,"is_show_window":true,)"
         R"("newno":0,"recmd_vip":{"x":1},"recyclestatus":"1"})",
         [](const auto& r) {
             // The total is far beyond the 32-bit range, which ends near 4.29 billion, so it needs
             // an i64.
             EXPECT_EQ(r.total, 2205465706496);
             EXPECT_EQ(r.used, 1073741824);
         }},
        {"a refusal with its words", R"({"errno":-6,"errmsg":"need login","request_id":4.2e18})",
         [](const auto& r) { EXPECT_EQ(r.errmsg, "need login"); }},
    });
    // "2TB" fails on its letters, while null fails for its type. In the last row the missing errno
    // is the reason and the fractional request_id is not, since errno is required and request_id
    // is passed over.
    check_refusals<QuotaResponse>({
        {R"({"errno":0,"total":"2TB","request_id":1.5})", "invalid digit found in string"},
        {R"({"errno":0,"used":null})", "expected i64"},
        {R"({"errno":0,"errmsg":5})", "expected a string"},
        {R"({"request_id":1.5,"total":1})", "missing field `errno`"},
    });
}

}  // namespace
