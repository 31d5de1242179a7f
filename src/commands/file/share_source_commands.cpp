/*
 * Gets the key of a share link and lists shared files. A share's key comes either through the sync
 * database's cache or straight from the drive, and both ways use verify for the request itself.
 * The page then passes a key back as sekey to list the share. Listing a friend's files needs no
 * key and goes by user, message and file ids.
 */
#include "commands/file/share_source_commands.h"

#include <fmt/format.h>

#include "baidu_sync/share_key_cache.h"
#include "baidu_sync/sync_db.h"
#include "commands/account_args.h"
#include "commands/drive_answer.h"
#include "file_api/file_api_client.h"

namespace vextral::commands::file {
namespace {

// Shared by both key commands, so a failure reads the same with or without the cache.
constexpr std::string_view kShareKeyFailure = "获取分享 sekey 失败";

const file_api::FileApiClient& client_of(services::CommandContext& context) { return *context.services.file_api_client; }

// Owns its texts, so it can be handed to verify later, from inside the callback.
struct ShareArgs {
    file_api::Account account;
    std::string surl, pwd;
};

ShareArgs share_args(const common::CommandArgs& args) {
    auto account = account_of(args, {.with_bdstoken = true});
    auto surl = args.text("surl");
    // Braces evaluate from left to right, so pwd is read last, after the account and surl.
    return {std::move(account), std::move(surl), args.text("pwd")};
}

// Reduces the drive's error to its message, which gives the direct command and the cache callback
// one result type.
std::expected<std::string, std::string> verify(services::CommandContext& context, const ShareArgs& share) {
    auto key = client_of(context).verify_share(share.account, share.surl, share.pwd);
    if (!key) return std::unexpected(std::move(key.error().message));
    return std::move(*key);
}

}  // namespace

services::CommandResult get_baidu_share_sekey_cached(const common::CommandArgs& args, services::CommandContext& context) {
    auto share = share_args(args);
    auto account_uk = args.i64("accountUk");
    auto& store = *context.services.sync_db;
    // The cache is keyed by the account; a uk that is not the cookies' own
    // would hand one account's key to another, or store a key under it.
    auto stored_uk = store.account_uk_by_bduss(share.account.bduss);
    // A bduss the store does not know and one that belongs to another uk get the same refusal,
    // before any key is looked up or requested.
    if (!stored_uk || *stored_uk != account_uk) return services::command_error("账户与 Cookie 不匹配");
    // The request is passed as a callback and not made first, so obtain_share_key decides whether
    // the drive is asked. The references it captures last for the whole call.
    auto key = baidu_sync::obtain_share_key(
        store, account_uk, share.surl, share.pwd, [&] { return verify(context, share); }, baidu_sync::kFormCaller);
    if (!key) return services::command_error(fmt::format("{}: {}", kShareKeyFailure, key.error()));
    return *key;
}

services::CommandResult list_baidu_share_sekey(const common::CommandArgs& args, services::CommandContext& context) {
    // Asks the drive on every call and leaves the sync database alone, so no accountUk is needed
    // or checked.
    auto key = verify(context, share_args(args));
    if (!key) return services::command_error(fmt::format("{}: {}", kShareKeyFailure, key.error()));
    return *key;
}

services::CommandResult list_baidu_share_files(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args, {.with_bdstoken = true});
    file_api::ShareListQuery query;
    // The key is taken as the page sends it; none is obtained here when it does not fit the share.
    query.sekey = args.text("sekey");
    query.surl = args.text("surl");
    // Without dir the folder stays unset, and a shareid or uk that was sent is ignored. With dir
    // "/a" and uk 7 but no shareid, the folder becomes {"/a", 0, 7}.
    auto dir = args.optional_text("dir");
    auto shareid = args.optional_i64("shareid");
    auto uk = args.optional_i64("uk");
    // The page names a share's folder by its path and, once it has listed the
    // root, by the share's id and sharer; an id it leaves out is sent as 0.
    if (dir) query.folder = file_api::ShareFolder{*dir, shareid.value_or(0), uk.value_or(0)};
    return drive_answer(client_of(context).list_share_files(account, query), "获取分享文件列表失败");
}

// Both user ids are read as 64-bit numbers, while the message and file ids stay texts.
services::CommandResult list_baidu_friend_files_cmd(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    auto from_uk = args.i64("fromUk");
    auto to_uk = args.i64("toUk");
    auto msg_id = args.text("msgId");
    auto fs_id = args.text("fsId");
    // page and num are required here, unlike in list_files, where each may be left out.
    auto page = args.i32("page");
    auto num = args.i32("num");
    return drive_answer(client_of(context).list_friend_share_files(account, {.from_uk = from_uk,
                                                                              .to_uk = to_uk,
                                                                              .msg_id = msg_id,
                                                                              .fs_id = fs_id,
                                                                              .page = page,
                                                                              .num = num}),
                        "获取好友文件列表失败");
}

}  // namespace vextral::commands::file
