// The native build has no download worker: a job fails at once, as it does on Windows when
// its thread cannot start.
#ifndef _WIN32

#include "media/download.h"

int download_receive_timeout_ms = 30000;

int http_download_start(DownloadJob *job)
{
    job->state = DOWNLOAD_FAILED;
    job->thread = nullptr;
    return 0;
}

#endif
