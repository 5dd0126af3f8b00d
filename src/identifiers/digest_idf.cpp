// The $md5 and $sha1 identifiers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/digest.h"
#include "core/files.h"
#include "core/text.h"
#include "extensions/binvar.h"
#include "identifiers/builtins.h"

namespace {

// Hashes a text, a binary variable or a file with MD5 or SHA-1 and returns the digest as hex.
// Hasher hides which algorithm runs: feed may be called repeatedly, and hex comes once at the end
// because it finalises the context. idf_digest picks the source from the optional second argument,
// and the two entry points differ only in the flag they pass.
struct Hasher {
    int sha1;
    Md5Context md5;
    Sha1Context sha;
    explicit Hasher(int use_sha1) : sha1(use_sha1)
    {
        md5_init(&md5);
        sha1_init(&sha);
    }
    void feed(const void *data, int length)
    {
        if (sha1)
            sha1_update(&sha, data, length);
        else
            md5_update(&md5, data, length);
    }
    void hex(char *out)
    {
        // Sized for SHA-1's 20 bytes; MD5 fills 16, so the hex text has 40 or 32 digits.
        unsigned char digest[20];
        if (sha1)
            sha1_final(digest, &sha);
        else
            md5_final(&md5, digest);
        digest_to_hex(digest, sha1 ? 20 : 16, out);
    }
};

int idf_digest(IdfCall *call, int sha1)
{
    int r = idf_begin(call, 99);
    if (r)
        return r;
    if (idf_arg_count(call) < 1 || idf_arg_count(call) > 2)
        return idf_fail(call, IDF_ERR_INVALID);
    const char *data = idf_arg_text(call, 0);
    // atoi gives 0 for a word, which selects plain text.
    int mode = idf_arg_count(call) > 1 ? atoi(idf_arg_text(call, 1)) : 0;
    Hasher h(sha1);
    if (mode == 0) {
        h.feed(data, (int)strlen(data));
    } else if (mode == 1) {
        TextLine *var = binvar_find(data, call->work1);
        if (!var)
            return idf_fail(call, IDF_ERR_INVALID);
        // The length comes from the variable, since binary data may contain zero bytes.
        h.feed(binvar_data(var), (int)binvar_length(var));
    } else if (mode == 2) {
        char name[BUF_PATH], path[BUF_PATH];
        buf_copy(name, data);
        text_unquote(name);
        if (!*name || !path_full_file(name, path))
            return idf_fail(call, IDF_ERR_INVALID);
#ifndef _WIN32
        for (char *p = path; *p; p++)
            if (*p == '\\')
                *p = '/';
#endif
        FILE *f = fopen(path, "rb");
        if (!f)
            return idf_fail(call, IDF_ERR_READ_FILE);
        unsigned char block[512];
        size_t n;
        while ((n = fread(block, 1, sizeof block, f)) > 0)
            h.feed(block, (int)n);
        // fread returns 0 at the end and on error alike; ferror must be asked before the file is
        // closed.
        int failed = ferror(f);
        fclose(f);
        if (failed)
            return idf_fail(call, IDF_ERR_READ_FILE);
    } else {
        return idf_fail(call, IDF_ERR_INVALID);
    }
    h.hex(call->value);
    return idf_done(call);
}

}  // namespace

int idf_md5(IdfCall *call)
{
    return idf_digest(call, 0);
}

int idf_sha1(IdfCall *call)
{
    return idf_digest(call, 1);
}
