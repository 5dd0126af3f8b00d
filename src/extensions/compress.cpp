// $compress and $decompress through zlib: files are streamed through two 32,768-byte
// buffers; binary variables are processed in memory.
#include "extensions/compress.h"

#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/text.h"
#include "extensions/binvar.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"

// Also the first allocation when the output goes to memory, besides the size of each file buffer.
constexpr size_t COMPRESS_CHUNK = 32768;
// A binary variable holds at most this much.
constexpr size_t COMPRESS_MAX_OUTPUT = INT_MAX - 4096;

// Blocks from here are released with free, so a replacement must hand out memory that free accepts
// and, like realloc, leave the old block intact when it returns null.
static void *(*compress_grow)(void *block, size_t size) = realloc;

void compress_set_grow_seam(void *(*grow)(void *block, size_t size))
{
    compress_grow = grow ? grow : realloc;
}

// ---- Files --------------------------------------------------------------------------------------

static int compress_stream_file(FILE *in, FILE *out, int deflating, int level)
{
    // Static buffers keep 64 KB off the stack, but concurrent or nested calls would share them, so
    // one file stream runs at a time.
    static unsigned char inbuf[COMPRESS_CHUNK], outbuf[COMPRESS_CHUNK];
    // Zeroed allocator fields make zlib use its default allocation, and a zero avail_in makes the
    // loop read first.
    z_stream zs{};
    int r = deflating ? deflateInit(&zs, level) : inflateInit(&zs);
    if (r != Z_OK)
        return 3;
    int write_failed = 0;
    // Input is read only once the last block is used up. A block that inflates to 100,000 bytes
    // needs at least four passes over the output buffer before its output is all written.
    for (;;) {
        if (zs.avail_in == 0) {
            size_t got = fread(inbuf, 1, sizeof inbuf, in);
            if (got == 0)
                break;
            zs.next_in = inbuf;
            zs.avail_in = (uInt)got;
        }
        zs.next_out = outbuf;
        zs.avail_out = sizeof outbuf;
        r = deflating ? deflate(&zs, Z_NO_FLUSH) : inflate(&zs, Z_NO_FLUSH);
        size_t produced = sizeof outbuf - zs.avail_out;
        if (produced && fwrite(outbuf, 1, produced, out) != produced) {
            write_failed = 1;
            break;
        }
        // Z_STREAM_END leaves here when inflate meets the end of its stream, and so does an error;
        // r carries either one to the result.
        if (r != Z_OK)
            break;
    }
    // Z_OK here means the input ran out first. Deflate still holds data and repeats Z_FINISH until
    // Z_STREAM_END, which also turns an empty file into a valid stream. Inflate has not seen its
    // end marker, so a cut file gives Z_BUF_ERROR and the result 3.
    if (r == Z_OK && !write_failed && !ferror(in)) {
        for (;;) {
            zs.next_out = outbuf;
            zs.avail_out = sizeof outbuf;
            r = deflating ? deflate(&zs, Z_FINISH) : inflate(&zs, Z_FINISH);
            size_t produced = sizeof outbuf - zs.avail_out;
            if (produced && fwrite(outbuf, 1, produced, out) != produced)
                write_failed = 1;
            if (r != Z_OK || !produced || write_failed)
                break;
        }
    }
    // A read error makes fread return 0 just as the end of the file does; without this test a
    // partly read source would count as complete.
    if (ferror(in))
        write_failed = 1;
    if (deflating)
        deflateEnd(&zs);
    else
        inflateEnd(&zs);
    return (r == Z_OK || r == Z_STREAM_END) && !write_failed ? 0 : 3;
}

// The target is written through a temporary file beside it and replaced only when the
// whole stream went through, so source and target may be the same file.
static int compress_file_pair(const char *source, const char *target, int deflating, int level)
{
    FILE *in = binvar_os_open(source, "rb");
    if (!in)
        return 1;
    FileSave save;
    FILE *out = file_save_open(&save, target, 0);
    if (!out) {
        fclose(in);
        return 2;
    }
    int r = compress_stream_file(in, out, deflating, level);
    // Closed before the save is finished, because source and target may be one file and Windows
    // can refuse to replace a file that is still open.
    fclose(in);
    // The close stands first in the condition so that it runs after a failed stream too, then with
    // 0 so the target is kept. A failed replacement after a good stream becomes 3.
    if (!file_save_close(&save, r == 0) && r == 0)
        r = 3;
    return r;
}

int compress_file(const char *source, const char *target, int level)
{
    return compress_file_pair(source, target, 1, level);
}

int decompress_file(const char *source, const char *target)
{
    return compress_file_pair(source, target, 0, 0);
}

// ---- Memory ---------------------------------------------------------------------------------------

