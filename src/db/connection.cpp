#include "db/connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "common/utf8.h"

namespace vextral::db::connection {
namespace {

// SQLite creates its files 0644 and gives the -wal and -shm files the mode of
// the database file; creating the database file first makes all three private.
void make_private(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) != 0) {
        ::fchmod(fd, 0600);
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
