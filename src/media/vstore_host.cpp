// The native build starts no second instance and shows no dialog: the mover's logic is
// tested through its seams.
#ifndef _WIN32

#include <cstdlib>

#include "media/vstore.h"

namespace {

int vstore_host_temp(char *out)
{
    const char *tmp = std::getenv("TMPDIR");
    buf_copy(out, BUF_PATH, tmp && tmp[0] ? tmp : "/tmp");
    for (char *p = out; *p; p++)
        if (*p == '/')
            *p = '\\';
    path_add_trailing_slash(out);
    return 1;
}

int vstore_host_launch(const char *, void **process)
{
    *process = nullptr;
    return 0;
}

int vstore_host_running(void *) { return 0; }
void vstore_host_close(void *) {}
int vstore_host_dialog(const char *) { return 1; }
void vstore_host_warn(void *, const char *, const char *) {}

const VstoreSeam vstore_host_seam = {vstore_host_temp,  vstore_host_launch, vstore_host_running,
                                     vstore_host_close, vstore_host_dialog, vstore_host_warn};

}  // namespace

const VstoreSeam *vstore_system_seam() { return &vstore_host_seam; }

#endif
