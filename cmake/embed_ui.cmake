# Writes a C++ source that embeds every file of the built interface (DIST) into
# the executable, with its path and content type, and its gzip and brotli forms
# where COMPRESSED holds them (<path>.gz, <path>.br). The bytes are pulled in by
# the assembler (.incbin), so neither CMake nor the compiler reads them as text;
# each file's digest is written into the source, so a changed file changes the
# source and no compiler cache can hand back an old object.
#
#   cmake -DDIST=<ui/dist> -DCOMPRESSED=<folder> -DOUTPUT=<file.cpp> -P embed_ui.cmake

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
set(blob_count 0)

# Embeds one file as a symbol; `out` becomes the string_view of its bytes.
function(embed_blob full comment out)
  file(SIZE "${full}" size)
  file(SHA256 "${full}" digest)
  quoted("${full}" asm_path)
  string(REPLACE "\\" "\\\\" asm_path "${asm_path}")
  string(REPLACE "\"" "\\\"" asm_path "${asm_path}")
  set(sym "vextral_ui_blob_${blob_count}")
  math(EXPR next "${blob_count} + 1")
  set(blob_count ${next} PARENT_SCOPE)
  string(APPEND blobs "// ${comment} sha256 ${digest}\n"
    "asm(\".section .rodata\\n.balign 16\\n${sym}:\\n.incbin ${asm_path}\\n.byte 0\\n.previous\\n\");\n")
  string(APPEND symbols "extern \"C\" const char ${sym}[];\n")
  set(blobs "${blobs}" PARENT_SCOPE)
  set(symbols "${symbols}" PARENT_SCOPE)
  set(${out} "{${sym}, ${size}}" PARENT_SCOPE)
endfunction()

foreach(rel IN LISTS files)
  content_type_of("${rel}" type)
  quoted("/${rel}" url)
  quoted("${type}" type_literal)
  embed_blob("${DIST}/${rel}" "/${rel}" body)
  set(gzip "{}")
  set(brotli "{}")
  if(COMPRESSED AND EXISTS "${COMPRESSED}/${rel}.gz")
    embed_blob("${COMPRESSED}/${rel}.gz" "/${rel} gzip" gzip)
  endif()
  if(COMPRESSED AND EXISTS "${COMPRESSED}/${rel}.br")
    embed_blob("${COMPRESSED}/${rel}.br" "/${rel} brotli" brotli)
  endif()
  string(APPEND rows "    {${url}, ${type_literal}, ${body}, ${gzip}, ${brotli}},\n")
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
