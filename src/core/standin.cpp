#include "core/standin.h"


static std::vector<std::string> &call_record()
{
    static std::vector<std::string> calls;
    return calls;
}

// A long run calls stand-ins every second; keep the record bounded by dropping the oldest half.
static const size_t RECORD_MAX = 65536;

void standin_called(const char *name)
{
    std::vector<std::string> &calls = call_record();
    if (calls.size() >= RECORD_MAX) calls.erase(calls.begin(), calls.begin() + RECORD_MAX / 2);
    calls.emplace_back(name ? name : "");
}

const std::vector<std::string> &standin_calls()
{
    return call_record();
}

void standin_calls_clear()
{
    call_record().clear();
}

int standin_was_called(const char *name)
{
    for (const std::string &s : call_record())
        if (name && s == name) return 1;
    return 0;
}
