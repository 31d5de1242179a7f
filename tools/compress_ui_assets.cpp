// Compresses the text files of the built interface once, at build time, so the
// program answers every request from bytes made here (gzip and brotli at their
// best levels) and never compresses anything while it runs.
//
//   compress_ui_assets <dist> <out>
//
// For each file of <dist> worth compressing, writes <out>/<path>.gz and
// <out>/<path>.br when the result is smaller than the file; stale outputs of
// files that are gone or no longer pay are removed.

#include <brotli/encode.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

bool worth_compressing(const fs::path& file) {
    static const std::set<std::string> text = {".html", ".js", ".mjs", ".css", ".svg", ".json", ".txt", ".map"};
    return text.count(file.extension().string()) > 0;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool write_file(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// gzip with no name and no time in its header, so the output depends on the input alone.
std::optional<std::string> gzip(const std::string& input) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::string out(deflateBound(&stream, input.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

std::optional<std::string> brotli(const std::string& input) {
    std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
    if (size == 0) return std::nullopt;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, input.size(),
                               reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: compress_ui_assets <dist> <out>\n");
        return 2;
    }
    const fs::path dist = argv[1];
    const fs::path out = argv[2];
    std::set<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file() || !worth_compressing(entry.path())) continue;
        const auto relative = fs::relative(entry.path(), dist);
        const auto input = read_file(entry.path());
        for (auto [suffix, compress] : {std::pair{".gz", &gzip}, std::pair{".br", &brotli}}) {
            auto compressed = compress(input);
            if (!compressed) {
                std::fprintf(stderr, "compress_ui_assets: cannot compress %s\n", entry.path().c_str());
                return 1;
            }
            if (compressed->size() >= input.size()) continue;
            auto target = out / relative;
            target += suffix;
            if (!write_file(target, *compressed)) {
                std::fprintf(stderr, "compress_ui_assets: cannot write %s\n", target.c_str());
                return 1;
            }
            written.insert(target);
        }
    }
    std::set<fs::path> stale;
    if (fs::exists(out)) {
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (entry.is_regular_file() && !written.count(entry.path())) stale.insert(entry.path());
        }
    }
    for (const auto& file : stale) fs::remove(file);
    return 0;
}
