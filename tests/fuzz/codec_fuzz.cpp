// Base64, uuencode and the stored-password cipher on hostile text, with every chunk
// selector and output sizes down to nothing.
#include "fuzz_util.h"

#include <memory>

#include "core/base64.h"
#include "core/cipher.h"
#include "core/text.h"
#include "core/uuencode.h"

// Draws an operation, a chunk selector and an output size, then runs a decoder, both encoders or
// the cipher on the remaining bytes. The decoders are called once for the selected chunk and once
// through their single-step form, and the encoders share one output in turn. Counts that break
// their limits abort, as does enciphered text that does not read back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int op = in.ConsumeIntegralInRange<int>(0, 4);
    int chunk = in.ConsumeIntegralInRange<int>(-2, 80);
    int out_size = in.ConsumeBool() ? BUF_LINE : in.ConsumeIntegralInRange<int>(0, 200);
    std::string key = fuzz_text(in, 100);
    std::string text = in.ConsumeRemainingBytesAsString();

    // Holds the bytes without a terminator, so the coders must go by the length they are given.
    std::vector<unsigned char> exact(text.begin(), text.end());
    // Exactly out_size bytes (none for 0), so that a write past the stated space is seen.
    std::unique_ptr<unsigned char[]> out_bytes(new unsigned char[out_size]);
    unsigned char *out = out_bytes.get();
    int out_space = out_size;
    switch (op) {
    case 0: {
        int n = base64_decode((const char *)exact.data(), (int)exact.size(), out, out_space, chunk);
        // A count equal to the space already fails: with out_size 10, 9 passes and 10 aborts.
        // Chunk 0 is exempt from this limit.
        if (chunk != 0 && n >= out_size && n > 0)
            abort();
        int taken = -5, stop = -5;
        base64_decode_chunk((const char *)exact.data(), (int)exact.size(), out, out_space, &taken, &stop);
        if (taken > (int)exact.size())
            abort();
        break;
    }
    case 1: {
        int n = uu_decode((const char *)exact.data(), (int)exact.size(), out, out_space, chunk);
        if (chunk != 0 && n >= out_size && n > 0)
            abort();
        int taken = -5, written = -5;
        uu_decode_line((const char *)exact.data(), (int)exact.size(), out, out_space, &taken, &written);
        if (taken > (int)exact.size() || (written > 0 && written >= out_size))
            abort();
        break;
    }
    case 2: {
        char *chars = (char *)out;
        int n = base64_encode(exact.data(), (int)exact.size(), chars, out_space, chunk);
        // With no output bytes there is no terminator to find, so strlen must not run for size 0.
        if (out_size > 0 && ((chunk != 0 && n >= out_size) || std::strlen(chars) >= (size_t)out_size))
            abort();
        n = uu_encode(exact.data(), (int)exact.size(), chars, out_space, chunk);
        if (out_size > 0 && ((chunk != 0 && n >= out_size) || std::strlen(chars) >= (size_t)out_size))
            abort();
        break;
    }
    case 3: {
        FuzzBuf line(std::string(text.c_str()), BUF_LINE);
        cipher_decrypt_text(line.data(), key.c_str());
        break;
    }
    case 4: {
        // Round trip: what is enciphered reads back unchanged.
        std::string plain(text.c_str());
        // Cut before the buffer is filled, so that the comparison below is with the same text the
        // cipher was given.
        if (plain.size() > BUF_LINE_CAP)
            plain.resize(BUF_LINE_CAP);
        FuzzBuf line(plain, BUF_LINE);
        // A refusal to encipher is accepted; only a success has to read back.
        if (cipher_encrypt_text(line.data(), key.c_str())) {
            if (!cipher_decrypt_text(line.data(), key.c_str()) || plain != line.data())
                abort();
        }
        break;
    }
    }
    return 0;
}
