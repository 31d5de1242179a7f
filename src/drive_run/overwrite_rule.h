#pragma once
// Whether an item may go out with "overwrite" into a folder. The drive
// replaces whatever holds the item's name there, a folder with everything in
// it included, and says it succeeded. So before anything is sent with
// overwrite, the run reads the destination whole (read_destination: every
// page, on to an empty one, never stopping at a short page) and asks
// overwrite_into: a file never replaces a folder; it is kept out, and the run
// says so with kFileOntoFolder and its path. A folder meeting a folder is
// merged into it by the run, never sent whole. Names compare as the drive
// compares them (same_name.h).
//
// What it costs: one reading per destination folder, its pages and the
// empty page that ends them (two requests for a folder that fits one page);
// nothing more per item.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "drive_run/call_failure.h"
#include "drive_run/drive_conversation.h"
#include "drive_run/listing.h"
#include "file_api/file_records.h"

namespace vextral::drive_run {

inline constexpr std::string_view kFileOntoFolder = "目标目录已有同名文件夹，文件未覆盖";

// What a destination folder holds, by name: whether each is a folder. A
// folder that is not there holds nothing.
class Destination {
public:
    Destination() = default;
    explicit Destination(const std::vector<file_api::FileItem>& entries);

    void add(std::string_view name, bool is_folder);
    [[nodiscard]] bool holds(std::string_view name) const;
    [[nodiscard]] bool holds_folder(std::string_view name) const;
    // The name the folder holds `name` under ("Season1" for "season1"), or
    // nullptr: a merge goes into the folder as it is named.
    [[nodiscard]] const std::string* held_name(std::string_view name) const;
    // The names held, as the folder spells them: what a check after a lost
    // answer compares with (lost_answer.h).
    [[nodiscard]] FolderNames names() const;

private:
    struct Held {
        bool folder = false;
        std::string name;
    };
    std::unordered_map<std::string, Held> held_;  // by name_key
};

enum class Overwrite {
    Send,     // nothing of its name is there, or a file the item may replace
    Merge,    // a folder onto a folder of its name: merged, never sent whole
    KeepOut,  // a file onto a folder of its name: never sent
};

[[nodiscard]] Overwrite overwrite_into(const Destination& held, std::string_view name, bool is_folder);

// `dir` read with `site`, `page_size` entries a page: whole unless `end` says
// the reading may stop at a short page, as one may when nothing is sent with
// overwrite (it decides only what to skip). A folder that is not there fails
// as a listing does (is_missing_folder tells it).
[[nodiscard]] CallResult<Destination> read_destination(DriveConversation& drive, const CallSite& site,
                                                       const std::string& dir, std::int32_t page_size,
                                                       PageEnd end = PageEnd::EmptyPage);

// How far a destination is read for a run that sends with overwrite or not.
[[nodiscard]] constexpr PageEnd reading_for(bool sends_overwrite) {
    return sends_overwrite ? PageEnd::EmptyPage : PageEnd::ShortPage;
}

}  // namespace vextral::drive_run
