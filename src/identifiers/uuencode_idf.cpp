// The $encode and $decode identifiers.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base64.h"
#include "core/lock.h"
#include "core/text.h"
#include "core/uuencode.h"
#include "extensions/binvar.h"
#include "identifiers/builtins.h"

namespace {


// One encoding or decoding into out (out_size bytes): the result of the chosen coder, and
// *failed when Base64 could not hold the whole form.
int run_coder(int decode, int base64, const unsigned char *in, int length, unsigned char *out, int out_size,
              int chunk, int *failed)
{
    *failed = 0;
    // Decoding reports the coder's result as it is; *failed stays 0 on this path.
    if (decode)
        return base64 ? base64_decode((const char *)in, length, out, out_size, chunk)
                      : uu_decode((const char *)in, length, out, out_size, chunk);
    if (!base64)
        return uu_encode(in, length, (char *)out, out_size, chunk);
    int r = base64_encode(in, length, (char *)out, out_size, chunk);
    // Whole Base64 turns each started group of 3 bytes into 4 characters, so 5 bytes must give (5
    // + 2) / 3 * 4 = 8. Any other count means the output did not fit. Chunked calls are not
    // checked, since they yield a part.
    if (chunk < 0 && r != (length + 2) / 3 * 4)
        *failed = 1;
    return r;
}

}  // namespace

int idf_encode(IdfCall *call)
{
    int decode = call->selector == 1;
    // The lock is tested before idf_begin, so a locked $decode fails without its arguments being
    // looked at.
    if (decode && (lock_flags & LOCK_NO_DECODING))
        return idf_fail(call, IDF_ERR_LOCKED);
    int r = idf_begin(call, 99);
    if (r)
        return r;
    int count = idf_arg_count(call);
    if (count < 1 || count > 3)
        return idf_fail(call, IDF_ERR_INVALID);
    call->value[0] = 0;
    // One empty argument is enough to answer an empty text.
    for (int i = 0; i < count; i++)
        if (!*idf_arg_text(call, i))
            return idf_done(call);

    int binary = 0, base64 = 0;
    if (count > 1)
        for (const char *o = idf_arg_text(call, 1); *o; o++) {
            // The option letters may come in either case and together: "bm" means a binary
            // variable in Base64. Other letters are ignored.
            int c = tolower((unsigned char)*o);
            binary |= c == 'b';
            base64 |= c == 'm';
        }
    // A missing chunk number becomes -1, which asks for the whole data.
    int chunk = count > 2 ? atoi(idf_arg_text(call, 2)) : -1;
    int failed = 0;

    if (!binary) {
        const char *text = idf_arg_text(call, 0);
        run_coder(decode, base64, (const unsigned char *)text, (int)strlen(text), (unsigned char *)call->value,
                  BUF_LINE_CAP + 1, chunk, &failed);
        if (failed)
            return idf_fail(call, IDF_ERR_LINE_TOO_LONG);
        return idf_done(call);
    }

    const char *name = idf_arg_text(call, 0);
    TextLine *var = binvar_find(name, call->work1);
    if (!var)
        return idf_fail(call, IDF_ERR_INVALID);
    int length = (int)binvar_length(var);
    // Worst growth of either printable form is under twice the data.
    size_t size = decode ? (size_t)length + 1 : (size_t)length * 2 + 1;
    // Twice a very small length is too little: 1 byte would give 3, but its Base64 form already
    // has 4 characters, so encoding gets at least 100 bytes.
    if (size < 100 && !decode)
        size = 100;
    std::vector<unsigned char> out;
    try {
        out.assign(size, 0);
    } catch (...) {
        return idf_fail(call, IDF_ERR_MEMORY);
    }
    // The coder writes to a buffer of its own because its input is the variable's data, and the
    // result is later stored under the same name.
    int produced = run_coder(decode, base64, (const unsigned char *)binvar_data(var), length, out.data(),
                             (int)size, chunk, &failed);
    if (failed)
        return idf_fail(call, IDF_ERR_LINE_TOO_LONG);
    // Chunk 0 just reports the number the coder gives; the variable keeps its data.
    if (chunk == 0) {
        snprintf(call->value, BUF_LINE, "%d", produced);
        return idf_done(call);
    }
    // A negative result from the coder is stored as an empty variable, so the sizes below stay
    // valid.
    if (produced < 0)
        produced = 0;
    char var_name[BUF_NAME];
    buf_copy(var_name, name);
    var = binvar_create(var_name, produced, call->invocation);
    if (!var)
        return idf_fail(call, IDF_ERR_MEMORY);
    // var now comes from binvar_create, so the bytes are copied from out, and the length is set to
    // match them.
    memcpy(binvar_data(var), out.data(), (size_t)produced);
    binvar_length(var) = produced;
    snprintf(call->value, BUF_LINE, "%d", produced);
    return idf_done(call);
}
