/*
 * Runs raw JSON texts through the record definitions for listings, folders, file tasks, shares,
 * friends, groups and accounts, and checks what is accepted and with which reason the rest is
 * refused. The tables go to check_rows without a Shapes argument, and under those rules a number
 * written as text is refused unless the field has a lenient reader. A few texts are also parsed
 * directly, to look at the values and not just at the verdict. The closing test uses
 * parse_drive_answer instead, which puts up with more, and checks that a listing reports whether
 * its list was present and what the more hint said.
 */
#include <gtest/gtest.h>

#include "file_api/file_manager_records.h"
#include "file_api/file_records.h"
#include "file_api/friend_records.h"
#include "file_api/group_records.h"
#include "file_api/share_records.h"
#include "file_api/task_records.h"
#include "baidu_api/account_records.h"
#include "file_api/record_rows.h"

using namespace vextral::file_api;
using namespace vextral::baidu_api;

namespace {

using vextral::testing::check_rows;
using Row = vextral::testing::RecordRow;

// Holds the six fields a file item cannot do without; md5 is left out because it is optional. The
// rows splice it between raw string pieces.
const std::string kItem =
    R"({"fs_id":1,"server_filename":"a","isdir":0,"size":5,"path":"/a","server_mtime":100})";

TEST(RecordReader, FileItemAndListing) {
    // The bounds are tested one step past the end: 2147483648 for an i32 and 9223372036854775808
    // for an i64. 1e2 is refused although it equals 100, since an exponent makes it floating
    // point. Unknown keys are skipped however deeply they nest, but a repeated known key is an
    // error. Records may also come as arrays, matched by position: six values make a file item and
    // five do not, although the message speaks of the full eight.
    check_rows<FileListResponse>({
        {R"({"errno":-9})", ""},
        {R"({"errno":0,"list":[)" + kItem + "]}", ""},
        {R"({"errno":0,"list":[)" + kItem + R"(],"extra":{"x":[1,{"y":null}]}})", ""},
        {R"({"errno":0,"list":[{"fs_id":1,"server_filename":"a","isdir":0,"size":5,"path":"/a"}]})",
         "missing field `server_mtime`"},
        {R"({"errno":0,"list":[{"fs_id":"123","server_filename":"a","isdir":0,"size":5,"path":"/a","server_mtime":1}]})",
         "invalid type: string \"123\", expected i64"},
        {R"({"errno":0,"list":[{"fs_id":1,"server_filename":"a","isdir":2147483648,"size":5,"path":"/a","server_mtime":1}]})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"errno":0,"list":[{"fs_id":1,"server_filename":"a","isdir":0,"size":1.5,"path":"/a","server_mtime":1}]})",
         "floating point `1.5`"},
        {R"({"errno":0,"list":[{"fs_id":1,"server_filename":"a","isdir":0,"size":1e2,"path":"/a","server_mtime":1}]})",
         "floating point"},
        {R"({"errno":0,"list":[{"fs_id":9223372036854775808,"server_filename":"a","isdir":0,"size":1,"path":"/a","server_mtime":1}]})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"errno":0,"list":[{"fs_id":1,"server_filename":"a","isdir":0,"size":1,"path":"/a","server_mtime":1,"md5":null}]})",
         "invalid type: null, expected a string"},
        {R"({"errno":0,"list":null})", "expected a sequence"},
        {R"({"errno":0,"errno":1})", "duplicate field `errno`"},
        {R"({"list":[]})", "missing field `errno`"},
        {R"({"errno":0} x)", "trailing characters at line 1 column"},
        {"", "EOF while parsing a value"},
        {"<html>login</html>", "expected value at line 1 column 0"},
        {"[0]", ""},
        {"[]", "invalid length 0, expected struct FileListResponse with 2 elements"},
        {R"([0,[[1,"a",0,5,"/a",100]]])", ""},
        {R"([0,[[1,"a",0,5,"/a"]]])", "invalid length 5, expected struct FileItem with 8 elements"},
        {"5", "invalid type: integer `5`, expected struct FileListResponse"},
        {"{\"errno\":0,\n\"list\":[1]}", "expected struct FileItem at line 2 column"},
    });
}

TEST(RecordReader, FolderAndToken) {
    // An optional string may be left out but not be null, as the path row shows; fs_id and path
    // are both absent in the first row.
    check_rows<CreateFolderResponse>({
        {R"({"errno":0})", ""},
        {R"({"errno":-12,"fs_id":3,"path":"/a"})", ""},
        {R"({"errno":0,"path":null})", "expected a string"},
        {"[]", "expected struct CreateFolderResponse with 3 elements"},
    });
    // An object may leave out result, but an array may not: [0] is refused here, whereas a listing
    // accepts it. A null result is fine, while an empty object lacks the required bdstoken.
    check_rows<BdsTokenResponse>({
        {R"({"errno":0,"result":null})", ""},
        {R"({"errno":0})", ""},
        {R"({"errno":0,"result":{}})", "missing field `bdstoken`"},
        {R"({"errno":0,"result":{"bdstoken":"t","uk":1,"token":"x"}})", ""},
        {"[0]", "invalid length 1, expected struct BdsTokenResponse with 2 elements"},
        {R"([0,[]])", "invalid length 0, expected struct BdsTokenResult with 1 element"},
    });
    // Arrays nest too: the inner one fills the token record by position. The value is checked
    // here, as the rows tell no more than whether a text is read.
    auto token = vextral::common::parse_json_as<BdsTokenResponse>(R"([0,["abc"]])");
    ASSERT_TRUE(token && token->result);
    EXPECT_EQ(token->result->bdstoken, "abc");
}

TEST(RecordReader, FileManagerAndTasks) {
    // An info entry must name its path, even when its errno already tells what went wrong.
    check_rows<FileOperationTask>({
        {R"({"errno":-9})", ""},
        {R"({"errno":0,"taskid":"12"})", "invalid type: string \"12\", expected i64"},
        {R"({"errno":12,"info":[{"errno":-10}]})", "missing field `path`"},
        {"[]", "struct FileOperationTask with 3 elements"},
    });
    // ondup may be missing or null in an object, but an array must supply all four elements, so
    // three are refused.
    check_rows<MoveFileItem>({
        {R"({"path":"/a","dest":"/b","newname":"a"})", ""},
        {R"({"path":"/a","dest":"/b","newname":"a","ondup":null})", ""},
        {R"(["/a","/b","a"])", "invalid length 3, expected struct MoveFileItem with 4 elements"},
    });
    // status is the one required field at the top level, so an answer with nothing but errno -6 is
    // refused; the client's task query has to deal with that code separately. Inside from_meta,
    // mtime may be text such as "100", but the text must be a number. An entry of the list may be
    // empty, while a from_meta that is present needs its size.
    check_rows<TaskStatusResponse>({
        {R"({"errno":0,"status":"running","progress":40})", ""},
        {R"({"errno":-6})", "missing field `status`"},
        {R"({"errno":0,"status":"ok","list":[{}]})", ""},
        {R"({"errno":0,"status":"ok","list":[{"from_meta":{"isdir":0,"mtime":"100","size":5}}]})", ""},
        {R"({"errno":0,"status":"ok","list":[{"from_meta":{"isdir":0,"mtime":"abc","size":5}}]})",
         "invalid digit found in string"},
        {R"({"errno":0,"status":"ok","list":[{"from_meta":{"isdir":0,"mtime":1}}]})", "missing field `size`"},
        {R"({"errno":0,"status":"ok","progress":null})", "expected i32"},
        {R"(["x"])", "expected i32"},
        {"[0]", "struct TaskStatusResponse with 5 elements"},
    });
}

TEST(RecordReader, ShareListAndTransfer) {
    // fs_id and isdir take an unsigned number or a string, so -1 is refused for isdir, while size
    // may be negative. In the row with "isdir":"1" the missing path is the reason, not the quotes.
    check_rows<BaiduShareListResponse>({
        {R"({"errno":0})", ""},
        {"{}", "missing field `errno`"},
        {R"({"errno":0,"list":[{"fs_id":123,"server_filename":"a","isdir":1,"path":"/a","size":-1}]})", ""},
        {R"({"errno":0,"list":[{"fs_id":1,"server_filename":"a","isdir":-1,"path":"/a"}]})",
         "invalid type: integer `-1`, expected an integer or a string"},
        {R"({"errno":0,"list":[{"fs_id":1,"server_filename":"a","isdir":"1"}]})", "missing field `path`"},
        {"[]", "expected struct BaiduShareListResponse with 5 elements"},
    });
    // taskid and task_id are two spellings of one field. Giving both therefore counts as a
    // duplicate, reported under the name task_id even though the second key was taskid. An info
    // entry needs its errno but not its path.
    check_rows<BaiduShareTransferResponse>({
        {R"({"errno":0,"taskid":"42"})", ""},
        {R"({"errno":0,"task_id":""})", ""},  // no task to follow
        {R"({"errno":0,"task_id":"abc"})", "invalid digit found in string"},
        {R"({"errno":0,"task_id":1,"taskid":2})", "duplicate field `task_id`"},
        {R"({"errno":0,"show_msg":null})", "expected a string"},
        {R"({"errno":12,"show_msg":"转存文件数超限"})", ""},
        {R"({"errno":0,"duplicated":null,"extra":{}})", ""},
        {R"({"errno":0,"info":[{"fsid":1}]})", "missing field `errno`"},
    });
    // Confirms that the other spelling fills the same member and that text turns into a number. An
    // empty extra object is present with an empty list, which differs from duplicated, left unset
    // because the key is absent.
    auto transfer = vextral::common::parse_json_as<BaiduShareTransferResponse>(R"({"errno":0,"taskid":"42","extra":{}})");
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->task_id, 42);
    EXPECT_TRUE(transfer->extra && transfer->extra->list.empty());
    EXPECT_FALSE(transfer->duplicated);
}

