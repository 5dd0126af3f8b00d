// The system records of the network parts that are the same on every build: the files DCC
// transfers read and write, opened as the script's binary files are (its large-file seek and
// length). The start-up wiring installs them.
#include <cstdint>
#include <cstdio>

#include "core/files.h"
#include "extensions/binvar.h"
#include "net/dccxfer.h"
#include "app/wiring_records.h"

namespace {

FILE *dcc_xfer_file(intptr_t file)
{
    return reinterpret_cast<FILE *>(file);
}

}  // namespace

const DccFileSeam *wiring_dcc_files_record()
{
    static const DccFileSeam seam = {
        [](const char *path, int mode) -> intptr_t {
            FILE *f = mode == 3 ? fsys_create_new(path) : binvar_os_open(path, mode == 0 ? "rb" : mode == 1 ? "r+b" : "wb");
            // The transfers read and write whole blocks; a second buffer only copies.
            if (f)
                setvbuf(f, nullptr, _IONBF, 0);
            return reinterpret_cast<intptr_t>(f);
        },
        [](intptr_t file, char *buffer, int size) -> int {
            FILE *f = dcc_xfer_file(file);
            size_t n = fread(buffer, 1, (size_t)size, f);
            if (n == 0 && ferror(f)) {
                clearerr(f);
                return -1;
            }
            return (int)n;
        },
        [](intptr_t file, const char *data, int length) -> int {
            FILE *f = dcc_xfer_file(file);
            size_t n = fwrite(data, 1, (size_t)length, f);
            if (n < (size_t)length && ferror(f)) {
                clearerr(f);
                return n ? (int)n : -1;
            }
            return (int)n;
        },
        [](intptr_t file, double position, int from_end) -> int {
            return binvar_os_seek(dcc_xfer_file(file), (int64_t)position, from_end ? SEEK_END : SEEK_SET);
        },
        [](intptr_t file, double length) -> int { return binvar_os_set_length(dcc_xfer_file(file), (int64_t)length); },
        [](intptr_t file) -> int { return fflush(dcc_xfer_file(file)) == 0; },
        [](intptr_t file) { fclose(dcc_xfer_file(file)); },
        [](const char *path, double *out) -> int {
            uint32_t low = 0, high = 0;
            if (!file_size64(path, &low, &high))
                return 0;
            *out = (double)high * 4294967296.0 + (double)low;
            return 1;
        },
    };
    return &seam;
}
