// Standard error held quiet while the host's audio and video libraries start.
#include "platform/native/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

QuietStderr::QuietStderr() {
    std::fflush(stderr);
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0) return;
    saved = ::dup(2);
    ::dup2(null_fd, 2);
    ::close(null_fd);
}

QuietStderr::~QuietStderr() { end(); }

void QuietStderr::end() {
    if (saved < 0) return;
    ::dup2(saved, 2);
    ::close(saved);
    saved = -1;
}