TEST(RecordReader, OwnShares) {
    check_rows<BaiduShareCreateResponse>({
        {R"({"errno":0})", ""},
        {R"({"errno":0,"shareid":"5"})", "expected i64"},
        {R"({"errno":0,"link":null})", "expected a string"},
    });
    // Each share needs shareId and ctime, and the remaining keys may be missing. Unknown keys
    // inside an entry are skipped just as at the top level.
    check_rows<ShareRecordResponse>({
        {R"({"errno":-6})", ""},
        {R"({"errno":0,"list":[{"shareId":1}]})", "missing field `ctime`"},
        {R"({"errno":0,"list":[{"shareId":1,"ctime":2,"vCnt":"3"}]})", "expected i64"},
        {R"({"errno":0,"list":null})", "expected a sequence"},
        {R"({"errno":0,"list":[{"shareId":1,"ctime":2,"fsIds":[1,2],"unknownKey":[{}]}]})", ""},
    });
    check_rows<ShareCancelResponse>({{"", "EOF while parsing a value"}, {R"({"errno":0,"x":1})", ""}});
}

TEST(RecordReader, FriendsAndGroups) {
    // A null avatar_url is accepted here, unlike the null photo of the account record. has_more is
    // an ordinary integer field in this record, so true is refused instead of being read as a
    // hint.
    check_rows<BaiduFriendListResponse>({
        {R"({"errno":0,"records":[{"uk":1,"uname":"a","avatar_url":null}]})", ""},
        {R"({"errno":0,"records":[{}]})", "missing field `uk`"},
        {R"({"errno":0,"records":[{"uk":1}]})", "missing field `uname`"},
        {R"({"errno":0,"has_more":true})", "expected i32"},
        {"[0,[]]", ""},
        {"[]", "struct BaiduFriendListResponse with 3 elements"},
    });
    // Nothing but errno is required, yet each value present must have its type: msg_id and cursor
    // are strings and from_uk is a number, so the opposite form is refused for each.
    check_rows<BaiduFriendSessionListResponse>({
        {R"({"errno":0})", ""},
        {R"({"errno":0,"records":{"list":[{"msg_id":5}]}})", "expected a string"},
        {R"({"errno":0,"records":{"cursor":1}})", "expected a string"},
        {R"({"errno":0,"records":{"list":[{"from_uk":"1"}]}})", "expected i64"},
    });
    // "yes" for isdir does not refuse the answer, because text goes through a lenient reader; a
    // bare 1.0 does, since a floating point number is refused before its value matters.
    check_rows<BaiduFriendFileListResponse>({
        {R"({"errno":0,"records":[{"fs_id":123,"isdir":"yes","size":"2048"}]})", ""},
        {R"({"errno":0,"records":[{"isdir":1.0}]})", "floating point"},
    });
    // A group id may be a whole number or a string, but neither a fraction nor null.
    check_rows<BaiduGroupListResponse>({
        {R"({"errno":0,"records":[{"gid":"1","photoinfo":[{"uk":1}]}]})", ""},
        {R"({"errno":0,"records":[{"photoinfo":null}]})", "expected a sequence"},
        {R"({"errno":0,"records":[{"gid":1}]})", ""},  // the drive writes group ids as numbers too
        {R"({"errno":0,"records":[{"gid":1.5}]})", "expected integer or string"},
        {R"({"errno":0,"records":[{"gid":null}]})", "expected integer or string"},
        {R"({"errno":0,"errno":0})", "duplicate field `errno`"},
    });
    // A null md5 is accepted for a group file, whereas the file item of a listing refuses it.
    check_rows<BaiduGroupFileListResponse>({
        {R"({"errno":0,"records":[{"size":4096.5}]})", "floating point"},
        {R"({"errno":0,"records":[{"md5":null,"category":3}]})", ""},
    });
    check_rows<BaiduTransferResponse>({{R"({"total":1})", "missing field `errno`"}, {R"({"errno":0})", ""}});
    // Conversion runs in both directions within one entry: the numeric fs_id becomes the text
    // "123", while isdir "1" and size "2048" become numbers.
    auto files = vextral::common::parse_json_as<BaiduFriendFileListResponse>(R"({"errno":0,"records":[{"fs_id":123,"isdir":"1","size":"2048"}]})");
    ASSERT_TRUE(files);
    EXPECT_EQ(files->records[0].fs_id, "123");
    EXPECT_EQ(files->records[0].isdir, 1);
    EXPECT_EQ(files->records[0].size, 2048);
}

