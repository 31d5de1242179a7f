#pragma once
// Builds the session for this run and restores what the last run saved. The
// setup step calls it once, after the database has been opened and migrated.

#include <filesystem>
#include <memory>

#include "services/program_settings.h"
#include "services/auth_state.h"

namespace vextral::commands::auth {

std::shared_ptr<services::AuthAppState> setup_auth_state(const services::ProgramSettings& settings,
                                               const std::filesystem::path& data_dir);

}  // namespace vextral::commands::auth