static int compress_stream_memory(const unsigned char *data, size_t length, unsigned char **out,
                                  size_t *out_length, int deflating, int level)
{
    *out = nullptr;
    *out_length = 0;
    // The whole input is handed over at once and zlib counts it in a 32-bit uInt; a longer length
    // would be cut by the cast.
    if (length > UINT_MAX)
        return 3;
    z_stream zs{};
    int r = deflating ? deflateInit(&zs, level) : inflateInit(&zs);
    if (r != Z_OK)
        return 3;
    // The cast is needed because next_in is a non-const pointer by default; zlib does not write to
    // its input.
    zs.next_in = const_cast<Bytef *>(data);
    zs.avail_in = (uInt)length;
    unsigned char *buf = nullptr;
    size_t capacity = 0, used = 0;
    int ok = 0;
    for (;;) {
        // True on the first pass too, when both are 0. An output of 100,000 bytes takes three
        // growths: 32,768, then 65,536, then 131,072.
        if (used == capacity) {
            // Doubling gives the same bytes as fixed steps with far fewer copies.
            size_t next = capacity ? capacity * 2 : COMPRESS_CHUNK;
            if (next > COMPRESS_MAX_OUTPUT + COMPRESS_CHUNK)
                next = COMPRESS_MAX_OUTPUT + COMPRESS_CHUNK;
            if (next <= capacity)
                break;
            // Kept apart from buf so that a failed growth still leaves the old block to be freed
            // below.
            unsigned char *grown = (unsigned char *)compress_grow(buf, next);
            if (!grown)
                break;
            buf = grown;
            capacity = next;
        }
        size_t room = capacity - used;
        zs.next_out = buf + used;
        zs.avail_out = room > UINT_MAX ? UINT_MAX : (uInt)room;
        uInt before = zs.avail_out;
        // Deflate has all its input, so it is told to finish from the start and returns Z_OK each
        // time it needs more room. Inflate decodes as much as fits and reports the end itself.
        r = deflating ? deflate(&zs, Z_FINISH) : inflate(&zs, Z_NO_FLUSH);
        used += before - zs.avail_out;
        if (r == Z_STREAM_END) {
            ok = used <= COMPRESS_MAX_OUTPUT;
            break;
        }
        // Only a full output buffer asks for more room; anything else is a broken or cut stream.
        if ((r != Z_OK && r != Z_BUF_ERROR) || zs.avail_out != 0 || used > COMPRESS_MAX_OUTPUT)
            break;
    }
    if (deflating)
        deflateEnd(&zs);
    else
        inflateEnd(&zs);
    // Also reached with buf still null when the first growth failed, which free accepts. The
    // caller's outputs stay null and 0.
    if (!ok) {
        free(buf);
        return 3;
    }
    *out = buf;
    *out_length = used;
    return 0;
}

int compress_memory(const unsigned char *data, size_t length, unsigned char **out, size_t *out_length, int level)
{
    return compress_stream_memory(data, length, out, out_length, 1, level);
}

int decompress_memory(const unsigned char *data, size_t length, unsigned char **out, size_t *out_length)
{
    return compress_stream_memory(data, length, out, out_length, 0, 0);
}

// ---- $compress and $decompress ------------------------------------------------------------------

static int compress_answer(IdfCall *call, int ok)
{
    buf_copy(call->value, BUF_LINE, ok ? "1" : "0");
    return idf_done(call);
}

int idf_compress(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    // One handler serves both identifiers: selector 0 compresses, any other value decompresses.
    int deflating = call->selector == 0;
    int argc = idf_arg_count(call);
    // An empty parameter ends the call with an empty result, neither 1 nor 0, before the target is
    // touched.
    for (int a = 0; a < argc; a++)
        if (!*idf_arg_text(call, a)) {
            call->value[0] = 0;
            return idf_done(call);
        }
    // Option letters may stand in any order and must be lower case. The digit after the first l is
    // held to 1 to 6: l0 gives 1, l4 gives 4, l9 gives 6, and an l without a digit keeps 6.
    int binary = 0, level = 6;
    if (argc == 2) {
        const char *opts = idf_arg_text(call, 1);
        binary = strchr(opts, 'b') != nullptr;
        if (const char *l = strchr(opts, 'l'))
            if (l[1] >= '0' && l[1] <= '9')
                level = l[1] - '0' < 1 ? 1 : l[1] - '0' > 6 ? 6 : l[1] - '0';
    }
    char target[BUF_LINE];
    buf_copy(target, BUF_LINE, idf_arg_text(call, 0));
    if (binary) {
        TextLine *var = binvar_find(target, call->work1);
        if (!var) {
            idf_done(call);
            return idf_fail(call, IDF_ERR_INVALID);
        }
        unsigned char *out = nullptr;
        size_t produced = 0;
        const unsigned char *data = (const unsigned char *)binvar_data(var);
        int r = deflating ? compress_memory(data, (size_t)binvar_length(var), &out, &produced, level)
                          : decompress_memory(data, (size_t)binvar_length(var), &out, &produced);
        // An empty result counts as failure and leaves the variable as it was. out is freed
        // whatever happens, so the variable must not keep the pointer.
        int ok = r == 0 && produced > 0 && binvar_replace_data(var, out, (int64_t)produced);
        free(out);
        return compress_answer(call, ok);
    }
    text_unquote(target);
    char path[BUF_PATH];
    if (!path_full_file(target, path)) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    if (file_is_device(path)) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_READ_FILE);
    }
    // Source and target are the same path, which works because the result replaces the file only
    // at the end. The separate failure codes all become 0 for the script.
    int r = deflating ? compress_file(path, path, level) : decompress_file(path, path);
    return compress_answer(call, r == 0);
}
