#pragma once
// Which names, and which md5s, are the same on the drive.
//
// The drive keeps one entry per name in a folder without regard to the case
// of ASCII letters: "Season1" and "season1" are one entry there, so a file
// saved as the one replaces, or is refused by, the other, and a target path
// written either way is one folder. Every check that asks whether a folder
// holds a name, whether two entries or two paths are one, or whether a file
// is already there compares here. Letters beyond ASCII are compared as they
// stand: nothing shows the drive folding them, and a fold it does not make
// would take two of the user's files for one.
//
// An md5 is hex digits whose case means nothing; the drive is seen to write
// it either way, so md5s are always compared without case.

#include <string>
#include <string_view>

namespace vextral::drive_run {

// The name (or path) as the drive tells names apart: ASCII letters in lower case.
[[nodiscard]] std::string name_key(std::string_view name);
[[nodiscard]] bool same_name(std::string_view a, std::string_view b);

// Orders names as the drive tells them apart: a set of names ordered so
// holds "Season1" when asked for "season1".
struct NameOrder {
    using is_transparent = void;
    [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const;
};

// The md5 as compared: its hex digits in lower case.
[[nodiscard]] std::string md5_key(std::string_view md5);
[[nodiscard]] bool same_md5(std::string_view a, std::string_view b);

}  // namespace vextral::drive_run