TEST(RecordReader, AccountRecords) {
    // user_info may be absent or null, but once it is an object it needs uk and username. A
    // negative uk is valid: the two rows with -5 are refused for is_vip and photo.
    check_rows<UserInfoResponse>({
        {R"({"error_code":0})", ""},
        {R"({"error_code":0,"user_info":null})", ""},
        {R"({"error_code":0,"user_info":{"uk":1}})", "missing field `username`"},
        {R"({"error_code":0,"user_info":{"uk":"1","username":"a"}})", "expected i64"},
        {R"({"error_code":0,"user_info":{"uk":-5,"username":"a","is_vip":true}})", "expected i32"},
        {R"({"error_code":0,"user_info":{"uk":-5,"username":"a","photo":null}})", "expected a string"},
        {"[]", "struct UserInfoResponse with 3 elements"},
    });
    // A total of "1" is refused under these rules, although the digits are good. Reading through
    // parse_drive_answer is what lets numbers arrive as text, so the two ways of reading must not
    // be swapped.
    check_rows<QuotaResponse>({
        {R"({"errno":0})", ""},
        {R"({"errno":0,"total":1.5})", "floating point"},
        {R"({"errno":0,"total":"1"})", "expected i64"},
        {R"({"errno":0,"used":"x"})", "expected i64"},
        // Read by nobody, so never a reason to refuse the answer.
        {R"({"errno":0,"sbox_used":"x","expire":1,"request_id":1.5})", ""},
        {"[]", "struct QuotaResponse with 4 elements"},
    });
}

}  // namespace

