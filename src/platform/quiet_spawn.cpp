/*
 * Prepares the file actions and attributes that a posix_spawn call takes; nothing is started here.
 * The child carries out the actions in the order they were added. The pointers handed out lead
 * into this object, so it must outlive the spawn call.
 */
#include "platform/quiet_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vextral::platform {

QuietSpawn::QuietSpawn(bool silence_stderr) {
    posix_spawn_file_actions_init(&files_);
    posix_spawn_file_actions_addopen(&files_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (silence_stderr) posix_spawn_file_actions_addopen(&files_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // The mask set above takes effect only with this flag.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
}

// Done after the opens above, so it takes the place of /dev/null.
void QuietSpawn::send_stdout_to(int fd) { posix_spawn_file_actions_adddup2(&files_, fd, STDOUT_FILENO); }

QuietSpawn::~QuietSpawn() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&files_);
}

}  // namespace vextral::platform
