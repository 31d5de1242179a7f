// Shares of others (verify, list, transfer) and the account's own shares.
#include <nlohmann/json.hpp>

#include "file_api/body_excerpt.h"
#include "file_api/errno_message.h"
#include "file_api/file_api_client.h"
#include "file_api/percent_encode.h"
#include "file_api/request_frame.h"
#include "file_api/share_page_identity.h"
#include "net/reason_phrase.h"
#include "net/redact_url.h"

namespace vextral::file_api {
namespace {

using net::HttpMethod;
using net::redact_url;

// Ids 11 and 22 give "[11,22]", and an empty list gives "[]". Callers percent-encode the result
// before it enters a form.
std::string compact_ids(const std::vector<std::int64_t>& ids) { return fmt::format("[{}]", fmt::join(ids, ",")); }

// Takes the share id whole, with its leading "1" if it has one, whereas the `surl` and `shorturl`
// query parameters go through `shorturl_of` first. The result serves both as an address to open
// and as a Referer.
std::string share_page(const std::string& base, const std::string& surl) {
    return fmt::format("{}/s/{}", base, percent_encode(surl));
}

// A verify answer refuses the code when its body is a JSON object whose errno
// is anything but 0, whatever cookie comes with it.
enum class VerifyBody { Accepted, Refused, NotJson };

// Which fields count depends on `body`: the code and reason belong to a refusal, the key to an
// acceptance. A refusal can still hold code 0, when its errno could not be read as a number.
struct VerifyVerdict {
    VerifyBody body;
    std::int64_t errno_code = 0;  // the refusal's code
    std::string randsk;           // an accepting body's share key, as sent
    std::string reason;           // the drive's own words for a refusal, when it gave any
};

// The first non-empty text of the keys the drive writes its message under.
std::string drive_reason_of(const nlohmann::json& body) {
    // The order is a priority: a later key is read only when the earlier ones are absent, not a
    // string, or empty.
    for (const char* key : {"show_msg", "err_msg", "errmsg"}) {
        auto it = body.find(key);
        if (it != body.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return it->get<std::string>();
    }
    return {};
}

// Sorts the reply without throwing. `{"errno":-9,"show_msg":"x"}` gives a refusal with code -9 and
// reason "x"; `{"errno":0}` gives an acceptance with an empty key.
VerifyVerdict judge_verify_body(const std::string& body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    // An object without an errno is classed as NotJson as well, since it says neither yes nor no.
    // The caller may then still rely on a cookie.
    if (!json.is_object() || !json.contains("errno")) return {VerifyBody::NotJson};
    auto code = drive_integer(json["errno"]);
    // An unreadable errno is an empty optional, which compares unequal to 0, so it counts as a
    // refusal rather than slipping through as success.
    if (code != 0) return {VerifyBody::Refused, code.value_or(0), {}, drive_reason_of(json)};
    VerifyVerdict verdict{VerifyBody::Accepted};
    // The body carries the key the BDCLND cookie carries, in the same form;
    // it is kept as sent (decoding it would give characters a key cannot hold).
    if (auto key = json.find("randsk"); key != json.end() && key->is_string()) verdict.randsk = key->get<std::string>();
    return verdict;
}

// The refusals a user can act on are told plainly (a wrong code, a share that
// is gone, a captcha the drive asks for); any other names the share.
std::string verify_refusal(const VerifyVerdict& verdict, const std::string& surl) {
    // Also the answer for a body that was not JSON, where there is no code to explain.
    auto generic = fmt::format("无法获取分享 sekey: surl={}", surl);
    if (verdict.body != VerifyBody::Refused) return generic;
    // The switch works on the 64-bit code, and the narrowing cast is reached only for the four
    // listed constants, which fit. Casting first could let a huge code wrap round to one of them.
    switch (verdict.errno_code) {
        case kWrongShareCode:
        case kCaptchaAsked:
        case kShareGone:
        case kShareLinkGone:
            return with_drive_reason(share_verify_message(static_cast<std::int32_t>(verdict.errno_code)), verdict.reason);
        default: return with_drive_reason(std::move(generic), verdict.reason);
    }
}

// Whether another page of a share listing may follow one of `entries` entries
// when `asked` were asked for. The drive serves at most kShareMostPerPage a
// page whatever `num` asks, and not always with has_more; so after a page
// shorter than asked, when more was asked than it serves, only an empty page
// (or its has_more) ends the listing. That costs one request more per listing
// asked for more than it serves, the empty page at its end.
constexpr std::size_t kShareMostPerPage = 100;

// A sub-folder page asks for 100: 100 entries may continue, 60 without `has_more` end the listing.
// A top-level page asks for 1000: 100 entries without `has_more` may continue, 0 end it, and 100
// with `has_more` false end it too. A full page counts as continuing even when `has_more` is
// false.
bool share_page_may_continue(std::size_t entries, std::size_t asked, std::optional<bool> has_more) {
    if (entries >= asked) return true;
    if (has_more) return *has_more;
    return asked > kShareMostPerPage && entries > 0;
}

}  // namespace

// Trades an extraction code for the share key. The page is opened, the code posted, and the key
// taken from the BDCLND cookie or else from the body. An empty string is a success meaning that
// the share needs no key, so callers must not treat it as a failure. Neither request is marked as
// a write, so both follow the read token.
DriveResult<std::string> FileApiClient::verify_share(const Account& account, const std::string& surl,
                                                     const std::string& pwd) const {
    // The query takes the id without its leading "1", while the page address built below keeps it.
    auto url = fmt::format("{}/share/verify?t={}&surl={}&channel=chunlei&web=1&app_id=250528&bdstoken={}&clienttype=0",
                           base_, now_millis(), percent_encode(shorturl_of(surl)), percent_encode(account.bdstoken));
    // Built once and copied into both requests, so the visit and the verification present the same
    // cookies.
    auto cookie = cookie_header(account);
    auto page = share_page(base_, surl);
    log_debug("验证百度分享提取码: surl={}", surl);
    // The share page comes first, as a browser would open it; only reaching it matters.
    auto visit = send({HttpMethod::Get, page, {{"Cookie", cookie}}, std::nullopt, std::nullopt});
    // A transport failure ends the verification here. The page's HTTP status is not examined, so
    // an error page does not stop it.
    if (!visit) return std::unexpected(std::move(visit.error()));
    auto response = send({HttpMethod::Post, url,
                          {{"Cookie", cookie}, {"Referer", page}, {"Content-Type", std::string(kFormType)}},
                          "pwd=" + percent_encode(pwd), std::nullopt});
    if (!response) return std::unexpected(std::move(response.error()));
    std::vector<std::string> names;
    for (const auto& c : response->cookies) names.push_back(c.name);
    log_debug("verify 响应: status={}, body={}", net::status_text(response->status), response->body);
    log_debug("verify cookies: {}", list_notation(names));

    auto verdict = judge_verify_body(response->body);
    // A refusal skips all the sources of a key, even when the reply also sets a cookie. A body
    // that is not JSON may still succeed, but only through the cookie.
    if (verdict.body != VerifyBody::Refused) {
        for (const auto& c : response->cookies) {
            if (c.name != "BDCLND") continue;
            // An empty value, or one sent to expire the cookie, is no key.
            if (!c.value.empty() && !c.expires_now) {
                logging::info(kLogTarget, "从 BDCLND cookie 获取 sekey 成功");
                return c.value;
            }
            // Only the first BDCLND cookie is considered. If it is unusable the search stops, and
            // the body's key is the next choice.
            break;
        }
        if (verdict.body == VerifyBody::Accepted && !verdict.randsk.empty()) {
            logging::info(kLogTarget, "从响应 randsk 获取 sekey 成功");
            return verdict.randsk;
        }
        // Accepted with no key in either place. The empty result can be passed straight on to
        // listing and transfer, whose key check lets an empty key through.
        if (verdict.body == VerifyBody::Accepted) {
            logging::info(kLogTarget, "公开分享或已授权，无需 sekey");
            return std::string();
        }
    }
    // Expired cookies are the account's failure, not the link's.
    if (verdict.body == VerifyBody::Refused && verdict.errno_code == -6) {
        return std::unexpected(DriveError::session_expired());
    }
    // Reached by the remaining refusals and by a body that is not JSON and brought no usable
    // cookie. The log keeps the body, while the user gets the worded refusal.
    logging::error(kLogTarget, "无法获取 sekey(BDCLND): surl={}, body={}", surl, response->body);
    return std::unexpected(DriveError::operation(verify_refusal(verdict, surl)));
}

// Lists one page of a share, either its top level or a folder inside it. The two use different
// parameters but share the sending, checking and paging code after them. A drive errno is returned
// in the record; HTTP failures, unreadable bodies and a missing share identity are errors.
DriveResult<BaiduShareListResponse> FileApiClient::list_share_files(const Account& account,
                                                                    const ShareListQuery& query) const {
    const auto& [surl, sekey, folder, page] = query;
    // Must stay ahead of both the URL and the cookie below, as the key goes into them without
    // encoding.
    if (!is_plain_share_key(sekey)) return std::unexpected(DriveError::operation(std::string(kBadShareKey)));
    auto shorturl = shorturl_of(surl);
    std::string url;
    // A sub-folder is addressed by the sharer, the share id and the key, so the caller needs the
    // identity from an earlier top-level page. The top level is addressed by the short id, with
    // the key travelling only in the cookie. The `num` of each URL, 100 and 1000, is repeated in
    // the `page_full` computation below, and the two must change together.
    if (folder) {
        url = fmt::format(
            "{}/share/list?is_from_web=true&sekey={}&uk={}&shareid={}&order=name&desc=0&showempty=0&view_mode=1&web=1"
            "&page={}&num=100&dir={}&t={}&channel=chunlei&app_id=250528&bdstoken={}&clienttype=0",
            base_, sekey, folder->sharer_uk, folder->share_id, page, percent_encode(folder->dir),
            share_list_time(now_millis()),
            percent_encode(account.bdstoken));
    } else {
        url = fmt::format(
            "{}/share/list?web=5&app_id=250528&desc=1&showempty=0&page={}&num=1000&order=time&shorturl={}&root=1"
            "&view_mode=1&channel=chunlei&bdstoken={}&clienttype=0",
            base_, page, percent_encode(shorturl), percent_encode(account.bdstoken));
    }
    log_debug("获取百度分享文件列表: surl={}, shorturl={}", surl, shorturl);
    auto response = send({HttpMethod::Get, url,
                          {{"Cookie", cookie_header(account, sekey)}, {"Referer", share_page(base_, surl)}},
                          std::nullopt, std::nullopt});
    if (!response) return std::unexpected(std::move(response.error()));
    const auto& body = response->body;
    // Checked before parsing, so that an HTTP failure is reported by its status and not as
    // malformed JSON.
    if (response->status != 200 || body.empty()) {
        return std::unexpected(DriveError::operation(
            fmt::format("获取分享文件列表HTTP错误: status={}", net::status_text(response->status))));
    }
    auto record = common::parse_drive_answer<BaiduShareListResponse>(body);
    if (!record) {
        return std::unexpected(
            DriveError::parse(fmt::format("解析分享文件列表失败: {} | body: {}", record.error(), body_excerpt(body))));
    }
    record->page_full = share_page_may_continue(record->list.size(), folder ? 100u : 1000u, record->has_more);
    // Callers take the share's identity from the first top-level page.
    if (!folder && page == 1 && record->errno_code == 0 && (record->share_id == 0 || record->uk == 0)) {
        // A failure here fails the whole call although entries were received, because a listing
        // without the identity could not be followed by a sub-folder listing or a transfer.
        if (auto filled = identity_from_share_page(account, sekey, surl, *record); !filled) {
            return std::unexpected(std::move(filled.error()));
        }
    }
    if (record->errno_code != 0) {
        logging::error(kLogTarget, "获取分享文件列表失败: surl={}, errno={}, url={}, body={}", surl, record->errno_code,
                       redact_url(url), body);
    } else {
        logging::info(kLogTarget, "获取分享文件列表成功: surl={}, title={}, 文件数={}", surl, record->title,
                      record->list.size());
    }
    return std::move(*record);
}

// Fills only the fields that are 0, so a value from the listing is never replaced: with share_id 5
// and uk 0, the 5 stays and only uk is read from the page. It costs one extra request.
DriveResult<void> FileApiClient::identity_from_share_page(const Account& account, const std::string& sekey,
                                                          const std::string& surl,
                                                          BaiduShareListResponse& listing) const {
    log_debug("分享列表未给出 {}，从分享页面读取: surl={}", missing_share_identity(listing.share_id, listing.uk), surl);
    auto page = send({HttpMethod::Get, share_page(base_, surl), {{"Cookie", cookie_header(account, sekey)}},
                      std::nullopt, std::nullopt});
    if (!page) return std::unexpected(std::move(page.error()));
    // The page's status is not looked at; a page without the numbers gives empty optionals, which
    // become 0 and so count as missing below.
    auto identity = share_identity_from_page(page->body);
    if (listing.share_id == 0) listing.share_id = identity.share_id.value_or(0);
    if (listing.uk == 0) listing.uk = identity.uk.value_or(0);
    if (listing.share_id != 0 && listing.uk != 0) return {};
    // Worked out again after filling, so the message names only what is still missing and not what
    // the page supplied.
    auto missing = missing_share_identity(listing.share_id, listing.uk);
    logging::error(kLogTarget, "无法确定分享的 {}: surl={}", missing, surl);
    return std::unexpected(DriveError::operation(fmt::format("无法确定分享的 {}: 分享列表与分享页面均未给出", missing)));
}

// Asks the drive to save chosen entries of a share into `save_path`. The key and the identity are
// checked first, so a request that cannot work is never sent. A refusal by the drive is logged and
// returned as a record, with its errno for the caller to act on.
DriveResult<BaiduShareTransferResponse> FileApiClient::transfer_share_files(const Account& account,
                                                                            const ShareTransfer& transfer) const {
    const auto& [surl, sekey, shareid, from, fs_ids, save_path] = transfer;
    if (!is_plain_share_key(sekey)) return std::unexpected(DriveError::operation(std::string(kBadShareKey)));
    // Without the share's id and owner the drive cannot tell which share is meant.
    if (shareid == 0 || from == 0) {
        return std::unexpected(
            DriveError::operation(fmt::format("无法转存: 分享的 {} 未知", missing_share_identity(shareid, from))));
    }
    // The overwrite mode and `async=1` are fixed here and cannot be chosen by the caller. The key
    // is inserted as it is, relying on the check above.
    auto url = fmt::format(
        "{}/share/transfer?shareid={}&from={}&sekey={}&ondup=overwrite&async=1&channel=chunlei&web=1&app_id=250528"
        "&bdstoken={}&clienttype=0",
        base_, shareid, from, sekey, percent_encode(account.bdstoken));
    log_debug("百度分享转存: shareid={}, from={}, save_path={}, surl={}", shareid, from, save_path, surl);
    log_debug("百度分享转存 URL: {}", redact_url(url));
    log_debug("百度分享转存 fsid_list: {}", list_notation(fs_ids));
    auto body = fmt::format("fsidlist={}&path={}", percent_encode(compact_ids(fs_ids)), percent_encode(save_path));
    // Marked as a write: a transfer under way follows the write token, while the listings around
    // it stop with the read token.
    auto response = send(as_write({HttpMethod::Post, url,
                                   {{"Cookie", cookie_header(account, sekey)},
                                    {"Content-Type", std::string(kFormType)},
                                    {"Referer", share_page(base_, surl)}},
                                   std::move(body), std::nullopt}));
    if (!response) return std::unexpected(std::move(response.error()));
    const auto& text = response->body;
    // As in the share listing, a bad status or an empty body is reported before any parsing is
    // tried.
    if (response->status != 200 || text.empty()) {
        return std::unexpected(
            DriveError::operation(fmt::format("转存HTTP错误: status={}", net::status_text(response->status))));
    }
    auto record = common::parse_drive_answer<BaiduShareTransferResponse>(text);
    if (!record) {
        return std::unexpected(
            DriveError::parse(fmt::format("解析转存响应失败: {} | body: {}", record.error(), body_excerpt(text))));
    }
    // Success has two forms. A `task_id` of 1 or more names a task that may still be running; with
    // errno 0 and no such id, the transfer is taken as already done. Callers have to tell the two
    // apart in the same way before they wait on a task.
    if (record->errno_code != 0) {
        logging::error(kLogTarget, "百度分享转存失败: shareid={}, errno={}", shareid, record->errno_code);
    } else if (record->task_id >= 1) {
        logging::info(kLogTarget, "百度分享转存成功: shareid={}, task_id={}", shareid, record->task_id);
    } else {
        logging::info(kLogTarget, "百度分享转存成功(同步): shareid={}", shareid);
    }
    return std::move(*record);
}

// Creates one link for all the given files together. The record is returned even when its errno is
// not 0, so `link` is to be read only after checking that.
DriveResult<BaiduShareCreateResponse> FileApiClient::create_share_link(const Account& account,
                                                                       const ShareCreate& share) const {
    const auto& [fsid_list, period, pwd] = share;
    auto url = fmt::format("{}/share/pset?channel=chunlei&bdstoken={}&clienttype=0&app_id=250528&web=1", base_,
                           percent_encode(account.bdstoken));
    // The `channel_list` value is an already encoded "[]" and must not be encoded again. The code
    // and the id list are encoded separately, so that their characters cannot break the form's
    // fields.
    auto body = fmt::format(
        "is_knowledge=0&public=0&period={}&pwd={}&eflag_disable=true&linkOrQrcode=link&channel_list=%5B%5D&schannel=4"
        "&fid_list={}",
        period, percent_encode(pwd), percent_encode(compact_ids(fsid_list)));
    log_debug("创建分享链接: fsid_list={}, period={}", list_notation(fsid_list), period);
    auto response = send(as_write({HttpMethod::Post, url,
                                   {{"Cookie", cookie_header(account)},
                                    {"Content-Type", std::string(kFormType)},
                                    {"Referer", base_ + "/disk/home"}},
                                   std::move(body), std::nullopt}));
    if (!response) return std::unexpected(std::move(response.error()));
    const auto& text = response->body;
    // The HTTP status is not tested in this call. An empty body gets its own message, and another
    // unusable reply shows up as a parse error.
    if (text.empty()) return std::unexpected(DriveError::operation("创建分享链接响应为空"));
    auto record = common::parse_drive_answer<BaiduShareCreateResponse>(text);
    if (!record) {
        return std::unexpected(DriveError::parse(
            fmt::format("解析创建分享链接响应失败: {} | body: {}", record.error(), body_excerpt(text))));
    }
    if (record->errno_code != 0) {
        logging::error(kLogTarget, "创建分享链接失败: errno={}", record->errno_code);
    } else {
        logging::info(kLogTarget, "创建分享链接成功: link={}, shareid={}", record->link, record->shareid);
    }
    return std::move(*record);
}

// Withdraws several shares in one request, with one errno for the whole answer. The ids are share
// ids, not the file ids that `create_share_link` takes.
DriveResult<ShareCancelResponse> FileApiClient::cancel_shares(const Account& account,
                                                              const std::vector<std::int64_t>& shareid_list) const {
    auto url = fmt::format("{}/share/cancel?channel=chunlei&bdstoken={}&clienttype=0&app_id=250528&web=1", base_,
                           percent_encode(account.bdstoken));
    log_debug("取消分享: {}", list_notation(shareid_list));
    auto response = send(as_write({HttpMethod::Post, url,
                                   {{"Cookie", cookie_header(account)}, {"Content-Type", std::string(kFormType)}},
                                   "shareid_list=" + percent_encode(compact_ids(shareid_list)), std::nullopt}));
    if (!response) return std::unexpected(std::move(response.error()));
    const auto& text = response->body;
    auto record = common::parse_drive_answer<ShareCancelResponse>(text);
    if (!record) {
        return std::unexpected(
            DriveError::parse(fmt::format("解析取消分享响应失败: {} | body: {}", record.error(), body_excerpt(text))));
    }
    if (record->errno_code != 0) {
        logging::error(kLogTarget, "取消分享失败: errno={} ({}), body={}", record->errno_code,
                       errno_message(record->errno_code), body_excerpt(text));
    } else {
        // The count is the number of shares asked for; it is not read from the reply.
        logging::info(kLogTarget, "取消分享成功: {} 个", shareid_list.size());
    }
    return std::move(*record);
}

// Fetches one page of the account's own shares, newest first. No `page_full` is worked out here:
// the record's `nextpage` and `count` are handed on, and going to another page is up to the
// caller. As a read, it follows the read token.
DriveResult<ShareRecordResponse> FileApiClient::list_share_records(const Account& account, std::int32_t num,
                                                                   std::int32_t page) const {
    auto url = fmt::format(
        "{}/share/record?channel=chunlei&clienttype=0&app_id=250528&web=1&num={}&page={}&order=ctime&desc=1&is_batch=1",
        base_, num, page);
    log_debug("获取分享记录: page={}, num={}", page, num);
    auto response = send({HttpMethod::Get, url, {{"Cookie", cookie_header(account)}}, std::nullopt, std::nullopt});
    if (!response) return std::unexpected(std::move(response.error()));
    const auto& text = response->body;
    auto record = common::parse_drive_answer<ShareRecordResponse>(text);
    if (!record) {
        return std::unexpected(
            DriveError::parse(fmt::format("解析分享记录响应失败: {} | body: {}", record.error(), body_excerpt(text))));
    }
    // A refusal is logged and still returned, so an empty list means "no shares" only when the
    // errno is 0.
    if (record->errno_code != 0) {
        logging::error(kLogTarget, "获取分享记录失败: url={}, errno={} ({}), body={}", url, record->errno_code,
                       errno_message(record->errno_code), body_excerpt(text));
    } else {
        logging::info(kLogTarget, "获取分享记录成功: page={}, {} 条, 总数={}, nextpage={}", page, record->list.size(),
                      record->count, record->nextpage);
    }
    return std::move(*record);
}

}  // namespace vextral::file_api
