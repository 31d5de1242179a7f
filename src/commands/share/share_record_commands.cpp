// The account's share records, page by page, and cancelling shares by id.
#include "commands/account_args.h"
#include "commands/drive_answer.h"
#include "commands/share/share_commands.h"

namespace vextral::commands::share {

services::CommandResult get_share_record(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    // With neither argument present the request is for page 1 with 100 records; giving only `page`
    // as 3 asks for page 3, still with 100.
    auto num = args.optional_i32("num").value_or(100);
    auto page = args.optional_i32("page").value_or(1);
    return drive_answer(drive_client(context).list_share_records(account, num, page), "获取分享记录失败");
}

services::CommandResult cancel_share_links(const common::CommandArgs& args, services::CommandContext& context) {
    // Cancelling asks for the account with its bdstoken, which the listing above does without; the
    // ids are read as 64-bit numbers.
    auto account = account_of(args, {.with_bdstoken = true});
    auto ids = list_argument<std::int64_t>(args, "shareidList");
    return drive_answer(drive_client(context).cancel_shares(account, ids), "取消分享失败");
}

}  // namespace vextral::commands::share
