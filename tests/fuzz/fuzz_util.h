// What the fuzz targets share: the input split into switches and a text.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/wiring.h"

// Every target runs with the registries and hooks that the program fills at start-up.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    wiring_install();
    return 0;
}

// A heap buffer of exactly size bytes holding the text (cut to size - 1) and its NUL, so
// that the address sanitizer sees any write past the caller's buffer.
struct FuzzBuf {
    std::vector<char> bytes;
    FuzzBuf(const std::string &text, size_t size)
    {
        if (size == 0)
            size = 1;
        bytes.assign(size, 0);
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(bytes.data(), text.data(), n);
    }
    char *data() { return bytes.data(); }
    int size() const { return (int)bytes.size(); }
};

// The rest of the input as a text without NULs.
inline std::string fuzz_text(FuzzedDataProvider &in, size_t max = 5000)
{
    std::string s = in.ConsumeRandomLengthString(max);
    return std::string(s.c_str());
}

// Runs fn on a thread with the stack the program's user-interface thread has (64 MB), so
// that nesting the program allows is not taken for an overflow.
template <class Fn> void fuzz_on_program_stack(Fn fn)
{
    struct Job {
        Fn *fn;
        static void *run(void *p)
        {
            (*static_cast<Job *>(p)->fn)();
            return nullptr;
        }
    } job{&fn};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64u << 20);
    pthread_t t;
    if (pthread_create(&t, &attr, Job::run, &job) != 0)
        abort();
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}
