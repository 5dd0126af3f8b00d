// The registry form of the value store on the native build: an in-memory table, so that
// the portable logic above it can be tested.
#ifndef _WIN32

#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "core/valuestore.h"

namespace {

std::map<std::string, std::string> &registry()
{
    static std::map<std::string, std::string> values;
    return values;
}

std::string fold(const char *name)
{
    std::string s(name);
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

}  // namespace

int store_os_set(const char *name, const char *value)
{
    registry()[fold(name)] = value;
    return 1;
}

int store_os_get(const char *name, char *out, int size)
{
    auto it = registry().find(fold(name));
    if (it == registry().end() || size <= 0)
        return 0;
    size_t n = it->second.size() < (size_t)size - 1 ? it->second.size() : (size_t)size - 1;
    memcpy(out, it->second.data(), n);
    out[n] = 0;
    return 1;
}

int store_os_delete(const char *name)
{
    return registry().erase(fold(name)) ? 1 : 0;
}

#endif
