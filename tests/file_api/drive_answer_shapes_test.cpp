// Every answer record read in the other shapes the drive writes the same
// values in: numbers as strings of their digits, empty lists as {} or null.
// What is not the same value is still refused, with its reason.
#include <gtest/gtest.h>

#include "baidu_api/account_records.h"
#include "file_api/file_manager_records.h"
#include "file_api/file_records.h"
#include "file_api/friend_records.h"
#include "file_api/group_records.h"
#include "file_api/record_rows.h"
#include "file_api/share_records.h"
#include "file_api/task_records.h"

using namespace vextral::file_api;
using namespace vextral::baidu_api;

namespace {

// A failed read is reported with its text and reason, but the test goes on with a default record.
// Callers therefore check a list's size, or use at(), before they look at an entry.
template <typename R>
R read_ok(const std::string& text) {
    auto read = vextral::common::parse_drive_answer<R>(text);
    EXPECT_TRUE(read.has_value()) << text << " -> " << (read ? "" : read.error());
    return read.value_or(R{});
}

using Row = vextral::testing::RecordRow;

// Fixes the drive's shapes for a whole table. Each row pairs a text with the reason expected for
// refusing it; an empty reason marks a text that has to be read.
template <typename R>
void check_rows(const std::vector<Row>& rows) {
    vextral::testing::check_rows<R>(rows, vextral::common::Shapes::DriveAnswer);
}

TEST(DriveAnswerShapes, ListingEntriesWithEveryNumberAsText) {
    auto listing = read_ok<FileListResponse>(
        R"({"errno":"0","list":[{"fs_id":"9007199254740993","server_filename":"a","isdir":"1","size":"-1",)"
        R"("path":"/a","server_mtime":"1786166601","md5":"m","category":"6"}]})");
    ASSERT_EQ(listing.list.size(), 1u);
    const auto& item = listing.list[0];
    // This is 2^53 + 1, the first whole number a double cannot hold. A reader that went through a
    // double would give ...992 instead.
    EXPECT_EQ(item.fs_id, 9007199254740993);
    EXPECT_EQ(item.isdir, 1);
    // The sign inside the quotes counts too: "-1" is a negative size, not a refused text.
    EXPECT_EQ(item.size, -1);
    EXPECT_EQ(item.server_mtime, 1786166601);
    EXPECT_EQ(item.category, 6);
    // read_ok asks only whether the text can be read. The drive's own error code, -12 here, is
    // just another value and does not stop fs_id from being filled.
    EXPECT_EQ(read_ok<CreateFolderResponse>(R"({"errno":"-12","fs_id":"77"})").fs_id, 77);
    EXPECT_EQ(read_ok<BdsTokenResponse>(R"({"errno":"0","result":{"bdstoken":"t"}})").result->bdstoken, "t");
}

TEST(DriveAnswerShapes, ANumberAsTextIsStillANumberOfItsWidth) {
    // Left open inside the first entry: each row supplies the remaining fields and closes the
    // entry, the list and the object.
    const std::string head = R"({"errno":0,"list":[{"server_filename":"a","size":1,"path":"/a","server_mtime":1,)";
    // The limits are those of each field's type. 9223372036854775808 is 2^63, one above the
    // largest 64-bit value, and 2147483648 is 2^31, one above the largest for the 32-bit isdir. A
    // leading plus is accepted, while blanks, fractions and an empty string are not. A number and
    // its text form under one key still count as a duplicate.
    check_rows<FileListResponse>({
        {head + R"("fs_id":"+7","isdir":"0"}]})", ""},
        {head + R"("fs_id":"","isdir":0}]})", "cannot parse integer from empty string"},
        {head + R"("fs_id":"12a","isdir":0}]})", "invalid digit found in string"},
        {head + R"("fs_id":" 12","isdir":0}]})", "invalid digit found in string"},
        {head + R"("fs_id":"1.5","isdir":0}]})", "invalid digit found in string"},
        {head + R"("fs_id":"-","isdir":0}]})", "invalid digit found in string"},
        {head + R"("fs_id":"9223372036854775808","isdir":0}]})", "number too large to fit in target type"},
        {head + R"("fs_id":1,"isdir":"2147483648"}]})", "number too large to fit in target type"},
        {head + R"("fs_id":1,"isdir":"-2147483649"}]})", "number too small to fit in target type"},
        // Other types are not numbers in any shape.
        {head + R"("fs_id":1,"isdir":true}]})", "invalid type: boolean `true`, expected i32"},
        {head + R"("fs_id":1,"isdir":null}]})", "invalid type: null, expected i32"},
        {head + R"("fs_id":1,"isdir":1.0}]})", "floating point `1.0`"},
        {head + R"("fs_id":1,"isdir":0,"isdir":"0"}]})", "duplicate field `isdir`"},
        // A text field is not read from a number.
        {R"({"errno":0,"list":[{"fs_id":1,"server_filename":5,"isdir":0,"size":1,"path":"/a","server_mtime":1}]})",
         "expected a string"},
    });
}

TEST(DriveAnswerShapes, AnEmptyListAsAnObjectOrNullIsEmpty) {
    EXPECT_TRUE(read_ok<FileListResponse>(R"({"errno":0,"list":{}})").list.empty());
    // A folder listing tells the {} form apart, for its caller to refuse it.
    EXPECT_TRUE(read_ok<FileListResponse>(R"({"errno":0,"list":{ }})").list_as_object);
    // Only the {} form sets the flag. A real empty list and null both leave it false, although all
    // three give an empty list.
    EXPECT_FALSE(read_ok<FileListResponse>(R"({"errno":0,"list":[]})").list_as_object);
    EXPECT_FALSE(read_ok<FileListResponse>(R"({"errno":0,"list":null})").list_as_object);
    EXPECT_TRUE(read_ok<FileListResponse>(R"({"errno":0,"list":null})").list.empty());
    // The blank inside the braces makes no difference: what counts is that the object has no
    // members.
    EXPECT_TRUE(read_ok<ShareRecordResponse>(R"({"errno":0,"list":{ },"count":"0","nextpage":"0"})").list.empty());
    EXPECT_TRUE(read_ok<BaiduShareListResponse>(R"({"errno":0,"list":null})").list.empty());
    // An object stands for an empty list only while it is empty; one with numbered keys is not
    // turned into a list. A list written inside a string is not unpacked either.
    check_rows<FileListResponse>({
        {R"({"errno":0,"list":{"0":{"fs_id":1}}})", "invalid type: map, expected a sequence"},
        {R"({"errno":0,"list":"[]"})", "invalid type: string \"[]\", expected a sequence"},
        {R"({"errno":0,"list":0})", "expected a sequence"},
    });
    // Nested lists and lists of numbers too.
    auto record = read_ok<ShareRecordResponse>(
        R"({"errno":0,"list":[{"shareId":"1","ctime":"2","fsIds":{}},{"shareId":3,"ctime":4,"fsIds":null},)"
        R"({"shareId":5,"ctime":6,"fsIds":["11",12]}]})");
    // The three records cover {}, null and a real list for the same nested field, so the sizes are
    // checked before any record is indexed.
    ASSERT_EQ(record.list.size(), 3u);
    EXPECT_TRUE(record.list[0].fsIds.empty());
    EXPECT_TRUE(record.list[1].fsIds.empty());
    // Text and plain numbers may be mixed within one list. The extra parentheses keep the comma in
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(record.list[2].fsIds, (std::vector<std::int64_t>{11, 12}));
}

TEST(DriveAnswerShapes, ShareListingAndTransferAsCaptured) {
    // The numbers are text at both levels here, in the outer answer and in the entry of its list.
    auto listing = read_ok<BaiduShareListResponse>(
        R"({"errno":"0","share_id":"52301","uk":"1102","title":"t","list":[{"fs_id":"881","server_filename":"a.mp4",)"
        R"("isdir":"0","path":"/a.mp4","size":"1048576","md5":"0d5b","server_ctime":"1786166601",)"
        R"("from_uk":"7","to_uk":"8"}]})");
    EXPECT_EQ(listing.share_id, 52301);
    EXPECT_EQ(listing.uk, 1102);
    ASSERT_EQ(listing.list.size(), 1u);
    EXPECT_EQ(listing.list[0].server_ctime, 1786166601);
    // In a share listing size is a text field, so the digits come through as a string. The size of
    // an ordinary folder entry is a number.
    EXPECT_EQ(listing.list[0].size, "1048576");
    EXPECT_EQ(listing.list[0].from_uk, 7);
    // A bad number is refused wherever it stands, in the outer answer or deep in a list entry, and
    // the whole answer fails with it.
    check_rows<BaiduShareListResponse>({
        {R"({"errno":0,"share_id":"x1"})", "invalid digit found in string"},
        {R"({"errno":0,"list":[{"fs_id":1,"server_filename":"a","isdir":0,"path":"/a","server_ctime":"soon"}]})",
         "invalid digit found in string"},
    });

    // One answer mixes the shapes: info is a real list, the list in extra is {}, and the one in
    // duplicated holds an entry. The id is spelled fsid in info and fs_id in duplicated.
    auto transfer = read_ok<BaiduShareTransferResponse>(
        R"({"errno":"0","task_id":"42","info":[{"errno":"0","fsid":"881","path":"/a"}],"extra":{"list":{}},)"
        R"("show_msg":"","target_file_nums":"1","target_file_nums_limit":"500","limit":null,)"
        R"("duplicated":{"list":[{"fs_id":"9"}]}})");
    EXPECT_EQ(transfer.task_id, 42);
    ASSERT_EQ(transfer.info.size(), 1u);
    // The key errno is read into errno_code; errno itself is a macro in C and C++.
    EXPECT_EQ(transfer.info[0].errno_code, 0);
    EXPECT_EQ(transfer.info[0].path, "/a");
    EXPECT_EQ(transfer.target_file_nums, 1);
    EXPECT_EQ(transfer.target_file_nums_limit, 500);
    EXPECT_TRUE(transfer.extra->list.empty());
    EXPECT_EQ(transfer.duplicated->list.size(), 1u);
    // An empty info as {} reads as no rows, the same as for the listings.
    EXPECT_TRUE(read_ok<BaiduShareTransferResponse>(R"({"errno":0,"info":{}})").info.empty());

    EXPECT_EQ(read_ok<BaiduShareCreateResponse>(R"({"errno":"0","shareid":"31"})").shareid, 31);
    // A negative code in text form keeps its sign, so the caller can still tell which error it
    // was.
    EXPECT_EQ(read_ok<ShareCancelResponse>(R"({"errno":"-9"})").errno_code, -9);
}

TEST(DriveAnswerShapes, ShareRecordsWithEveryNumberAsText) {
    auto page = read_ok<ShareRecordResponse>(
        R"({"errno":"0","count":"1","nextpage":"0","list":[{"shareId":"61","ctime":"1700000000","status":"0",)"
        R"("vCnt":"5","dCnt":"4","tCnt":"3","expiredType":"-1","expiredTime":"0","fsIds":["8"]}]})");
    ASSERT_EQ(page.list.size(), 1u);
    const auto& item = page.list[0];
    EXPECT_EQ(item.shareId, 61);
    EXPECT_EQ(item.vCnt, 5);
    EXPECT_EQ(item.dCnt, 4);
    EXPECT_EQ(item.tCnt, 3);
    // -1 has to survive as a value of its own, distinct from the 0 used for expiredTime beside it.
    EXPECT_EQ(item.expiredType, -1);
    // With braces this is a list holding the single number 8; with parentheses it would be eight
    // zeros.
    EXPECT_EQ(item.fsIds, std::vector<std::int64_t>{8});
    // "5.0" is refused even though its value is whole, because the text of an integer may hold
    // only a sign and digits. Elements of a number list follow the same rule as fields: true is
    // not taken for 1.
    check_rows<ShareRecordResponse>({
        {R"({"errno":0,"list":[{"shareId":1,"ctime":1,"vCnt":"5.0"}]})", "invalid digit found in string"},
        {R"({"errno":0,"list":[{"shareId":1,"ctime":1,"fsIds":[true]}]})", "expected i64"},
    });
}

TEST(DriveAnswerShapes, FileManagerAndTaskAnswers) {
    // The empty info object is accepted next to the task id, which is the value a caller needs for
    // its later status queries.
    auto task = read_ok<FileOperationTask>(R"({"errno":"0","taskid":"5001","info":{}})");
    EXPECT_EQ(task.taskid, 5001);
    // status is a word and stays text while the numbers around it are converted, down to those in
    // from_meta two levels below.
    auto status = read_ok<TaskStatusResponse>(
        R"({"errno":"0","status":"failed","progress":"100","task_errno":"-30","list":[{"error_code":"-8",)"
        R"("from":"/a","to":"/b","from_meta":{"isdir":"0","mtime":"1","size":"2"}}]})");
    EXPECT_EQ(status.task_errno, -30);
    // at() throws on an empty list, so a list that was not read fails the test instead of being
    // read past its end.
    EXPECT_EQ(status.list.at(0).error_code, -8);
    EXPECT_EQ(status.list.at(0).from_meta->isdir, 0);
    EXPECT_TRUE(read_ok<TaskStatusResponse>(R"({"errno":0,"status":"running","list":null})").list.empty());
}

TEST(DriveAnswerShapes, FriendAnswers) {
    auto friends = read_ok<BaiduFriendListResponse>(
        R"({"errno":"0","records":[{"uk":"3001","uname":"f","isFriend":"1"}],"has_more":"1"})");
    EXPECT_EQ(friends.records.at(0).uk, 3001);
    EXPECT_EQ(friends.records.at(0).isFriend, 1);
    EXPECT_EQ(friends.has_more, 1);
    // Here records is itself the list, so {} means no friends. In the session answer below records
    // is an object that holds the list.
    EXPECT_TRUE(read_ok<BaiduFriendListResponse>(R"({"errno":0,"records":{}})").records.empty());
    auto sessions = read_ok<BaiduFriendSessionListResponse>(
        R"({"errno":0,"records":{"list":[{"msg_id":"m","from_uk":"1","to_uk":"2","filelist":{"list":null,)"
        R"("total":"0"}}],"has_more":"0","cursor":""}})");
    EXPECT_EQ(sessions.records.list.at(0).to_uk, 2);
    // The file list of a single message may be null without the message around it being dropped.
    EXPECT_TRUE(sessions.records.list.at(0).filelist.list.empty());
    // The empty form is recognised one level further down, where the list sits inside the records
    // object.
    EXPECT_TRUE(read_ok<BaiduFriendSessionListResponse>(R"({"errno":0,"records":{"list":{}}})").records.list.empty());
    EXPECT_TRUE(read_ok<BaiduFriendFileListResponse>(R"({"errno":0,"records":null,"has_more":"0"})").records.empty());
    check_rows<BaiduFriendSessionListResponse>({
        {R"({"errno":0,"records":{"cursor":5}})", "expected a string"},  // a text, not a number
        {R"({"errno":0,"records":{"list":[{"msg_id":7}]}})", "expected a string"},
    });
}

TEST(DriveAnswerShapes, GroupAnswersWithIdsAsNumbers) {
    // gid and gnum are text fields that also take whole numbers, written out in decimal: 612345
    // becomes "612345" and -3 becomes "-3". uk goes the other way, from text to number.
    auto groups = read_ok<BaiduGroupListResponse>(
        R"({"errno":"0","count":"1","records":[{"gid":612345,"gnum":"8800","name":"g","uk":"5",)"
        R"("photoinfo":[{"uk":"6","uname":"u","photo":"p"}]},{"gid":"7","gnum":-3,"photoinfo":null}]})");
    ASSERT_EQ(groups.records.size(), 2u);
    EXPECT_EQ(groups.records[0].gid, "612345");
    EXPECT_EQ(groups.records[0].gnum, "8800");
    EXPECT_EQ(groups.records[0].uk, 5);
    EXPECT_EQ(groups.records[0].photoinfo.at(0).uk, 6);
    EXPECT_EQ(groups.records[1].gid, "7");
    EXPECT_EQ(groups.records[1].gnum, "-3");
    EXPECT_TRUE(groups.records[1].photoinfo.empty());
    // Only whole numbers have a text form here. A fraction or a boolean is refused rather than
    // written out as "1.5" or "true".
    check_rows<BaiduGroupListResponse>({
        {R"({"errno":0,"records":[{"gid":1.5}]})", "expected integer or string"},
        {R"({"errno":0,"records":[{"gid":true}]})", "expected integer or string"},
    });
    // As with friend sessions, records is an object here, with a count and a msg_list, and the
    // empty form turns up in the file_list of one message.
    auto libraries = read_ok<BaiduGroupLibraryResponse>(
        R"({"errno":0,"has_more":"0","records":{"msg_count":"1","msg_list":[{"msg_id":"m","uk":"9","file_list":{}}]}})");
    EXPECT_EQ(libraries.records.msg_count, 1);
    EXPECT_EQ(libraries.records.msg_list.at(0).uk, 9);
    EXPECT_TRUE(libraries.records.msg_list.at(0).file_list.empty());
    // In the file listing of a group records is the list itself, so the same {} now stands for no
    // files.
    EXPECT_TRUE(read_ok<BaiduGroupFileListResponse>(R"({"errno":0,"records":{}})").records.empty());
    auto sent = read_ok<BaiduTransferResponse>(R"({"errno":"0","total":"3","limit":"2000"})");
    EXPECT_EQ(sent.total, 3);
    EXPECT_EQ(sent.limit, 2000);
}

TEST(DriveAnswerShapes, AccountAnswers) {
    auto info = read_ok<UserInfoResponse>(
        R"({"error_code":"0","user_info":{"uk":"2800001234","username":"u","is_vip":"1","is_svip":"0"}})");
    // Above 2147483647, the largest 32-bit value, so a uk kept in 32 bits could not hold it.
    EXPECT_EQ(info.user_info->uk, 2800001234);
    EXPECT_EQ(info.user_info->is_vip, 1);
    auto quota = read_ok<QuotaResponse>(
        R"({"errno":"0","total":"2199023255552","used":"1024","free":"1","request_id":"9","server_time":"8",)"
        R"("sbox_total":"0","sbox_used":"0","is_show_window":"0","recyclestatus":"1"})");
    // 2^41 bytes, or 2 TiB, which also needs 64 bits.
    EXPECT_EQ(quota.total, 2199023255552);
    EXPECT_EQ(quota.used, 1024);
    check_rows<QuotaResponse>({
        {R"({"errno":0,"total":"2TB"})", "invalid digit found in string"},
        {R"({"errno":0,"expire":"false"})", ""},  // read by nobody, so not looked at
    });
    // The number sits inside the optional user_info. When it is bad the whole read fails;
    // user_info is not merely left empty.
    check_rows<UserInfoResponse>({{R"({"error_code":0,"user_info":{"uk":"u1","username":"u"}})", "invalid digit"}});
}

// Our own JSON (stored records, the interface's arguments) stays exact.
TEST(DriveAnswerShapes, OwnJsonIsReadExactly) {
    // The same record type is read by another entry point, so the tolerance belongs to the way of
    // reading and not to the record.
    auto strict = vextral::common::parse_json_as<FileListResponse>(R"({"errno":"0"})");
    // This has to stop the test on failure, because error() may not be called on a result that
    // holds a value.
    ASSERT_FALSE(strict);
    EXPECT_NE(strict.error().find("invalid type: string \"0\", expected i32"), std::string::npos);
    EXPECT_FALSE(vextral::common::parse_json_as<FileListResponse>(R"({"errno":0,"list":{}})"));
    EXPECT_FALSE(vextral::common::parse_json_as<FileListResponse>(R"({"errno":0,"list":null})"));
}

}  // namespace
