/*
 * Sends or sets aside a crash log; both ways end by clearing the retained crash-detected event,
 * and only the sending way touches the log on disk.
 */
#include "commands/crash/crash_commands.h"

#include "commands/auth/auth_commands.h"
#include "maker/crash_reporter.h"
#include "platform/crash_report.h"

namespace vextral::commands::crash {

services::CommandResult submit_crash_report(const common::CommandArgs& args, services::CommandContext& context) {
    auto crash_log = args.text("crashLog");
    auto sent = maker::upload_crash_report(auth::auth_state(context).config(), crash_log, VEXTRAL_VERSION);
    // Leaves before either clearing step, so after a failed upload the log and the offer remain
    // for another try.
    if (!sent) return services::command_error(sent.error());
    maker::clear_crash_log(platform::crash_log_path(), crash_log);
    context.services.events->clear_retained(kCrashDetectedEvent);
    return nullptr;
}

services::CommandResult dismiss_crash_report(const common::CommandArgs&, services::CommandContext& context) {
    context.services.events->clear_retained(kCrashDetectedEvent);
    return nullptr;
}

}  // namespace vextral::commands::crash
