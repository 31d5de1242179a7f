/*
 * Holds the icon as SVG text and writes it anew on each call, replacing the file of an earlier
 * run.
 */
#include "platform/gtk/app_icon.h"

#include <fstream>

#include "platform/folders.h"

namespace vextral::platform::gtk {
namespace {
constexpr const char* kIconSvg = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect x="2" y="2" width="60" height="60" rx="14" fill="#1677ff"/>
  <path d="M17 18 L32 47 L47 18" fill="none" stroke="#ffffff" stroke-width="7" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)SVG";
}  // namespace

std::filesystem::path write_app_icon(const std::filesystem::path& dir) {
    if (!ensure_private_dir(dir)) return {};
    auto path = dir / "vextral.svg";
    std::ofstream out(path, std::ios::trunc);
    out << kIconSvg;
    // A failed open leaves the stream in a failed state that the output above does not clear, so
    // one test covers both.
    return out ? path : std::filesystem::path();
}

}  // namespace vextral::platform::gtk
