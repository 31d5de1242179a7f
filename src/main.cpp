#include "app/run.h"
#include "platform/restart.h"

int main(int argc, char** argv) {
    int code = vextral::app::run(argc, argv);
    // After an update: the new version takes this process's place, once the
    // old one has ended as it always does.
    vextral::platform::exec_requested_restart();
    return code;
}
