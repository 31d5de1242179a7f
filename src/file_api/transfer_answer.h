#pragma once
// What a share transfer's answer says beyond its errno, read the ways the
// drive says it: the file-count limit by its text or by its counts, and the
// entries it refused because the save folder holds entries of their names,
// as a list of duplicates (errno 4) or as items marked -30 (errno 12).

#include <cstdint>
#include <string>
#include <vector>

#include "file_api/share_records.h"

namespace vextral::file_api {

// The drive's own reason for the answer: its show_msg; where it says the
// file-count limit by its counts alone (target_file_nums above the limit it
// names), the table's text for that limit with the counts; else empty.
std::string transfer_reason(const BaiduShareTransferResponse& answer);

// The names of the entries refused because the save folder holds an entry of
// the same name, in the answer's order; empty for any other answer.
std::vector<std::string> conflicting_names(const BaiduShareTransferResponse& answer);

// What the answer says of one entry that was sent, found by its name: refused
// for a same-named entry in the save folder, saved (an item of a per-item
// answer with errno 0), or nothing.
enum class EntryOutcome { Conflict, Saved, Unsaid };
std::vector<EntryOutcome> entry_outcomes(const BaiduShareTransferResponse& answer, const std::vector<std::string>& names);

// A refused transfer as the user reads it: the drive's reason, the names it
// refused for conflicts, or the errno's text.
std::string transfer_refusal(const BaiduShareTransferResponse& answer);

}  // namespace vextral::file_api
