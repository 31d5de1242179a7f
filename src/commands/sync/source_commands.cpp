// The friend and group sources the task form picks folders from: one drive
// request per call through the managed client (percent-encoded, with
// time-outs, no cookie engine), the drive's record as the answer whatever
// its errno.
#include "commands/account_args.h"
#include "commands/drive_answer.h"
#include "commands/sync/sync_command_parts.h"
#include "commands/sync/sync_commands.h"
#include "file_api/file_api_client.h"
#include "platform/logging.h"

namespace vextral::commands::sync {
namespace {

// The client belongs to the services; this only borrows it for the length of a command. The
// pointer must be set before any of the commands below run, as it is dereferenced directly.
const file_api::FileApiClient& client_of(services::CommandContext& context) { return *context.services.file_api_client; }

}  // namespace

services::CommandResult list_baidu_friends(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    auto start = args.i32("start");
    auto limit = args.i32("limit");
    // The entry line comes after the arguments are read, here and in the commands below, so a call
    // whose arguments are refused with an exception leaves no entry line.
    logging::info(kTarget, "Webui命令: list_baidu_friends");
    return drive_answer(client_of(context).list_friends(account, start, limit));
}

services::CommandResult list_baidu_friend_sessions(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    // The friend's number is read as a 64-bit integer, not through the 32-bit reader that serves
    // `start` and `limit`.
    auto to_uk = args.i64("toUk");
    logging::info(kTarget, "Webui命令: list_baidu_friend_sessions, to_uk={}", to_uk);
    return drive_answer(client_of(context).list_friend_sessions(account, to_uk));
}

services::CommandResult list_baidu_groups(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    auto start = args.i32("start");
    auto limit = args.i32("limit");
    logging::info(kTarget, "Webui命令: list_baidu_groups");
    return drive_answer(client_of(context).list_groups(account, start, limit));
}

services::CommandResult list_baidu_group_libraries(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    // The group id is handled as text throughout, so it reaches the client just as the caller
    // wrote it, with no number parsing on the way.
    auto gid = args.text("gid");
    auto limit = args.i32("limit");
    logging::info(kTarget, "Webui命令: list_baidu_group_libraries, gid={}", gid);
    return drive_answer(client_of(context).list_group_libraries(account, gid, limit));
}

services::CommandResult list_baidu_group_files_cmd(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    // The ids come in two kinds: `fromUk` is a 64-bit integer, while `msgId`, `gid` and `fsId` are
    // text and must not be swapped, which the compiler would not notice. Naming each field in the
    // request below guards against that. The page size arrives as `num` but travels as `limit`.
    auto from_uk = args.i64("fromUk");
    auto msg_id = args.text("msgId");
    auto gid = args.text("gid");
    auto fs_id = args.text("fsId");
    auto page = args.i32("page");
    auto num = args.i32("num");
    logging::info(kTarget, "Webui命令: list_baidu_group_files_cmd, gid={}, msg_id={}, fs_id={}", gid, msg_id, fs_id);
    return drive_answer(client_of(context).list_group_share_files(
        account, {.from_uk = from_uk, .msg_id = msg_id, .gid = gid, .fs_id = fs_id, .page = page, .limit = num}));
}

}  // namespace vextral::commands::sync
