#include "commands/crash/crash_commands.h"

#include "commands/auth/auth_commands.h"
#include "common/crash_reporter.h"
#include "platform/crash_report.h"

namespace vextral::commands::crash {

app::CommandResult submit_crash_report(const common::CommandArgs& args, app::CommandContext& context) {
    auto crash_log = args.text("crashLog");
    auto sent = common::upload_crash_report(auth::auth_state(context).config(), crash_log, VEXTRAL_VERSION);
    if (!sent) return app::command_error(sent.error());
    common::clear_crash_log(platform::crash_log_path(), crash_log);
    context.services.events->clear_retained(kCrashDetectedEvent);
    return nullptr;
}

app::CommandResult dismiss_crash_report(const common::CommandArgs&, app::CommandContext& context) {
    context.services.events->clear_retained(kCrashDetectedEvent);
    return nullptr;
}

}  // namespace vextral::commands::crash
