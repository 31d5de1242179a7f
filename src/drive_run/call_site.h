#pragma once
// A call site of a run: the label its log lines and errors carry, the API word
// of its pacing key, how often it is retried, where the retry rule's lines go,
// and how its answers are judged. Each executor keeps its sites in one table,
// so that a site's rules are read in one place.

#include <cstdint>
#include <string_view>

#include "pacing/errno_action.h"

namespace vextral::drive_run {

struct CallSite {
    std::string_view label;    // e.g. "列出子目录"
    std::string_view api_key;  // the rate table's word, e.g. "file_list"; empty: not paced (task polls)
    bool run_log = false;      // the retry rule's lines go to the run's log
    bool writes = false;       // changes the drive: never aborted in flight, never resent blindly
    std::uint32_t max_retries = 3;
    bool missing_folder_is_answer = false;   // errno -9 is an answer: the folder does not exist
    bool existing_folder_is_success = false; // errno -12 on a creation: the folder is there
    bool transfer_judgement = false;         // errno 12 told apart by the answer's show_msg
    bool transfer_limit_is_answer = false;   // the file-count limit comes back for the caller to split
    bool refusal_is_answer = false;          // a final refusal comes back for the caller to word
};

// The retry rule's verdict on an answer with `errno_code` at `site`.
pacing::ErrnoAction judge(const CallSite& site, std::int32_t errno_code, std::string_view show_msg);

// The drive refused a transfer only for holding too many files.
bool is_transfer_limit(std::int32_t errno_code, std::string_view show_msg);

}  // namespace vextral::drive_run
