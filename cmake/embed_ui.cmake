# Writes a C++ source that embeds every file of the built interface (DIST) into
# the executable, with its path and content type. The bytes are pulled in by the
# assembler (.incbin), so neither CMake nor the compiler reads them as text; each
# file's digest is written into the source, so a changed file changes the
# source and no compiler cache can hand back an old object.
#
#   cmake -DDIST=<ui/dist> -DOUTPUT=<file.cpp> -P embed_ui.cmake

cmake_minimum_required(VERSION 3.25)

function(content_type_of file out)
  get_filename_component(ext "${file}" LAST_EXT)
  string(TOLOWER "${ext}" ext)
  set(types
    ".html=text/html\; charset=utf-8" ".js=text/javascript\; charset=utf-8" ".mjs=text/javascript\; charset=utf-8"
    ".css=text/css\; charset=utf-8" ".json=application/json" ".svg=image/svg+xml" ".png=image/png"
    ".jpg=image/jpeg" ".jpeg=image/jpeg" ".gif=image/gif" ".webp=image/webp" ".ico=image/x-icon"
    ".woff2=font/woff2" ".woff=font/woff" ".ttf=font/ttf" ".txt=text/plain\; charset=utf-8")
  set(type "application/octet-stream")
  foreach(pair IN LISTS types)
    string(FIND "${pair}" "=" eq)
    string(SUBSTRING "${pair}" 0 ${eq} key)
    if(key STREQUAL ext)
      math(EXPR start "${eq} + 1")
      string(SUBSTRING "${pair}" ${start} -1 type)
      break()
    endif()
  endforeach()
  set(${out} "${type}" PARENT_SCOPE)
endfunction()

# A string literal for C++ or the assembler.
function(quoted text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)

set(blobs "")
set(symbols "")
set(rows "")
set(index 0)
foreach(rel IN LISTS files)
  set(full "${DIST}/${rel}")
  file(SIZE "${full}" size)
  file(SHA256 "${full}" digest)
  content_type_of("${rel}" type)
  quoted("${full}" asm_path)
  string(REPLACE "\\" "\\\\" asm_path "${asm_path}")
  string(REPLACE "\"" "\\\"" asm_path "${asm_path}")
  quoted("/${rel}" url)
  quoted("${type}" type_literal)
  set(sym "vextral_ui_asset_${index}")
  string(APPEND blobs "// /${rel} sha256 ${digest}\n"
    "asm(\".section .rodata\\n.balign 16\\n${sym}:\\n.incbin ${asm_path}\\n.byte 0\\n.previous\\n\");\n")
  string(APPEND symbols "extern \"C\" const char ${sym}[];\n")
  string(APPEND rows "    {${url}, ${type_literal}, {${sym}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(source "// Generated from the built interface; do not edit.
#include \"platform/ui_assets.h\"

#include <algorithm>
#include <array>
#include <string_view>

${blobs}
${symbols}
namespace vextral::platform {
namespace {

// Sorted by path, for the binary search below.
const std::array<UiAsset, ${index}> assets{{
${rows}}};

}  // namespace

const UiAsset* find_ui_asset(std::string_view path) {
    if (path == \"/\") path = \"/index.html\";
    const auto* it = std::lower_bound(assets.begin(), assets.end(), path,
                                      [](const UiAsset& a, std::string_view p) { return a.path < p; });
    return it != assets.end() && it->path == path ? &*it : nullptr;
}

bool ui_embedded() { return true; }

}  // namespace vextral::platform
")

# Rewritten only when it changes, so an unchanged interface compiles nothing.
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
