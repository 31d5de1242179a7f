#pragma once
// Writes the whole of `text` to a file descriptor, going on after short writes
// and interruptions. False when the descriptor refuses more.

#include <cerrno>
#include <string_view>

#include <unistd.h>

namespace vextral::platform {

inline bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        auto written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace vextral::platform
