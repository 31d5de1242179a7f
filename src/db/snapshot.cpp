/*
 * Copies the source with VACUUM INTO, over a connection of its own, into a fresh file that mkstemp
 * creates; from then on each failure goes through fail, which unlinks that file before the error
 * is returned.
 */
#include "db/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "db/connection.h"

namespace vextral::db {
namespace fs = std::filesystem;

Result<fs::path> snapshot_beside(const fs::path& source, const fs::path& target) {
    auto connection = connection::open_db(source);
    if (!connection) return std::unexpected(connection.error());

    // Extending the target's own name keeps the copy in the same directory, so the caller's rename
    // stays on one file system. mkstemp replaces the X's in place.
    std::string temp = target.string() + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());  // empty and private, as VACUUM INTO requires
    if (fd < 0) return std::unexpected(Error{0, std::strerror(errno), {}});
    ::close(fd);

    auto fail = [&](Error error) -> Result<fs::path> {
        // The copy's own rollback journal goes with it.
        for (const auto* suffix : {"", "-journal"}) ::unlink((temp + suffix).c_str());
        return std::unexpected(std::move(error));
    };
    auto statement = connection->prepare("VACUUM INTO ?1");
    if (!statement) return fail(statement.error());
    // Bound as a parameter, so a quote in the path needs no escaping.
    statement->bind(1, std::string_view(temp));
    if (auto done = statement->run(); !done) return fail(done.error());
    return fs::path(temp);
}

}  // namespace vextral::db
