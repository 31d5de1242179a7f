#include "db/connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <sqlite3.h>

#include "common/utf8.h"

namespace vextral::db::connection {
namespace {

// SQLite creates its files 0644 and gives the -wal and -shm files the mode of
// the database file; creating the database file first makes all three private.
//
// A database file that exists is never opened for reading or writing here:
// closing any such descriptor drops every POSIX lock this process holds on the
// file, those of the connections already open included, and a connection that
// then finds itself alone checkpoints and deletes the write-ahead log under
// the others. A path-only descriptor (O_PATH) holds no locks and drops none.
void make_private(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return;
        // Nobody can hold a lock on a file this call has only just created.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) ::close(fd);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) != 0) {
        // fchmod refuses a path-only descriptor; its /proc link names the very file.
        (void)::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), 0600);
    }
    ::close(fd);
}

}  // namespace

Result<Connection> open_db(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.find('\0') != std::string::npos) {
        return std::unexpected(Error{SQLITE_MISUSE, "database path contains a NUL character", {}});
    }
    if (!common::is_valid_utf8(text)) {
        return std::unexpected(Error{SQLITE_MISUSE, "database path is not valid UTF-8", {}});
    }
    make_private(path);
    auto connection = Connection::open(path, kOpenFlags);
    if (!connection) return connection;
    sqlite3_busy_timeout(connection->handle(), kBusyTimeoutMs);
    // The mode the pragma reports back is not checked: the connection works in whatever mode SQLite keeps.
    if (auto done = connection->exec("PRAGMA journal_mode = WAL;"); !done) return std::unexpected(done.error());
    if (auto done = connection->exec("PRAGMA busy_timeout = 5000;"); !done) return std::unexpected(done.error());
    return connection;
}

}  // namespace vextral::db::connection