// A listing is read once: whether its list was there and the drive's more
// hint come out of the same reading as the entries.
TEST(RecordReader, ListingsTellAnAbsentListAndTheMoreHint) {
    // list_present says that the key was there, whatever its value: an empty object and null both
    // count, and neither refuses the answer here. A malformed hint reads as false instead of
    // failing. With has_more given twice the first one wins, so 1 followed by 0 is true, whereas a
    // repeated errno is an error.
    struct Case {
        std::string text;
        bool list_present;
        std::optional<bool> has_more;
    } cases[] = {
        {R"({"errno":0,"list":[]})", true, std::nullopt},
        {R"({"errno":0,"list":{}})", true, std::nullopt},
        {R"({"errno":0,"list":null})", true, std::nullopt},
        {R"({"errno":-9})", false, std::nullopt},
        {R"({"errno":0,"list":[],"has_more":1})", true, true},
        {R"({"errno":0,"has_more":"0","list":[]})", true, false},
        {R"({"errno":0,"list":[],"has_more":{"x":1}})", true, false},
        {R"({"errno":0,"list":[],"has_more":1,"has_more":0})", true, true},
        {"[0]", false, std::nullopt},
    };
    // Both listing records go through the same texts, so the drive's own listing and a share's
    // listing cannot drift apart in how they treat these cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto files = vextral::common::parse_drive_answer<FileListResponse>(c.text);
        ASSERT_TRUE(files) << files.error();
        EXPECT_EQ(files->list_present, c.list_present);
        // Compares optionals, so an unset hint does not pass for false: no word from the drive and
        // a clear no stay two different answers.
        EXPECT_EQ(files->has_more, c.has_more);
        auto shared = vextral::common::parse_drive_answer<BaiduShareListResponse>(c.text);
        ASSERT_TRUE(shared) << shared.error();
        EXPECT_EQ(shared->list_present, c.list_present);
        EXPECT_EQ(shared->has_more, c.has_more);
    }
    // Friend and group file lists keep the same kind of flag for records: false when the key is
    // missing, true when it is there with an object in place of a list.
    auto friends = vextral::common::parse_drive_answer<BaiduFriendFileListResponse>(R"({"errno":0})");
    ASSERT_TRUE(friends);
    EXPECT_FALSE(friends->records_present);
    auto groups = vextral::common::parse_drive_answer<BaiduGroupFileListResponse>(R"({"errno":0,"records":{}})");
    ASSERT_TRUE(groups);
    EXPECT_TRUE(groups->records_present);
}
