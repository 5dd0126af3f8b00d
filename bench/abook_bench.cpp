// The address book is read afresh on every use: the Users page lists every nick, each
// selection reads one entry, and each save rewrites the whole file. Times a book of 5,000
// entries for the listing, a lookup of the last entry (the reader walks the file up to it)
// and one save, each beside a baseline of the same run that only does the file work the
// task cannot avoid: reading every line for the first two, reading the file and writing it
// once to a new file that replaces the old for the save.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_irc.h"
#include "bench_lines.h"

#include "core/settings.h"
#include "dialogs/abook.h"
#include "dialogs/services.h"
#include "app/wiring.h"

namespace {

constexpr int ENTRIES = 5000;

void write_book(const std::string &path)
{
    FILE *fp = std::fopen(path.c_str(), "wb");
    for (int i = 0; i < ENTRIES; i++)
        std::fprintf(fp,
                     "\r\n[nick%d]\r\nname=Full Name %d\r\nemail=user%d@example.org\r\nwebsite=http://example.org/%d\r\n"
                     "ipaddr=10.0.%d.%d\r\nnote1=met on the network in the autumn\r\nnote2=\r\nnote3=likes long lines\r\n",
                     i, i, i, i, i / 256, i % 256);
    std::fclose(fp);
}

// Every line read, sections counted, and with names set each section's name appended to a
// list: what any lookup, and any listing, must at least do.
long read_lines(const std::string &path, bool names)
{
    FILE *fp = std::fopen(path.c_str(), "rb");
    char line[BUF_LINE];
    long sections = 0;
    TextLine *list = nullptr;
    while (std::fgets(line, sizeof line, fp))
        if (line[0] == '[') {
            sections++;
            if (names)
                list = list_append(list, (const char *)line + 1, 0);
        }
    std::fclose(fp);
    list_free(&list);
    return sections;
}

long count(TextLine *list)
{
    long n = 0;
    for (TextLine *t = list; t; t = t->next)
        n++;
    return n;
}

// The file read whole and written whole to a new file that replaces it.
void copy_book(const std::string &path)
{
    FILE *in = std::fopen(path.c_str(), "rb");
    std::string data;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        data.append(chunk, n);
    std::fclose(in);
    std::string tmp = path + ".tmp";
    FILE *out = std::fopen(tmp.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), out);
    std::fclose(out);
    std::filesystem::rename(tmp, path);
}

}  // namespace

int main()
{
    wiring_install();
    bench_pin_to_this_cpu();
    BenchSettingsFolder settings("abook_bench");
    std::string path = (settings.folder / "addrbk.ini").string();
    buf_copy(settings_addrbk_file, path.c_str());
    write_book(path);

    long listed = 0, found = 0, baseline_found = 0;
    double ours = bench_best_of_three([&] {
        TextLine *names = abook_read_file(nullptr, 0);
        listed = count(names);
        list_free(&names);
    });
    double base = bench_best_of_three([&] { baseline_found = read_lines(path, true); });
    std::printf("%ld names listed, %ld sections read by the baseline\n", listed, baseline_found);
    bench_report("listing 5,000 entries (mode 0)", ours, base);

    ours = bench_best_of_three([&] {
        TextLine *entry = abook_read_file("NICK4999", 1);
        found = count(entry);
        list_free(&entry);
    });
    base = bench_best_of_three([&] { baseline_found = read_lines(path, false); });
    std::printf("the last entry has %ld lines\n", found);
    bench_report("lookup of the last of 5,000 entries (mode 1)", ours, base);

    // A save moves the entry to the end: saving the first one each round keeps the work alike.
    AbookEntry entry;
    std::memset(&entry, 0, sizeof entry);
    buf_copy(entry.name, "Saved Name");
    buf_copy(entry.email, "saved@example.org");
    entry.notes = "first\r\n\r\nthird\r\n";
    int round = 0, saved = 1;
    ours = bench_best_of_three([&] {
        std::snprintf(entry.nick, sizeof entry.nick, "nick%d", round++);
        saved &= abook_write_entry(&entry);
    });
    base = bench_best_of_three([&] { copy_book(path); });
    TextLine *names = abook_read_file(nullptr, 0);
    std::printf("saves %s, %ld entries after them\n", saved ? "done" : "FAILED", count(names));
    list_free(&names);
    bench_report("one save into 5,000 entries", ours, base);
    return 0;
}
