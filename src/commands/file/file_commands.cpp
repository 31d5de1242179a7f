/*
 * Turns page arguments into calls on the drive client. Each handler reads its account first, then
 * its other arguments, and only then calls the client, so a refused argument sends nothing. The
 * outcome goes through drive_answer with the handler's own failure prefix.
 */
#include "commands/file/file_commands.h"

#include "commands/account_args.h"
#include "commands/drive_answer.h"

namespace vextral::commands::file {

// Asks for the account without with_bdstoken, since the token is what this call fetches.
services::CommandResult get_bdstoken(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    return drive_answer(drive_client(context).get_bdstoken(account), "获取 bdstoken 失败");
}

services::CommandResult list_files(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    file_api::FolderPageQuery query{.dir = args.text("dir")};
    // A missing page or num leaves the default of FolderPageQuery in place.
    if (auto page = args.optional_i32("page")) query.page = *page;
    if (auto num = args.optional_i32("num")) query.num = *num;
    return drive_answer(drive_client(context).list_files(account, query), "获取文件列表失败");
}

services::CommandResult create_folder(const common::CommandArgs& args, services::CommandContext& context) {
    // The commands that change the drive ask for the bdstoken as well; the listing and status
    // queries do not.
    auto account = account_of(args, {.with_bdstoken = true});
    auto path = args.text("path");
    // The prefix is dropped when the answer to the write was lost, so the user is not told that a
    // folder failed which may exist.
    return drive_answer(drive_client(context).create_folder(account, path), "创建文件夹失败");
}

services::CommandResult rename_file(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args, {.with_bdstoken = true});
    auto path = args.text("path");
    auto newname = args.text("newname");
    return drive_answer(drive_client(context).rename_file(account, path, newname), "重命名文件失败");
}

services::CommandResult copy_files(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args, {.with_bdstoken = true});
    // A list that does not read as MoveFileItem records throws an ArgumentError naming fileList,
    // before any file is touched.
    auto items = list_argument<file_api::MoveFileItem>(args, "fileList");
    return drive_answer(drive_client(context).copy_files(account, std::move(items)), "复制文件失败");
}

// Takes the same records as copy_files; only the client operation and the prefix differ.
services::CommandResult move_files(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args, {.with_bdstoken = true});
    auto items = list_argument<file_api::MoveFileItem>(args, "fileList");
    return drive_answer(drive_client(context).move_files(account, std::move(items)), "移动文件失败");
}

services::CommandResult delete_files(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args, {.with_bdstoken = true});
    // Here fileList holds plain path strings, not the records that copying and moving take.
    auto paths = list_argument<std::string>(args, "fileList");
    return drive_answer(drive_client(context).delete_files(account, paths), "删除文件失败");
}

services::CommandResult query_task_status(const common::CommandArgs& args, services::CommandContext& context) {
    auto account = account_of(args);
    // Read as 64 bits, so a task id beyond the 32-bit range is kept whole.
    auto taskid = args.i64("taskid");
    return drive_answer(drive_client(context).query_task_status(account, taskid), "查询任务状态失败");
}

}  // namespace vextral::commands::file
