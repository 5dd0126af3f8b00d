// Settings files of arbitrary bytes: section and key listings, key reads into small and
// large buffers, numbered lists, the direct section reader (a plain file it read whole
// writes back as lines that read the same), and a key written into the file reading back
// after a flush.
#include "fuzz_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/ini.h"
#include "core/text.h"
#include "core/textline.h"

namespace {

std::string folder;

std::string program_path(const std::string &name)
{
    std::string p = folder + "/" + name;
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

// The names of a NUL-separated list as ini_read gives them.
std::vector<std::string> names(const char *list, int length)
{
    std::vector<std::string> out;
    for (int i = 0; i < length && list[i];) {
        out.emplace_back(list + i);
        i += (int)out.back().size() + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (folder.empty()) {
        folder = (std::filesystem::temp_directory_path() / ("quib_ini_fuzz_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        std::atexit([] {
            ini_cache_drop_all();
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
    }
    FuzzedDataProvider in(data, size);
    int small = in.ConsumeIntegralInRange<int>(BUF_UNKNOWN_SIZE + 1, 40);  // 10 or less: unknown size
    int mode = in.ConsumeIntegralInRange<int>(0, 3);
    bool ini_ext = in.ConsumeBool();
    std::string header = fuzz_text(in, 20);
    std::string bytes = in.ConsumeRemainingBytesAsString();
    std::string name = ini_ext ? "f.ini" : "f.txt";
    {
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string file = program_path(name);
    ini_cache_drop_all();

    static char big[BUF_LINE * 4];
    std::vector<char> tiny(small);
    int n = ini_read(nullptr, nullptr, "", big, sizeof big, file.c_str());
    ini_read(nullptr, nullptr, "", tiny.data(), small, file.c_str());
    std::vector<std::string> sections = names(big, n);
    for (size_t s = 0; s < sections.size() && s < 4; s++) {
        int k = ini_read(sections[s].c_str(), nullptr, "", big, sizeof big, file.c_str());
        std::vector<std::string> keys = names(big, k);
        for (size_t i = 0; i < keys.size() && i < 8; i++) {
            ini_read(sections[s].c_str(), keys[i].c_str(), "d", big, sizeof big, file.c_str());
            ini_read(sections[s].c_str(), keys[i].c_str(), nullptr, tiny.data(), small, file.c_str());
            if (std::strlen(tiny.data()) >= (size_t)small)
                abort();
        }
        TextLine *old = nullptr;
        TextLine *list = ini_read_numbered_list(sections[s].c_str(), "n", &old, file.c_str(), mode);
        list_free(&list);
    }
    int cut = -1;
    TextLine *lines = ini_file_read_section(file.c_str(), header.c_str(), mode, 0, &cut);
    if (cut < 0)
        abort();
    for (TextLine *l = lines; l; l = l->next)
        if (strnlen(l->text, TEXTLINE_MAX + 1) > (size_t)TEXTLINE_MAX)
            abort();
    // A plain file read whole (empty lines kept) writes back as lines that read the same.
    if (!ini_ext && mode == 1 && cut == 0) {
        const std::string again = program_path("again.txt");
        std::error_code ec;
        std::filesystem::remove(folder + "/again.txt", ec);
        if (!ini_file_write_section(again.c_str(), nullptr, lines))
            abort();
        int cut_again = -1;
        TextLine *reread = ini_file_read_section(again.c_str(), nullptr, 1, 0, &cut_again);
        TextLine *a = lines, *b = reread;
        for (; a && b; a = a->next, b = b->next)
            if (std::strcmp(a->text, b->text) != 0)
                abort();
        if (a || b || cut_again != 0)
            abort();
        list_free(&reread);
    }
    list_free(&lines);

    // A key written into whatever was there reads back after a flush and a fresh read.
    if (ini_ext && ini_write("fuzzsection", "fuzzkey", "value 1", file.c_str()) && ini_flush(file.c_str())) {
        ini_cache_drop_all();
        ini_read("fuzzsection", "fuzzkey", "", big, sizeof big, file.c_str());
        if (std::strcmp(big, "value 1") != 0)
            abort();
    }
    ini_cache_drop_all();
    return 0;
}
