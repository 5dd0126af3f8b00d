/*
 * Fills the host and data paths from two environment variables; the host path may be written even
 * when the result is 0.
 */
#include "core/settings_folder.h"

#include <cstdlib>

#include "core/text.h"

int cmdline_get_u3_paths(char *host_path, char *data_path)
{
    const char *host = std::getenv("U3_HOST_EXEC_PATH");
    const char *data = std::getenv("U3_APP_DATA_PATH");
    if (host && host_path)
        buf_copy(host_path, BUF_PATH, host);
    if (!host || !data)
        return 0;
    if (data_path)
        buf_copy(data_path, BUF_PATH, data);
    return 1;
}
