/*
 * Gives the tests their input: a script from script_program goes through program_files into
 * make_package, which returns the package as bytes for a fake server or for write_text. Entries
 * are packed as given, with no check on names, duplicates or kinds, which is what lets a test make
 * a package that must be refused. make_layout uses the same scripts for the version already
 * installed.
 */
#pragma once
// Builds update packages (.tar.gz) for the tests, well-formed or not, and an
// install layout made as script/install makes it.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vextral::testing {

// content holds the bytes of a File and the target of a Symlink, and is ignored for a Folder. kind
// defaults to File, so a name and content are enough for a plain file.
struct PackageEntry {
    std::string name;
    std::string content;
    enum Kind { File, Symlink, Folder } kind = File;
};

inline std::string make_package(const std::vector<PackageEntry>& entries) {
    std::string out;
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    // The callback has no captures, so out reaches it through user. It returns the full size to
    // tell libarchive that the whole block was taken.
    archive_write_open(
        a, &out, nullptr,
        +[](struct archive*, void* user, const void* buffer, std::size_t size) -> la_ssize_t {
            static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), size);
            return static_cast<la_ssize_t>(size);
        },
        nullptr);
    for (const auto& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        if (e.kind == PackageEntry::Symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.c_str());
            archive_entry_set_perm(entry, 0777);
        } else if (e.kind == PackageEntry::Folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0755);
            // A tar header stores the length ahead of the data, so the size must be set before
            // archive_write_header.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(a, entry);
        if (e.kind == PackageEntry::File) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the end of the archive and the gzip trailer into out, so out is complete
    // only after this call.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// A program that answers --version with "Vextral <printed>" (nothing when
// empty) and `exit_code`.
inline std::string script_program(int exit_code, const std::string& printed = "", const std::string& marker = "new") {
    // For example, script_program(3) gives a script that prints nothing and exits with 3, while
    // script_program(0, "0.2.0") prints "Vextral 0.2.0" and succeeds.
    std::string say = printed.empty() ? "" : "echo \"Vextral " + printed + "\"\n";
    return "#!/bin/sh\n# " + marker + "\n" + say + "exit " + std::to_string(exit_code) + "\n";
}

inline std::vector<PackageEntry> program_files(const std::string& program) {
    return {{"vextral", program}, {"vextral_desktop.so", "module"}};
}

inline void write_text(const std::filesystem::path& path, const std::string& text, std::filesystem::perms perms) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the permissions change.
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::permissions(path, perms);
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// <root>/versions/<version>/{vextral, vextral_desktop.so}, current -> versions/<version>.
inline void make_layout(const std::filesystem::path& root, const std::string& version) {
    namespace fs = std::filesystem;
    write_text(root / "versions" / version / "vextral", script_program(0, version, "old"), fs::perms::owner_all);
    write_text(root / "versions" / version / "vextral_desktop.so", "module", fs::perms::owner_read | fs::perms::owner_write);
    // The link target is relative to root, so reading the link gives "versions/0.1.0" and not an
    // absolute path.
    fs::create_directory_symlink(fs::path("versions") / version, root / "current");
}

}  // namespace vextral::testing
