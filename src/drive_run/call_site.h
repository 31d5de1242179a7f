#pragma once
// A call site of a run: the label its log lines and errors carry, the API word
// of its pacing key, how often it is retried, where the retry rule's lines go,
// and how its answers are judged. Each executor keeps its sites in one table,
// so that a site's rules are read in one place.
//
// The judgement starts from the drive's errno (and, for share-link transfers,
// the answer's own message where the drive reports more than the code says);
// a site may take some refusals as answers of its own. A final refusal is told
// with the drive's own words beside the errno's text, when it gave any.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vextral::drive_run {

// What the retry rule does with one answer.
struct ErrnoAction {
    enum class Kind { Success, Retry, Fail, SessionExpired };

    Kind kind = Kind::Success;
    std::string message;            // Retry and Fail
    std::chrono::seconds delay{0};  // Retry

    static ErrnoAction success() { return {Kind::Success, {}, {}}; }
    static ErrnoAction retry(std::string message, std::chrono::seconds delay) {
        return {Kind::Retry, std::move(message), delay};
    }
    static ErrnoAction fail(std::string message) { return {Kind::Fail, std::move(message), {}}; }
    static ErrnoAction session_expired() { return {Kind::SessionExpired, {}, {}}; }

    bool operator==(const ErrnoAction&) const = default;
};

ErrnoAction classify_errno(std::int32_t errno_code);
// For share-link transfers: errno 12 is told apart by the drive's message.
ErrnoAction classify_transfer_errno(std::int32_t errno_code, std::string_view message);

// The drive's errno for a drive without room for what was asked.
inline constexpr std::int32_t kDriveFullErrno = -10;

struct CallSite {
    std::string_view label;    // e.g. "列出子目录"
    std::string_view api_key;  // the rate table's word, e.g. "file_list"; empty: not paced (task polls)
    bool run_log = false;      // the retry rule's lines go to the run's log
    std::uint32_t max_retries = 3;
    bool missing_folder_is_answer = false;   // errno -9 is an answer: the folder does not exist
    bool existing_folder_is_success = false; // errno -12 on a creation: the folder is there
    bool transfer_judgement = false;         // errno 12 told apart by the answer's show_msg
    bool transfer_limit_is_answer = false;   // the file-count limit comes back for the caller to split
    bool conflicts_are_answer = false;       // entries refused for names the save folder holds come back
    bool refusal_is_answer = false;          // a final refusal comes back for the caller to word
};

// What the judge reads of one answer.
struct AnswerSigns {
    std::int32_t errno_code = 0;
    std::string reason;            // the drive's own words for it (a transfer's show_msg), when it gave any
    bool names_conflicts = false;  // a transfer refused entries for names the save folder holds
};

// The retry rule's verdict on `answer` at `site`.
ErrnoAction judge(const CallSite& site, const AnswerSigns& answer);

// The drive refused a transfer only for holding too many files.
bool is_transfer_limit(std::int32_t errno_code, std::string_view show_msg);

}  // namespace vextral::drive_run
