/*
 * Holds the answers about shares as plain structs, then ties their JSON keys to members through
 * RecordTraits specialisations. A listing holds file items; a transfer answer holds per-item
 * results and, when sent, the extra and duplicated objects with lists of their own; the record
 * answer holds share records. The traits of nested records come before those of the records that
 * contain them. Each response marks errno as Required, and most other keys fall back to the
 * member's initial value. Optional members keep "not sent" apart from zero or empty.
 */
#pragma once
// The answers of share listing, share transfer, share creation, cancellation
// and the account's share records.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "file_api/lenient_readers.h"
#include "common/json_record.h"

namespace vextral::file_api {

struct BaiduShareFileItem {
    std::string fs_id;
    std::string server_filename;
    // Text rather than a number, so compare it with "0" or "1". A bare 1 arrives as "1", and a
    // quoted value is passed on unchanged, whatever it holds.
    std::string isdir;
    std::string path;
    // Also text, and empty when the key is absent, so a caller that needs a number must parse it
    // and handle the empty case.
    std::string size;
    std::string md5;
    std::int64_t server_ctime = 0;
    std::optional<std::string> msg_id;
    std::optional<std::int64_t> from_uk;
    std::optional<std::int64_t> to_uk;
};

struct BaiduShareListResponse {
    std::int32_t errno_code = 0;
    // Zero means that the listing did not name the share; missing_share_identity uses the same
    // convention for this and for uk.
    std::int64_t share_id = 0;
    std::int64_t uk = 0;
    std::string title;
    std::vector<BaiduShareFileItem> list;
    // The drive's own word that more follows, when it gave one.
    std::optional<bool> has_more;
    // Not read from the drive: the listing asks for one page only and sets this
    // when another may follow (the page came back full, the drive said it has
    // more, or it served fewer than asked without saying why), so that callers
    // never take a page as the whole.
    bool page_full = false;
    // False when the answer had no "list" at all (not an empty one).
    bool list_present = true;
};

// One item's result: -30 when the save folder holds an entry of its name.
struct BaiduShareTransferInfo {
    // Belongs to one item and is separate from the errno of the whole answer, so a caller has to
    // look at both.
    std::int32_t errno_code = 0;
    std::string path;
};

struct BaiduShareTransferExtraItem {
    std::string from;
    std::string to;
};

// Wraps the list because the JSON puts it in an object: "extra":{"list":[...]}.
struct BaiduShareTransferExtra {
    std::vector<BaiduShareTransferExtraItem> list;
};

// An entry the save folder already holds a name of (an errno 4 answer).
struct BaiduShareTransferDuplicatedItem {
    std::string server_filename;
    std::string path;
};

// A wrapper of the same shape as the extra object, but its items carry a name and a path instead
// of a from and to pair.
struct BaiduShareTransferDuplicated {
    std::vector<BaiduShareTransferDuplicatedItem> list;
};

// Only what the program reads: the answer's other keys (request_id, limit,
// num_limit_no_super_vip, each item's fsid, ...) are skipped unread, so that
// a shape nobody looks at never refuses a transfer the drive carried out.
struct BaiduShareTransferResponse {
    std::int32_t errno_code = 0;
    std::int64_t task_id = 0;  // 1 or more: a drive task to follow; "" and "0" name none
    // Empty both when the key is absent and when the drive sent an empty list; no presence flag
    // tells the two apart here.
    std::vector<BaiduShareTransferInfo> info;
    std::optional<BaiduShareTransferExtra> extra;
    std::string show_msg;
    // None when the drive gave no figure, so test for a value before comparing it with the limit
    // below; a default of 0 would look like a real count.
    std::optional<std::int64_t> target_file_nums;
    std::optional<std::int64_t> target_file_nums_limit;
    std::optional<std::int64_t> non_vip_limit;
    std::optional<BaiduShareTransferDuplicated> duplicated;
};

struct BaiduShareCreateResponse {
    std::int32_t errno_code = 0;
    std::string link;
    std::string shorturl;
    std::int64_t shareid = 0;
    std::string pwd;
};

// Carries the result code alone, so success or failure is all that a caller learns from it.
struct ShareCancelResponse {
    std::int32_t errno_code = 0;
};

struct ShareRecordItem {
    // The members of this record are spelled exactly like their JSON keys, unlike errno_code
    // elsewhere.
    std::int64_t shareId = 0;
    std::string shorturl;
    std::string shortlink;
    std::string passwd;
    std::int64_t ctime = 0;
    std::int32_t status = 0;
    std::string typicalPath;
    std::int64_t vCnt = 0;
    std::int64_t dCnt = 0;
    std::int64_t tCnt = 0;
    std::int32_t expiredType = 0;
    std::int64_t expiredTime = 0;
    // Plain integers, whereas fs_id in a listing is text; convert one side before matching the
    // two.
    std::vector<std::int64_t> fsIds;
};

struct ShareRecordResponse {
    std::int32_t errno_code = 0;
    std::int32_t count = 0;
    std::vector<ShareRecordItem> list;
    std::int32_t nextpage = 0;
};

}  // namespace vextral::file_api

