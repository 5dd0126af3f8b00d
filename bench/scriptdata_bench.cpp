// Script data on its hot paths: $hfind over 100,000 items, /hsave and /hload of 100,000
// items (text and binary), a tick over 10,000 timed items, $decompress of a binary variable
// to 50 MB, $bfind of 4 bytes in 1 MB, 10,000 /bset with 1,000 live variables and a tick
// over 1,000 second timers. Each is printed as a ratio to a plain C++ computation of the
// same result measured in the same run (zlib's one-call uncompress for $decompress).
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_lines.h"

#include "core/match.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "extensions/binvar.h"
#include "extensions/compress.h"
#include "extensions/htable.h"
#include "extensions/timers.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/wiring.h"

namespace {

ServerConnection sdb_conn{};
// Volatile, so the compiler cannot drop baseline loops whose results are otherwise unused.
volatile size_t sdb_sink;

// Runs a command handler with its words.
int sdb_command(int (*handler)(CommandContext *), std::vector<std::string> words, int selector = 0)
{
    // Handlers take writable char pointers, so these point into the by-value copies in words. They
    // are valid only until this function returns, and the vector must not change size meanwhile.
    std::vector<char *> w;
    for (std::string &s : words)
        w.push_back(&s[0]);
    // The null pointer marks the end of the words for the handler.
    w.push_back(nullptr);
    // Shared by all calls and not cleared between them, so a handler may find text from the
    // previous command here.
    static char buf1[BUF_LINE], buf2[BUF_LINE];
    CommandContext cmd{};
    cmd.words = w.data();
    cmd.buf1 = buf1;
    cmd.buf2 = buf2;
    cmd.selector = selector;
    cmd.invocation = 1;
    return handler(&cmd);
}

// The clock the timer seam reports, in milliseconds. It moves only when main changes it, so which
// timers are due does not depend on real time.
uint64_t sdb_now;
// The entries are matched to the seam's fields by position, so their order must follow TimerSeam.
// The lambdas capture nothing, which lets them convert to plain function pointers.
const TimerSeam sdb_timer_seam = {
    [] { return sdb_now; },
    [](int *h, int *m, int *s) { *h = *m = *s = 0; },
    [](int, int) { return 1; },
    [](int) {},
    [](int *, int *) { return 0; },
    [](int) { return 0; },
    [](int) {},
    [](int, int) -> uintptr_t { return 0; },
    [](uintptr_t) {},
};

}  // namespace

