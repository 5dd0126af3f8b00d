// External control: reading and writing texts at the start of another program's memory
// region of any size, and WM_COPYDATA blocks with or without a terminator.
#include "fuzz_util.h"

#include "app/extctl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    uint64_t wparam = in.ConsumeIntegral<uint64_t>();
    int64_t lparam = in.ConsumeIntegral<int64_t>();
    size_t region_size = in.ConsumeIntegralInRange<size_t>(0, 3000);
    std::string reply = fuzz_text(in, 3000);
    std::string bytes = in.ConsumeRemainingBytesAsString();

    int mode = extctl_run_mode((WPARAM)wparam);
    if (mode != 0 && mode != 3 && mode != 5 && mode != 7)
        abort();
    char name[BUF_NAME];
    extctl_mapping_name((LPARAM)lparam, name);

    // The region holds exactly its bytes: nothing may be read or written past them.
    std::vector<char> region(bytes.begin(), bytes.end());
    region.resize(region_size);
    char out[BUF_PATH];
    int terminated = -1;
    int n = extctl_read(region_size ? region.data() : nullptr, region_size, out, &terminated);
    if (n < 0 || n > EXTCTL_TEXT_MAX || n != (int)std::strlen(out))
        abort();
    n = extctl_copydata_text(region_size ? region.data() : nullptr, region_size, out);
    if (n < 0 || n > EXTCTL_TEXT_MAX)
        abort();
    extctl_write(region_size ? region.data() : nullptr, region_size, reply.c_str());
    return 0;
}
