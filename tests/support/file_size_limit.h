#pragma once

// A write that fails part-way, as on a full disk: a forked child whose files
// may not grow past a number of bytes (RLIMIT_FSIZE). SIGXFSZ is ignored
// there, so the write that crosses the limit fails with EFBIG instead of
// ending the child, and the code under test sees a real write error.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vandrel::testing {

// Runs `body` (returning 0 .. 255) in the child; the child's exit status,
// or -1 when it did not exit normally.
template<typename Body>
int InChildWithFileSizeLimit(rlim_t bytes, Body body)
{
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit { bytes, bytes };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}