// The sections run in order and share state: table t and names, filled for $hfind, are used again
// by the save, load and tick sections, until htable_free_all ends the life of t.
int main()
{
    wiring_install();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "quib_scriptdata_bench";
    std::filesystem::create_directories(dir);
    std::string folder = dir.string() + "/";
    // The commands below are given bare file names such as t.dat, and the benchmark then reads
    // them from this same directory.
    buf_copy(settings_folder, folder.c_str());
    sdb_conn.next = nullptr;
    conn_list = &sdb_conn;

    // ---- $hfind over 100,000 items against the same matches over a vector ----
    const int items = 100000;
    ScriptHashTable *t = htable_make("t", 10000);
    std::vector<std::string> names;
    for (int i = 0; i < items; i++) {
        // 1000003 is prime and larger than items, so no two names are equal; the largest product,
        // 99999 * 7919, still fits an int. Every tenth name gets an x, the only x in it: i = 0
        // gives item0x, i = 127 gives item5710. So *x* matches 10,000 names.
        names.push_back("item" + std::to_string(i * 7919 % 1000003) + (i % 10 == 0 ? "x" : ""));
        htable_set(t, names.back().c_str(), "value of the item", -1);
    }
    auto t0 = std::chrono::steady_clock::now();
    std::string found;
    for (int r = 0; r < 20; r++)
        found = bench_eval("$hfind(t,*x*,0,w)", &sdb_conn);
    double ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    // Summed over all 20 rounds, so it ends at 200,000 and is divided by 20 before being compared
    // with the identifier's answer.
    long count = 0;
    for (int r = 0; r < 20; r++)
        for (const std::string &n : names)
            count += text_match_wild("*x*", n.c_str(), 0);
    bench_report("$hfind(t,*x*,0,w) x20, 100,000 items", ours, seconds_since(t0));
    if (found != std::to_string(count / 20))
        printf("  mismatch: %s against %ld\n", found.c_str(), count / 20);

    // ---- /hsave and /hload of 100,000 items against writing and reading the same bytes ----
    for (const char *mode : {"-", "-b"}) {
        t0 = std::chrono::steady_clock::now();
        // mode[1] is the terminator for "-", which selects the text run with -o, and 'b' for "-b",
        // which is passed on as it is.
        sdb_command(cmd_hsave, {"hsave", mode[1] ? mode : "-o", "t", "t.dat"});
        double save = seconds_since(t0);
        std::string bytes;
        {
            // Read back outside both timings, so that the baseline writes exactly the bytes the
            // command produced.
            std::ifstream in(dir / "t.dat", std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        t0 = std::chrono::steady_clock::now();
        {
            // The inner block closes the file before the clock is read, so flushing counts towards
            // the baseline.
            std::ofstream out(dir / "plain.dat", std::ios::binary);
            out.write(bytes.data(), (std::streamsize)bytes.size());
        }
        double plain_save = seconds_since(t0);
        bench_report(mode[1] ? "/hsave -b of 100,000 items" : "/hsave of 100,000 items", save, plain_save);
        // A new table for each mode, made before the clock starts, so that the second load does
        // not find the first one's items.
        ScriptHashTable *u = htable_make("u", 10000);
        t0 = std::chrono::steady_clock::now();
        sdb_command(cmd_hload, {"hload", mode[1] ? mode : "-s", "u", "t.dat"});
        double load = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        std::unordered_map<std::string, std::string> plain;
        {
            // Lines are taken in pairs, the first as key and the second as value. The map is
            // destroyed only at the end of the iteration, outside the timing.
            std::ifstream in(dir / "plain.dat", std::ios::binary);
            std::string a, b;
            while (std::getline(in, a) && std::getline(in, b))
                plain[a] = b;
        }
        double plain_load = seconds_since(t0);
        bench_report(mode[1] ? "/hload -b of 100,000 items (vs getline map)" : "/hload of 100,000 items (vs getline map)",
                   load, plain_load);
        htable_free(u);
    }

    // ---- A tick over 10,000 timed items against finding and rewriting them ----
    for (int i = 0; i < 10000; i++) {
        // Selector 1 makes the shared cmd_hadd handler act as hinc. The names are the first 10,000
        // already in t, so no items are added.
        std::vector<std::string> w = {"hinc", "-c", "t", names[(size_t)i]};
        sdb_command(cmd_hadd, w, 1);
    }
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 10; r++)
        htable_timed_items(nullptr, 0);
    ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 10; r++)
        for (int i = 0; i < 10000; i++) {
            char number[30];
            snprintf(number, sizeof number, "%d", r);
            htable_set(t, names[(size_t)i].c_str(), number, -1);
        }
    bench_report("tick x10 with 10,000 timed items", ours, seconds_since(t0));
    htable_free_all();

    // ---- $decompress of a binary variable to 50 MB against zlib's one call ----
    std::string big(50u << 20, '\0');
    // The XOR value steps through 0 to 3, changing every 65,536 bytes, so the text is not one
    // unbroken repeat. At i = 65536 the letter is 'e' and the XOR value 1, giving 'd'.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)("quib text "[i % 10] ^ (i >> 16 & 3));
    std::vector<unsigned char> packed(compressBound(big.size()));
    // Goes in as the capacity of packed and comes back as the compressed size; only that many
    // bytes are copied into the variable.
    uLongf packed_len = packed.size();
    compress2(packed.data(), &packed_len, (const Bytef *)big.data(), big.size(), 6);
    TextLine *v = binvar_create("&z", (int)packed_len, 0);
    memcpy(binvar_data(v), packed.data(), packed_len);
    // The bytes were copied in directly rather than by a command, so the length is set by hand.
    binvar_length(v) = (intptr_t)packed_len;
    t0 = std::chrono::steady_clock::now();
    std::string r1 = bench_eval("$decompress(&z,b)", &sdb_conn);
    ours = seconds_since(t0);
    {
        // Allocated by the call and freed here. This runs after ours is taken and before t0 is
        // reset, so it counts in neither side of the ratio.
        unsigned char *raw = nullptr;
        size_t raw_len = 0;
        auto tm = std::chrono::steady_clock::now();
        decompress_memory(packed.data(), packed_len, &raw, &raw_len);
        printf("  (decompress_memory alone %.4f s)\n", seconds_since(tm));
        free(raw);
    }
    // The baseline knows the size and gets its buffer fresh, as ours does.
    t0 = std::chrono::steady_clock::now();
    unsigned char *out = (unsigned char *)malloc(big.size());
    uLongf out_len = big.size();
    uncompress(out, &out_len, packed.data(), packed_len);
    free(out);
    bench_report("$decompress(&z,b) to 50 MB (vs uncompress)", ours, seconds_since(t0));
    if (r1 != "1" || (size_t)binvar_length(v) != big.size())
        printf("  mismatch: %s, %ld bytes\n", r1.c_str(), (long)binvar_length(v));
    binvar_remove(v);

    // ---- $bfind of 4 bytes in 1 MB against memmem ----
    TextLine *m = binvar_create("&m", 1 << 20, 0);
    // Each byte is the previous one plus 31, modulo 251, so 1 is followed by 32 and the sequence 1
    // 2 3 4 cannot occur by itself.
    for (int i = 0; i < (1 << 20); i++)
        binvar_data(m)[i] = (char)(i * 31 % 251);
    // The only match starts 8 bytes before the end, so a search has to cross almost the whole
    // megabyte. It also means memmem below never returns null.
    memcpy(binvar_data(m) + (1 << 20) - 8, "\x01\x02\x03\x04", 4);
    binvar_length(m) = 1 << 20;
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 20; r++)
        found = bench_eval("$bfind(&m,1,1 2 3 4)", &sdb_conn);
    ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 20; r++)
        sdb_sink += (size_t)((const char *)memmem(binvar_data(m), 1 << 20, "\x01\x02\x03\x04", 4) - binvar_data(m));
    bench_report("$bfind of 4 bytes in 1 MB x20 (vs memmem)", ours, seconds_since(t0));
    binvar_remove(m);

    // ---- 10,000 /bset with 1,000 live variables against a map of vectors ----
    for (int i = 0; i < 1000; i++)
        sdb_command(cmd_bset, {"bset", "&v" + std::to_string(i), "1", "0"});
    t0 = std::chrono::steady_clock::now();
    // 7 and 1000 share no factor, so each run of 1,000 commands touches every variable once.
    // Positions count from 1 here and from 0 in the baseline: i = 63 writes positions 64 and 65,
    // there indexes 63 and 64.
    for (int i = 0; i < 10000; i++)
        sdb_command(cmd_bset, {"bset", "&v" + std::to_string(i * 7 % 1000), std::to_string(i % 64 + 1), "65", "66"});
    ours = seconds_since(t0);
    std::unordered_map<std::string, std::vector<unsigned char>> vars;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; i++) {
        std::vector<unsigned char> &bytes = vars["&v" + std::to_string(i * 7 % 1000)];
        size_t at = (size_t)(i % 64);
        if (bytes.size() < at + 2)
            bytes.resize(at + 2);
        bytes[at] = 65;
        bytes[at + 1] = 66;
    }
    bench_report("10,000 /bset, 1,000 live variables (vs map)", ours, seconds_since(t0));
    list_free(&binvar_list);

    // ---- A tick over 1,000 second timers, none due, against walking the list ----
    timer_set_seam(&sdb_timer_seam);
    sdb_now = 1000000;
    for (int i = 0; i < 1000; i++)
        sdb_command(cmd_timer, {"timer" + std::to_string(i), "-o", "0", "60", "echo"});
    // One second of the 60-second interval passes, so the ticks examine every timer and run none.
    sdb_now += 1000;
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 100; r++)
        timer_run_due(nullptr);
    ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 100; r++)
        for (ScriptTimer *x = script_timers; x; x = x->next)
            sdb_sink += (size_t)(sdb_now - (uint64_t)x->time >= 59500);
    bench_report("tick x100 over 1,000 second timers", ours, seconds_since(t0));
    // Ends only because timer_free takes the head out of script_timers. Done while the seam is
    // still installed.
    while (script_timers)
        timer_free(script_timers);
    timer_set_seam(nullptr);

    // With an error code, a failed clean-up does not throw after the results are printed.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
