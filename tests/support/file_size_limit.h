// A full disk for the native tests: while one of these lives, no file of this process can
// grow past the given size, so writes fail half-way as they would on a full disk (the signal
// the system sends for it is ignored, leaving the failed write to report it).
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

struct FileSizeLimit {
    rlimit saved{};
    void (*old_handler)(int) = SIG_DFL;

    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        old_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, old_handler);
    }
};
#endif
