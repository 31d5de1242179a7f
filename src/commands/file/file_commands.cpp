#include "commands/file/file_commands.h"

#include <fmt/format.h>

#include "file_api/file_api_client.h"
#include "file_api/record_writer.h"

namespace vextral::commands::file {
namespace {

using file_api::DriveResult;

const file_api::FileApiClient& client_of(app::CommandContext& context) { return *context.services.file_api_client; }

// The drive's record as the result, or the command's error text around the
// operation's own; a non-zero errno inside the record is no error here.
template <typename T>
app::CommandResult answer(DriveResult<T> result, std::string_view failure) {
    if (!result) return app::command_error(fmt::format("{}: {}", failure, result.error().message));
    return file_api::to_json_value(*result);
}

// A list argument read by the drive records' strict rules.
template <typename T>
std::vector<T> list_argument(const app::CommandArgs& args, const std::string& key) {
    auto list = file_api::read_from_json<std::vector<T>>(args.raw(key));
    if (!list) throw app::ArgumentError(key, list.error());
    return std::move(*list);
}

struct Cookies {
    std::string bduss;
    std::string stoken;
};

Cookies cookies_of(const app::CommandArgs& args) { return {args.text("bduss"), args.text("stoken")}; }

}  // namespace

app::CommandResult get_bdstoken(const app::CommandArgs& args, app::CommandContext& context) {
    auto [bduss, stoken] = cookies_of(args);
    return answer(client_of(context).get_bdstoken(bduss, stoken), "获取 bdstoken 失败");
}

app::CommandResult list_files(const app::CommandArgs& args, app::CommandContext& context) {
    auto [bduss, stoken] = cookies_of(args);
    auto dir = args.text("dir");
    auto page = args.optional_i32("page");
    auto num = args.optional_i32("num");
    return answer(client_of(context).list_files(bduss, stoken, dir, page, num), "获取文件列表失败");
}

app::CommandResult create_folder(const app::CommandArgs& args, app::CommandContext& context) {
    auto [bduss, stoken] = cookies_of(args);
    auto bdstoken = args.text("bdstoken");
    auto path = args.text("path");
    return answer(client_of(context).create_folder(bduss, stoken, bdstoken, path), "创建文件夹失败");
}

app::CommandResult rename_file(const app::CommandArgs& args, app::CommandContext& context) {
    auto [bduss, stoken] = cookies_of(args);
    auto bdstoken = args.text("bdstoken");
    auto path = args.text("path");
    auto newname = args.text("newname");
    return answer(client_of(context).rename_file(bduss, stoken, bdstoken, path, newname), "重命名文件失败");
}

app::CommandResult copy_files(const app::CommandArgs& args, app::CommandContext& context) {
    auto [bduss, stoken] = cookies_of(args);
    auto bdstoken = args.text("bdstoken");
    auto items = list_argument<file_api::MoveFileItem>(args, "fileList");
    return answer(client_of(context).copy_files(bduss, stoken, bdstoken, std::move(items)), "复制文件失败");
}

app::CommandResult move_files(const app::CommandArgs& args, app::CommandContext& context) {
    auto [bduss, stoken] = cookies_of(args);
    auto bdstoken = args.text("bdstoken");
    auto items = list_argument<file_api::MoveFileItem>(args, "fileList");
    return answer(client_of(context).move_files(bduss, stoken, bdstoken, std::move(items)), "移动文件失败");
}

app::CommandResult delete_files(const app::CommandArgs& args, app::CommandContext& context) {
    auto [bduss, stoken] = cookies_of(args);
    auto bdstoken = args.text("bdstoken");
    auto paths = list_argument<std::string>(args, "fileList");
    return answer(client_of(context).delete_files(bduss, stoken, bdstoken, paths), "删除文件失败");
}

app::CommandResult query_task_status(const app::CommandArgs& args, app::CommandContext& context) {
    auto [bduss, stoken] = cookies_of(args);
    auto taskid = args.i64("taskid");
    return answer(client_of(context).query_task_status(bduss, stoken, taskid), "查询任务状态失败");
}

}  // namespace vextral::commands::file
