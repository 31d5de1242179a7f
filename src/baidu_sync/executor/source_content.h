#pragma once
// What the run's sources hold, by content: the md5 of every file the walk
// listed, also of those the age filter or an exclusion leaves out. Mirror
// deletion never deletes a copy of any of it, wherever the copy lies, so a
// file the sharer moved keeps its old copy until its new one is saved.
// Kept as 64-bit hashes of the md5 as compared (without case): a collision
// keeps a file, it never deletes one.

#include <cstdint>
#include <string_view>
#include <vector>

namespace vextral::baidu_sync::executor {

class SourceContent {
public:
    void add(std::string_view md5);
    // Once every file is added; holds() answers only after it.
    void seal();
    bool holds(std::string_view md5) const;

private:
    std::vector<std::uint64_t> hashes_;
};

}  // namespace vextral::baidu_sync::executor
