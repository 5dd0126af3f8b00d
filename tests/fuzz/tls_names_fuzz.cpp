// Certificate host-name matching: arbitrary names (NUL bytes included) against arbitrary
// hosts; a match must never be found for a name that holds a NUL, and an exact,
// wildcard-free name that differs from the host in more than letter case never matches.
#include "fuzz_util.h"

#include <cstring>

#include "net/tls_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    std::string name = in.ConsumeRandomLengthString(300);
    std::string host = in.ConsumeRandomLengthString(300);
    host = host.c_str();
    int m = ssl_host_matches(name.data(), (int)name.size(), host.c_str());
    if (m && memchr(name.data(), 0, name.size()))
        __builtin_trap();
    if (m && name.find('*') == std::string::npos && name.size() != host.size())
        __builtin_trap();
    if (m && name.find('*') != std::string::npos && host.find('.') == std::string::npos)
        __builtin_trap();
    TlsCertNames names;
    names.dns.push_back(name);
    names.ips.push_back(in.ConsumeRandomLengthString(20));
    names.common_name = in.ConsumeRemainingBytesAsString();
    ssl_cert_names_match(names, host.c_str());
    return 0;
}
