#pragma once
// Finds the uk of a stored drive account by its BDUSS cookie, so that a batch
// task, which receives only cookies, paces under the same key as every other
// piece of work on that account.

#include <filesystem>

#include "pacing/pacing_key.h"

namespace vextral::batch {

// Looks the cookie up in the accounts table of `db_file` on each call; no
// match, or a database that cannot be read, gives none.
pacing::UkByBduss stored_account_uk(std::filesystem::path db_file);

}  // namespace vextral::batch