namespace vextral::common {

template <>
struct RecordTraits<file_api::BaiduShareFileItem> {
    using R = file_api::BaiduShareFileItem;
    static constexpr std::string_view name = "BaiduShareFileItem";
    // Unlike the group file item, this one marks fs_id, server_filename, isdir and path as
    // Required, so a listing entry without them is not filled with defaults. isdir refuses a bare
    // negative such as -1, while fs_id and size accept one. The last three keys are wrapped in
    // omitted_when_none, so an empty optional is left out when the record is written.
    static constexpr auto fields = std::make_tuple(
        field("fs_id", &R::fs_id, Presence::Required, &file_api::text_from_an_integer_or_a_string),
        field("server_filename", &R::server_filename, Presence::Required),
        field("isdir", &R::isdir, Presence::Required, &file_api::text_from_unsigned_or_a_string),
        field("path", &R::path, Presence::Required),
        field("size", &R::size, Presence::Default, &file_api::text_from_an_integer_or_a_string), field("md5", &R::md5),
        field("server_ctime", &R::server_ctime), omitted_when_none("msg_id", &R::msg_id),
        omitted_when_none("from_uk", &R::from_uk), omitted_when_none("to_uk", &R::to_uk));
};

template <>
struct RecordTraits<file_api::BaiduShareListResponse> {
    using R = file_api::BaiduShareListResponse;
    static constexpr std::string_view name = "BaiduShareListResponse";
    // reporting_presence sets list_present from the key itself, since a missing list and an empty
    // one both leave the vector empty. page_full appears in neither tuple, so it stays false until
    // the listing code sets it.
    static constexpr auto fields =
        std::make_tuple(field("errno", &R::errno_code, Presence::Required), field("share_id", &R::share_id),
                        field("uk", &R::uk), field("title", &R::title),
                        reporting_presence(field("list", &R::list), &R::list_present));
    // Kept apart from the fields because the listing must not fail over it. The reader gives true
    // for 1, "1" or true, and false for other values such as 2 or "yes"; an absent key leaves the
    // member as none.
    static constexpr auto hints =
        std::make_tuple(field("has_more", &R::has_more, Presence::Default, &file_api::flag_one_or_true));
};

template <>
struct RecordTraits<file_api::BaiduShareTransferInfo> {
    using R = file_api::BaiduShareTransferInfo;
    static constexpr std::string_view name = "BaiduShareTransferInfo";
    // Only errno is Required, so a result without a path still reads and leaves path empty.
    static constexpr auto fields =
        std::make_tuple(field("errno", &R::errno_code, Presence::Required), field("path", &R::path));
};

template <>
struct RecordTraits<file_api::BaiduShareTransferExtraItem> {
    using R = file_api::BaiduShareTransferExtraItem;
    static constexpr std::string_view name = "BaiduShareTransferExtraItem";
    static constexpr auto fields = std::make_tuple(field("from", &R::from), field("to", &R::to));
};

template <>
struct RecordTraits<file_api::BaiduShareTransferExtra> {
    using R = file_api::BaiduShareTransferExtra;
    static constexpr std::string_view name = "BaiduShareTransferExtra";
    static constexpr auto fields = std::make_tuple(field("list", &R::list));
};

template <>
struct RecordTraits<file_api::BaiduShareTransferDuplicatedItem> {
    using R = file_api::BaiduShareTransferDuplicatedItem;
    static constexpr std::string_view name = "BaiduShareTransferDuplicatedItem";
    static constexpr auto fields = std::make_tuple(field("server_filename", &R::server_filename), field("path", &R::path));
};

template <>
struct RecordTraits<file_api::BaiduShareTransferDuplicated> {
    using R = file_api::BaiduShareTransferDuplicated;
    static constexpr std::string_view name = "BaiduShareTransferDuplicated";
    static constexpr auto fields = std::make_tuple(field("list", &R::list));
};

template <>
struct RecordTraits<file_api::BaiduShareTransferResponse> {
    using R = file_api::BaiduShareTransferResponse;
    static constexpr std::string_view name = "BaiduShareTransferResponse";
    // task_id is written out as a Field in order to pass the further key name "taskid". Its reader
    // maps "" and "0" to 0 and "77" to 77, but fails on text such as "abc" instead of reporting
    // that there is no task. extra, duplicated and the three figures are optional members, so
    // their absence stays visible.
    static constexpr auto fields = std::make_tuple(
        field("errno", &R::errno_code, Presence::Required),
        Field<R, std::int64_t>{"task_id", &R::task_id, Presence::Default, &file_api::task_id_from_integer_or_text, "taskid"},
        field("info", &R::info), field("extra", &R::extra), field("show_msg", &R::show_msg),
        field("target_file_nums", &R::target_file_nums), field("target_file_nums_limit", &R::target_file_nums_limit),
        field("non_vip_limit", &R::non_vip_limit), field("duplicated", &R::duplicated));
};

template <>
struct RecordTraits<file_api::BaiduShareCreateResponse> {
    using R = file_api::BaiduShareCreateResponse;
    static constexpr std::string_view name = "BaiduShareCreateResponse";
    // Only errno is Required, so an answer that reports an error can leave out the link. Check
    // errno_code first: the link may be empty and shareid 0.
    static constexpr auto fields =
        std::make_tuple(field("errno", &R::errno_code, Presence::Required), field("link", &R::link),
                        field("shorturl", &R::shorturl), field("shareid", &R::shareid), field("pwd", &R::pwd));
};

template <>
struct RecordTraits<file_api::ShareCancelResponse> {
    using R = file_api::ShareCancelResponse;
    static constexpr std::string_view name = "ShareCancelResponse";
    static constexpr auto fields =
        std::make_tuple(field("errno", &R::errno_code, Presence::Required));
};

template <>
struct RecordTraits<file_api::ShareRecordItem> {
    using R = file_api::ShareRecordItem;
    static constexpr std::string_view name = "ShareRecordItem";
    // shareId and ctime are Required beside the defaulted rest, so a record lacking either is not
    // accepted with a 0 in its place.
    static constexpr auto fields = std::make_tuple(
        field("shareId", &R::shareId, Presence::Required), field("shorturl", &R::shorturl),
        field("shortlink", &R::shortlink), field("passwd", &R::passwd), field("ctime", &R::ctime, Presence::Required),
        field("status", &R::status), field("typicalPath", &R::typicalPath), field("vCnt", &R::vCnt),
        field("dCnt", &R::dCnt), field("tCnt", &R::tCnt), field("expiredType", &R::expiredType),
        field("expiredTime", &R::expiredTime), field("fsIds", &R::fsIds));
};

template <>
struct RecordTraits<file_api::ShareRecordResponse> {
    using R = file_api::ShareRecordResponse;
    static constexpr std::string_view name = "ShareRecordResponse";
    // list has no presence flag here, so an answer without the key looks like an account with no
    // records; errno_code is what tells a failure apart.
    static constexpr auto fields =
        std::make_tuple(field("errno", &R::errno_code, Presence::Required), field("count", &R::count),
                        field("list", &R::list), field("nextpage", &R::nextpage));
};

}  // namespace vextral::common
