// Names for temporary files and folders of the tests. Test programs run side by side and
// share one temporary folder, so every name carries the process id: a name from a random
// number or an address alone comes out the same in two programs, and one program's clean-up
// would then delete the other's files while it uses them.
#pragma once

#include <atomic>
#include <string>

#ifdef _WIN32
#include <process.h>
inline long temp_process_id() { return (long)_getpid(); }
#else
#include <unistd.h>
inline long temp_process_id() { return (long)getpid(); }
#endif

// "quib_<tag>_<process>_<n>", a new n on every call.
inline std::string temp_unique_name(const std::string &tag)
{
    static std::atomic<int> counter{0};
    return "quib_" + tag + "_" + std::to_string(temp_process_id()) + "_" + std::to_string(counter++);
}
