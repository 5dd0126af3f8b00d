// Script timers: creating, listing, stopping and running them. The system's clocks and
// timers are behind a seam (timers_win.cpp, timers_host.cpp).
#include "extensions/timers.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUIB_TIMER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIB_TIMER_ASAN 1
#endif
#endif
#ifdef QUIB_TIMER_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <strings.h>
#include <vector>

#include "core/ids.h"
#include "core/match.h"
#include "core/resstr.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/colour.h"
#include "events/services.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

// The head of the list, linked through next. New timers go to its end, and timer_run_due sorts it
// by last-run time and then by name, so walks and the positions that $timer gives follow that
// order, not the order in which the timers were made.
ScriptTimer *script_timers = nullptr;
// Filled by timer_create once a start has succeeded, so a failed start leaves the earlier name in
// place. The name stays here after its timer has been freed.
char timer_last_name[BUF_NAME];

// Ids of string-table texts. Where a text is used as a format, its conversions must match what the
// caller passes: a name for timer_say_name, a count and then a pattern for timer_say_count, an
// interval and then the command for the two delay texts.
enum {
    STR_TIMER_HALTED = 5501,
    STR_TIMER_ALL_HALTED = 5502,
    STR_TIMER_MATCHING_HALTED = 5504,
    STR_TIMER_MATCHING_RUN = 5505,
    STR_TIMER_NONE = 5506,
    STR_TIMER_HEADER = 5507,
    STR_TIMER_LINE = 5508,
    STR_TIMER_NOT_ACTIVE = 5509,
    STR_TIMER_BAD_TIME = 5510,
    STR_TIMER_ACTIVATED = 5511,
    STR_TIMER_TIMES = 5512,
    STR_TIMER_MS_DELAY = 5513,
    STR_TIMER_S_DELAY = 5514,
    STR_TIMER_NO_MEMORY = 5515,
    STR_TIMER_PAUSED = 5516,
    STR_TIMER_RESUMED = 5517,
};

// Catch-up passes of one tick, and restarts of one high-resolution tick.
constexpr int TIMER_MAX_PASSES = 100;

static const TimerSeam *timer_seam_now = nullptr;
// While non-zero the tick runs no timers (a timer's command is running).
static int timer_guard;
// 1 from the moment a tick is claimed in timer_mm_take_post until timer_on_mm_tick has finished
// with it or its post has failed.
static std::atomic<int> timer_mm_posted{0};
static uintptr_t timer_mm_handle;
static int timer_mm_current_period;
static int timer_mm_resolution;

static const TimerSeam *tseam()
{
    return timer_seam_now ? timer_seam_now : timer_system_seam();
}

// Null brings the system's seam back. Handles and ids are given back to whichever seam is set at
// that moment, so a change belongs where no system timer is running.
void timer_set_seam(const TimerSeam *seam)
{
    timer_seam_now = seam;
}

// The exchange turns 0 into 1 in one atomic step, so of several callers just one gets 1 and has a
// tick to post. The others get 0 until the flag is cleared, which keeps ticks from piling up while
// one is waiting or being handled.
int timer_mm_take_post()
{
    int expected = 0;
    return timer_mm_posted.compare_exchange_strong(expected, 1) ? 1 : 0;
}

void timer_on_mm_post_failed()
{
    timer_mm_posted = 0;
}

// ---- Finding records ---------------------------------------------------------------------------
// Hundreds or thousands of timers are made, run and freed in one tick: the live records, their
// serials, their names and the numbers taken as names are kept in step with the list, so that
// none of these needs a walk of it.

namespace {

// Open addressing with linear probing over a power-of-two table at most half full: no node is
// allocated per record, and a tick that frees ten thousand timers frees no index nodes.
struct TimerSlot {
    ScriptTimer *timer;  // null: empty
    uint64_t hash;
};
// slots is empty until the first put and then holds a power of two, 64 at first, which the index
// masks depend on. count is the number of filled slots.
struct TimerTable {
    std::vector<TimerSlot> slots;
    size_t count = 0;
};

void timer_table_put(TimerTable &table, ScriptTimer *t, uint64_t hash);

// A record's home slot depends on the table size, so the records are put in afresh by their stored
// hashes instead of being copied over. The new table is twice as large, so these puts do not make
// it grow again.
void timer_table_grow(TimerTable &table)
{
    std::vector<TimerSlot> old;
    old.swap(table.slots);
    table.slots.assign(old.empty() ? 64 : old.size() * 2, TimerSlot{nullptr, 0});
    table.count = 0;
    for (const TimerSlot &s : old)
        if (s.timer)
            timer_table_put(table, s.timer, s.hash);
}

// Does not look for an equal entry: the caller has to do that first. Growth comes before the mask
// is taken, since it changes the size. With 64 slots, 32 records fit and the 33rd grows the table
// to 128; the free half is what lets the probing loop end.
void timer_table_put(TimerTable &table, ScriptTimer *t, uint64_t hash)
{
    if ((table.count + 1) * 2 > table.slots.size())
        timer_table_grow(table);
    size_t mask = table.slots.size() - 1;
    size_t i = hash & mask;
    while (table.slots[i].timer)
        i = (i + 1) & mask;
    table.slots[i] = {t, hash};
    table.count++;
}

// The slot holding a record that `same` accepts, or -1.
template <typename Same>
long timer_table_find(const TimerTable &table, uint64_t hash, const Same &same)
{
    // With no slots the mask below would wrap round to the largest size_t and the loop would index
    // an empty vector.
    if (table.slots.empty())
        return -1;
    size_t mask = table.slots.size() - 1;
    // The search ends at the first empty slot, so a run of colliding records must have no gap in
    // it; timer_table_erase keeps that true. The hashes are compared first, which spares a name
    // comparison for records that merely share the run.
    for (size_t i = hash & mask; table.slots[i].timer; i = (i + 1) & mask)
        if (table.slots[i].hash == hash && same(table.slots[i].timer))
            return (long)i;
    return -1;
}

// Empties a slot and moves back the records after it that could not sit in their home slot.
void timer_table_erase(TimerTable &table, size_t i)
{
    size_t mask = table.slots.size() - 1;
    size_t j = i;
    // i is the hole and j looks for a record to fill it. Say slots 10, 11 and 12 hold records with
    // homes 10, 10 and 11, and slot 10 is erased: the record in 11 moves to 10, the one in 12
    // moves to 11, and slot 12 ends up empty. A record in slot 12 whose home is 12 would have
    // stayed.
    for (;;) {
        j = (j + 1) & mask;
        if (!table.slots[j].timer)
            break;
        size_t home = table.slots[j].hash & mask;
        // Stays when its home lies cyclically in (i, j].
        if (i <= j ? (i < home && home <= j) : (i < home || home <= j))
            continue;
        table.slots[i] = table.slots[j];
        i = j;
    }
    table.slots[i] = {nullptr, 0};
    table.count--;
}

// FNV-1a over the ASCII-lowered name, so that names equal but for case meet.
uint64_t timer_name_hash(const char *name)
{
    uint64_t h = 1469598103934665603ull;
    for (const char *p = name; *p; p++) {
        h ^= text_lower_ascii(*p);
        h *= 1099511628211ull;
    }
    return h;
}

// Must fold case just as timer_name_hash does, or two names equal here could have different hashes
// and not be found. The last comparison is true when both names ended together: "ab" and "abc"
// stop with one at its end and the other at c.
int timer_names_equal(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (text_lower_ascii(*a) != text_lower_ascii(*b))
            return 0;
    return *a == *b;
}

TimerTable timer_names;  // by name, without regard to ASCII case
// A serial is a slot of timer_by_slot in its low half and that slot's use count in its high
// half: a run finds its record again by it, and a record made later in the same slot is not it.
std::vector<ScriptTimer *> timer_by_slot;
std::vector<uint32_t> timer_slot_uses;
std::vector<uint32_t> timer_free_slots;
// Records come from blocks kept while any timer lives, so that a record is told live by its
// address and serial alone (a spare one has serial 0), and a tick walks records that lie
// close together. The blocks are sorted by address; spare records are chained by next.
constexpr size_t TIMER_BLOCK = 128;
std::vector<ScriptTimer *> timer_blocks;
ScriptTimer *timer_spare;
size_t timer_live_count;

// Under the address sanitizer a spare record is poisoned but for its serial and link, so a
// touch of a freed timer is still reported.
void timer_record_poison(ScriptTimer *t, int poison)
{
#ifdef QUIB_TIMER_ASAN
    char *at = (char *)t;
    const size_t serial = offsetof(ScriptTimer, serial), next = offsetof(ScriptTimer, next);
    static_assert(offsetof(ScriptTimer, serial) % 8 == 0 && offsetof(ScriptTimer, next) % 8 == 0, "poisoned in words");
    if (poison) {
        // The three regions are the bytes before serial, between serial and next, and after next.
        // They need serial to lie before next and each to take 8 bytes. Those two stay readable
        // because timer_record_live reads the serial of a spare record and timer_record_new reads
        // its link.
        ASAN_POISON_MEMORY_REGION(at, serial);
        ASAN_POISON_MEMORY_REGION(at + serial + 8, next - serial - 8);
        ASAN_POISON_MEMORY_REGION(at + next + 8, sizeof *t - next - 8);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(at, sizeof *t);
    }
#else
    (void)t;
    (void)poison;
#endif
}

// Gives a zeroed record, or null when memory runs out. It is in no list and its serial is 0, so
// timer_is_valid does not accept it until timer_track has given it one.
ScriptTimer *timer_record_new()
{
    if (!timer_spare) {
        ScriptTimer *block = (ScriptTimer *)calloc(TIMER_BLOCK, sizeof(ScriptTimer));
        if (!block)
            return nullptr;
        auto at = std::upper_bound(timer_blocks.begin(), timer_blocks.end(), block,
                                   [](const ScriptTimer *a, const ScriptTimer *b) { return (uintptr_t)a < (uintptr_t)b; });
        timer_blocks.insert(at, block);
        // Chained from the last record to the first, so that the block is handed out in rising
        // address order and timers made one after another lie side by side.
        for (size_t i = TIMER_BLOCK; i-- > 0;) {
            block[i].next = timer_spare;
            timer_spare = &block[i];
            timer_record_poison(&block[i], 1);
        }
    }
    ScriptTimer *t = timer_spare;
    timer_spare = t->next;
    timer_record_poison(t, 0);
    // A reused record still holds the fields of its former timer, so all of it is cleared, not
    // just what a fresh block would need.
    memset((void *)t, 0, sizeof *t);
    return t;
}

// Takes back the record alone: its command must have been freed before, and the record must be out
// of the list because next is reused for the spare chain. Poisoning comes last, after the writes.
void timer_record_free(ScriptTimer *t)
{
    t->serial = 0;
    t->next = timer_spare;
    timer_spare = t;
    timer_record_poison(t, 1);
}

// Gives the blocks back once no timer is left.
void timer_blocks_trim()
{
    if (timer_live_count)
        return;
    for (ScriptTimer *block : timer_blocks) {
#ifdef QUIB_TIMER_ASAN
        ASAN_UNPOISON_MEMORY_REGION(block, TIMER_BLOCK * sizeof *block);
#endif
        free(block);
    }
    // With the block list empty, timer_record_live answers 0 for an old pointer without reading
    // the memory it points to.
    timer_blocks.clear();
    timer_spare = nullptr;
}

// Reads through p only after its address is shown to be the start of a record in a known block, so
// a freed or foreign pointer can be asked about. The one block that can hold it is the last that
// starts at or below it. A record reused for a newer timer also passes; code that must find the
// same timer again keeps its serial instead.
int timer_record_live(const ScriptTimer *p)
{
    uintptr_t at = (uintptr_t)p;
    auto it = std::upper_bound(timer_blocks.begin(), timer_blocks.end(), at,
                               [](uintptr_t a, const ScriptTimer *b) { return a < (uintptr_t)b; });
    if (it == timer_blocks.begin())
        return 0;
    uintptr_t offset = at - (uintptr_t)*--it;
    if (offset >= TIMER_BLOCK * sizeof(ScriptTimer) || offset % sizeof(ScriptTimer))
        return 0;
    return p->serial != 0;
}

// Live timers that follow the active connection: while there are none, a tick need not walk
// the list to move them.
int timer_follow_count;
// Bit n set: a timer is named n. Numbers past the end are not kept; the lowest free number is
// never among them while fewer timers than that exist.
std::vector<uint64_t> timer_numbers;
size_t timer_numbers_first_gap;  // no word before this one has a free bit
// The last record, kept so that appending needs no walk. timer_append checks it before use and
// finds the end by walking when it does not fit.
ScriptTimer *timer_tail;
// Keeps the bitmap within 512 KiB (4,194,304 bits). Without a limit, one timer with a huge number
// for a name would size it to match.
constexpr long TIMER_NUMBERS_MAX = 1L << 22;

// The number a name is written as ("7", not "07" or "+7"), else 0.
long timer_name_number(const char *name)
{
    if (name[0] < '1' || name[0] > '9')
        return 0;
    long n = 0;
    for (const char *p = name; *p; p++) {
        // The limit is tested before the multiplication, so n stays below about 42 million and
        // cannot overflow a 32-bit long. A name such as "12a" gives 0, as it is not a number
        // throughout.
        if (!isdigit((unsigned char)*p) || n >= TIMER_NUMBERS_MAX)
            return 0;
        n = n * 10 + (*p - '0');
    }
    return n < TIMER_NUMBERS_MAX ? n : 0;
}

void timer_number_mark(const char *name, int taken)
{
    long n = timer_name_number(name);
    if (!n)
        return;
    // Number 70, for example, is bit 6 of word 1.
    size_t word = (size_t)n / 64;
    if (word >= timer_numbers.size()) {
        // A number beyond the bitmap was not recorded, so there is nothing to clear and no reason
        // to grow.
        if (!taken)
            return;
        if (timer_numbers.empty())
            timer_numbers.push_back(1);  // no timer is named 0
        timer_numbers.resize(word + 1, 0);
    }
    uint64_t bit = 1ull << (n % 64);
    if (taken) {
        timer_numbers[word] |= bit;
    } else {
        timer_numbers[word] &= ~bit;
        // A freed number may lie before the first word known to have a gap. Moving the mark back
        // lets timer_free_number hand that number out again.
        if (word < timer_numbers_first_gap)
            timer_numbers_first_gap = word;
    }
}

long timer_name_find(const char *name, uint64_t hash)
{
    return timer_table_find(timer_names, hash, [name](const ScriptTimer *t) { return timer_names_equal(t->name, name); });
}

void timer_name_index(ScriptTimer *t)
{
    if (!t->name[0])
        return;
    // The hash is kept in the record so that timer_name_unindex can go to the right slot without
    // reading the name again.
    uint64_t hash = t->name_hash = timer_name_hash(t->name);
    long i = timer_name_find(t->name, hash);
    // A name already in the table passes to the newer record, so that one name has one entry.
    if (i >= 0)
        timer_names.slots[i].timer = t;
    else
        timer_table_put(timer_names, t, hash);
    timer_number_mark(t->name, 1);
}

// Must run while the name is still in the record, since the number to release is read from it. It
// looks for this very record, not for an equal name, so an entry that has passed to another timer
// stays and its number remains taken.
void timer_name_unindex(ScriptTimer *t)
{
    if (!t->name[0])
        return;
    long i = timer_table_find(timer_names, t->name_hash, [t](const ScriptTimer *x) { return x == t; });
    if (i >= 0) {
        timer_table_erase(timer_names, (size_t)i);
        timer_number_mark(t->name, 0);
    }
}

// The name and follow_active must be set before this call, as both are indexed or counted here.
// timer_untrack subtracts by the same field, so changing follow_active on a tracked timer would
// put timer_follow_count out of step.
void timer_track(ScriptTimer *t)
{
    uint32_t slot;
    if (!timer_free_slots.empty()) {
        slot = timer_free_slots.back();
        timer_free_slots.pop_back();
    } else {
        slot = (uint32_t)timer_by_slot.size();
        timer_by_slot.push_back(nullptr);
        timer_slot_uses.push_back(0);
    }
    timer_by_slot[slot] = t;
    // The use count is raised first, so the first timer in slot 0 already has a serial other than
    // 0, the mark of a spare record. The third timer to use slot 5 gets 3 in the high half and 5
    // in the low half.
    t->serial = (uint64_t)++timer_slot_uses[slot] << 32 | slot;
    timer_name_index(t);
    timer_live_count++;
    timer_follow_count += t->follow_active != 0;
}

// Needs the serial and the name, so it comes before timer_record_free. The slot's use count is
// left alone: the next timer there counts on from it, and the old serial does not match.
void timer_untrack(ScriptTimer *t)
{
    timer_name_unindex(t);
    timer_live_count--;
    timer_follow_count -= t->follow_active != 0;
    uint32_t slot = (uint32_t)t->serial;
    if (slot < timer_by_slot.size() && timer_by_slot[slot] == t) {
        timer_by_slot[slot] = nullptr;
        timer_free_slots.push_back(slot);
    }
}

}  // namespace

int timer_is_valid(const ScriptTimer *timer)
{
    return timer && timer_record_live(timer) ? 1 : 0;
}

int stimer_id_in_use(int id)
{
    for (ScriptTimer *t = script_timers; t; t = t->next)
        if (t->timer_id == id) return 1;
    return 0;
}

// Compares rather than subtracts, because the times are 64-bit milliseconds and their difference
// need not fit an int. Equal times fall back to the name, without regard to case.
static int timer_order(const ScriptTimer *a, const ScriptTimer *b)
{
    if (a->time != b->time)
        return a->time < b->time ? -1 : 1;
    return sort_nocase(a->name, b->name);
}

// Touches neither script_timers nor timer_tail: the caller stores the returned head and finds the
// tail again.
ScriptTimer *timer_list_sort(ScriptTimer *head)
{
    // Every tick sorts the list, and timers that ran together stay in order: the merge is
    // stable, so a list already in order comes back as it is.
    const ScriptTimer *t = head;
    while (t && t->next && timer_order(t, t->next) <= 0)
        t = t->next;
    if (!t || !t->next)
        return head;
    return sort_merge(head, timer_order);
}

// Gives null once the timer is gone, whether its slot is empty or taken by a newer one. No freed
// record is touched, because timer_untrack empties the slot before the record is given back.
static ScriptTimer *timer_by_serial(uint64_t serial)
{
    uint32_t slot = (uint32_t)serial;
    ScriptTimer *t = slot < timer_by_slot.size() ? timer_by_slot[slot] : nullptr;
    return t && t->serial == serial ? t : nullptr;
}

static ScriptTimer *timer_by_name(const char *name)
{
    if (!name[0]) {
        // Only a timer whose run is under way while another takes its name has none.
        for (ScriptTimer *t = script_timers; t; t = t->next)
            if (!t->name[0])
                return t;
        return nullptr;
    }
    long i = timer_name_find(name, timer_name_hash(name));
    return i >= 0 ? timer_names.slots[i].timer : nullptr;
}

// The script file that made the timer while that file is still loaded; else none, forgotten.
static ScriptFile *timer_file(ScriptTimer *t)
{
    // The address alone is not enough: another file may since have been loaded at the same place,
    // and the id tells them apart.
    if (t->file && script_hooks.scriptfile_is_valid &&
        (!script_hooks.scriptfile_is_valid(t->file) || t->file->id != t->file_id))
        t->file = nullptr;
    return t->file;
}

void timer_retarget_file(const ScriptFile *from, ScriptFile *to)
{
    // Null stands for timers made outside a script file; without this test they would all be moved
    // to the new file. The old pointer is compared but not followed, so it may already be dead.
    if (!from)
        return;
    for (ScriptTimer *t = script_timers; t; t = t->next)
        if (t->file == from) {
            t->file = to;
            // The id must go with the pointer, or timer_file would take the new file for a
            // stranger and drop it.
            t->file_id = to ? to->id : 0;
        }
}

static void timer_say(HWND window, const char *text)
{
    script_print(window, text, colour_ref(COLOUR_INFO));
}

// A format whose one conversion is %s is filled in by copying the text before it, the name and the
// text after it, which is cheaper than snprintf; other conversions still go to snprintf. "Timer %s
// halted" with the name 7 becomes "Timer 7 halted". Text that does not fit is cut off, and the
// result is terminated.
void timer_format_name(char *out, size_t size, const char *format, const char *name)
{
    const char *mark = strchr(format, '%');
    if (mark && (mark[1] != 's' || strchr(mark + 2, '%'))) {
        snprintf(out, size, format, name);
        return;
    }
    // Nothing can be written into no room, and size - 1 below would wrap.
    if (!size)
        return;
    size_t n = 0;
    auto put = [&](const char *text, size_t length) {
        size_t room = size - 1 - n;
        if (length > room)
            length = room;
        memcpy(out + n, text, length);
        n += length;
    };
    if (!mark) {
        put(format, strlen(format));
    } else {
        put(format, (size_t)(mark - format));
        put(name, strlen(name));
        put(mark + 2, strlen(mark + 2));
    }
    out[n] = 0;
}

static void timer_say_name(HWND window, int id, const char *name)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    timer_format_name(text, sizeof text, format, name);
    timer_say(window, text);
}

// The halted message's format, fetched at most once per tick: a tick may end thousands of
// timers, and fetching a string-table text costs more than filling it in.
static char timer_halted_format[BUF_LINE];
static int timer_halted_format_ready;

static void timer_say_halted(HWND window, const char *name)
{
    if (!timer_halted_format_ready) {
        res_string(STR_TIMER_HALTED, timer_halted_format);
        timer_halted_format_ready = 1;
    }
    char text[BUF_LINE];
    timer_format_name(text, sizeof text, timer_halted_format, name);
    timer_say(window, text);
}

static void timer_say_count(HWND window, int id, int count, const char *pattern)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    snprintf(text, sizeof text, format, count, pattern);
    timer_say(window, text);
}

static HWND timer_window(ScriptTimer *t)
{
    // The timer's window may have been closed since it was made. The connection's status window
    // then takes its place, and the choice is stored for later runs. Without a valid connection
    // the old handle is returned as it stands.
    if (!win_find_by_hwnd(t->window) && conn_is_valid(t->connection))
        t->window = t->connection->status_window;
    return t->window;
}

// ---- The shared high-resolution timer --------------------------------------------------------

int timer_mm_period()
{
    // One system timer serves all the high-resolution timers, so it must tick at a divisor of each
    // interval: 20 and 50 give 10, and adding 7 gives 1. timer_is_due then passes over the ticks
    // that are too early for a given timer. 0 means that no timer needs it.
    int period = 0;
    for (ScriptTimer *t = script_timers; t; t = t->next)
        if (t->mm_timer)
            period = period ? std::gcd(period, t->interval) : t->interval;
    return period > 0 ? period : period < 0 ? 1 : 0;
}

static void timer_mm_mark(uintptr_t handle)
{
    // mm_timer is a flag as much as a handle: non-zero marks a timer as served by the shared one,
    // and each restart replaces the value with the new handle.
    for (ScriptTimer *t = script_timers; t; t = t->next)
        if (t->mm_timer)
            t->mm_timer = handle;
}

// Restarts the shared timer with the common period: 1, or 0 when it cannot run.
static int timer_mm_restart()
{
    if (timer_mm_handle)
        tseam()->mm_kill(timer_mm_handle);
    timer_mm_handle = 0;
    int period = timer_mm_period();
    timer_mm_current_period = period;
    if (!period)
        return 0;
    timer_mm_handle = tseam()->mm_start(period, timer_mm_resolution);
    if (!timer_mm_handle)
        return 0;
    timer_mm_mark(timer_mm_handle);
    return 1;
}

static int timer_mm_start(ScriptTimer *timer)
{
    // A non-zero resolution records that mm_begin_period has been called and must be matched by
    // mm_end_period with the same value, which timer_mm_update does once the last high-resolution
    // timer has gone.
    if (!timer_mm_resolution) {
        int lo = 0, hi = 0;
        if (!tseam()->mm_caps(&lo, &hi) || hi <= 0)
            return 0;
        // At least 10 and within the range the system reports: a minimum of 1 gives 10, a minimum
        // of 15 gives 15, and a maximum of 5 gives 5.
        int resolution = lo > 10 ? lo : 10;
        if (resolution > hi)
            resolution = hi;
        if (!tseam()->mm_begin_period(resolution))
            return 0;
        timer_mm_resolution = resolution;
    }
    // Marked before the restart, because timer_mm_period counts marked timers alone. For the same
    // reason the timer must already be in the list. On failure the mark is taken off again and the
    // period worked out without it.
    timer->mm_timer = 1;
    if (!timer_mm_restart()) {
        timer->mm_timer = 0;
        timer_mm_update();
        return 0;
    }
    return 1;
}

void timer_mm_update()
{
    if (!timer_mm_resolution)
        return;
    int period = timer_mm_period();
    if (!period) {
        if (timer_mm_handle)
            tseam()->mm_kill(timer_mm_handle);
        timer_mm_handle = 0;
        timer_mm_current_period = 0;
        tseam()->mm_end_period(timer_mm_resolution);
        timer_mm_resolution = 0;
        return;
    }
    // Restarting would begin a new wait for every timer sharing it, so it is left running while
    // the period holds. With 20 and 40, losing the 40 changes nothing; losing the 20 slows it to
    // 40.
    if (period != timer_mm_current_period)
        timer_mm_restart();
}

// ---- Freeing ---------------------------------------------------------------------------------

// Takes the record out of the list; `link` (when known) is the pointer that points at it.
static void timer_unlink(ScriptTimer *timer, ScriptTimer **link = nullptr)
{
    if (!link)
        for (ScriptTimer **p = &script_timers; *p; p = &(*p)->next)
            if (*p == timer) {
                link = p;
                break;
            }
    if (!link)
        return;
    *link = timer->next;
    // When the last record leaves, its predecessor becomes the tail. link is then the address of
    // the predecessor's next field, so stepping back by that field's offset gives the predecessor
    // itself.
    if (timer_tail == timer)
        timer_tail = link == &script_timers ? nullptr : (ScriptTimer *)((char *)link - offsetof(ScriptTimer, next));
}

// Links a new record at the end of the list.
static void timer_append(ScriptTimer *timer)
{
    // The stored tail is used only if it is live and has nothing after it; otherwise the end is
    // found by walking. A null tail here means that the new record becomes the head.
    if (!script_timers) {
        timer_tail = nullptr;
    } else if (!timer_is_valid(timer_tail) || timer_tail->next) {
        for (timer_tail = script_timers; timer_tail->next; timer_tail = timer_tail->next) {
        }
    }
    timer->next = nullptr;
    if (timer_tail)
        timer_tail->next = timer;
    else
        script_timers = timer;
    timer_tail = timer;
}

// Frees without touching the shared timer: 1 when the timer was high-resolution.
static int timer_release(ScriptTimer *timer, ScriptTimer **link = nullptr)
{
    // The order matters: the list needs next, untracking needs the serial and the name, and the
    // record goes after its last use. Trimming may free the very block it lay in, so it comes at
    // the end. Callers that free many timers gather the results and call timer_mm_update once.
    timer_unlink(timer, link);
    timer_untrack(timer);
    if (timer->timer_id)
        tseam()->window_timer_kill(timer->timer_id);
    int mm = timer->mm_timer != 0;
    free(timer->command);
    timer_record_free(timer);
    timer_blocks_trim();
    return mm;
}

void timer_free(ScriptTimer *timer)
{
    if (!timer_is_valid(timer))
        return;
    if (timer_release(timer))
        timer_mm_update();
}

static int timer_other_connected(ServerConnection *conn)
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c != conn && conn_is_connected(c))
            return 1;
    return 0;
}

void timer_free_by_mode(int mode, ServerConnection *conn, ServerConnection *new_conn)
{
    int mm = 0;
    // Whatever the mode, timers whose connection is no longer valid are dropped. Mode 1 also drops
    // all timers of conn, and mode 2 the finished ones. Mode 3 drops those of conn that are not
    // offline timers, sparing the ones that follow the active connection while another is
    // connected. Mode 4 moves the following ones to new_conn and drops the rest of conn's.
    int others = mode == 3 ? timer_other_connected(conn) : 0;
    for (ScriptTimer **link = &script_timers, *t; (t = *link);) {
        int drop = !conn_is_valid(t->connection);
        int mine = conn && t->connection == conn;
        switch (mode) {
        case 1: drop |= mine; break;
        case 2: drop |= t->repetitions == -1; break;
        case 3: drop |= mine && !t->offline && !(t->follow_active && others); break;
        case 4:
            if (mine && t->follow_active && conn_is_valid(new_conn)) {
                t->connection = new_conn;
                t->window = new_conn->status_window;
            } else {
                drop |= mine;
            }
            break;
        }
        // After a release, link already points at the successor, so it moves on only when the
        // timer stays.
        if (drop)
            mm |= timer_release(t, link);
        else
            link = &t->next;
    }
    if (mm)
        timer_mm_update();
}

// ---- Running -----------------------------------------------------------------------------------

// The due test and the next last-run time. 1 due; *again when a catch-up timer owes another run.
static int timer_is_due(ScriptTimer *t, uint64_t now, int *again)
{
    int64_t interval = t->millis ? (int64_t)t->interval : (int64_t)t->interval * 1000;
    // A tick may come a little early, so a tenth of the interval, at most 500 ms, is forgiven. A
    // timer of 1 second is due after 900 ms, one of 10 seconds after 9,500. A start time later
    // than now gives a negative elapsed time and is not due.
    int64_t tolerance = interval / 10 > 500 ? 500 : interval / 10;
    int64_t step = interval - tolerance;
    int64_t elapsed = (int64_t)now - t->time;
    if (elapsed < step)
        return 0;
    // A catch-up timer moves its time on by one step, not to now, so that missed runs remain owed.
    // At 1 second with 2,000 ms elapsed, 1,100 remain after the step, which is at least an
    // interval, so another pass is asked for; that pass leaves 200 and asks for none. Other timers
    // run once and drop what they missed.
    if (t->catch_up) {
        if (elapsed - step >= interval)
            *again = 1;
        t->time += step;
    } else {
        t->time = (int64_t)now;
    }
    return 1;
}

// One run of a due timer's command. Returns the successor to walk on with (none to stop).
static ScriptTimer *timer_run_one(ScriptTimer *t, int single)
{
    // Serials, not pointers, are carried across the command, which may free this timer or the next
    // and let their records be reused.
    uint64_t serial = t->serial;
    uint64_t next_serial = t->next ? t->next->serial : 0;
    // Copied: the command may free the timer. Only the text: zeroing the rest of the line
    // cost as much as a short command's run.
    char command[BUF_LINE];
    const size_t length = t->command ? strnlen(t->command, BUF_LINE_CAP) : 0;
    memcpy(command, t->command ? t->command : "", length);
    command[length] = 0;
    HWND window = timer_window(t);
    // A count of 0 means without end and -1 means finished, so a count that reaches 0 must be
    // turned into -1. This happens before the run, so the command already sees the lowered count,
    // and the window timer of a last run is stopped before the command starts.
    if (t->repetitions > 0 && --t->repetitions == 0) {
        t->repetitions = -1;
        if (t->timer_id) {
            tseam()->window_timer_kill(t->timer_id);
            t->timer_id = 0;
        }
    }
    t->running = 1;
    ServerConnection *conn = t->connection;
    script_run_command(window, command, nullptr, 1, nullptr, timer_file(t), conn);
    // The command may have freed timers, this one too, and closed windows and connections.
    ScriptTimer *again = timer_by_serial(serial);
    if (again) {
        again->running = 0;
        if (again->repetitions == -1 && again->show)
            timer_say_halted(timer_window(again), again->name);
        // A timer that survived gives its present successor, which takes in changes the command
        // made to the list. One that is gone leaves the successor noted beforehand; if that has
        // gone too, the walk stops and the timers left wait for a later pass or tick.
        return single ? nullptr : again->next;
    }
    return single || !next_serial ? nullptr : timer_by_serial(next_serial);
}

// Null means the general tick, which runs the timers measured in seconds. Otherwise just the given
// timer is run, on behalf of its own window timer or the shared one. A tick that arrives while a
// command is running returns at once, and the timers stay due for a later one.
void timer_run_due(ScriptTimer *timer)
{
    if (timer_guard)
        return;
    timer_guard++;
    timer_halted_format_ready = 0;
    if (timer_follow_count) {
        conn_rebind_timers();
        for (ScriptTimer *t = script_timers; t; t = t->next)
            if (t->follow_active && conn_is_valid(t->connection))
                t->window = t->connection->status_window;
    } else {
        conn_get_current();  // the refresh the rebinding would have made
    }
    int again = 1;
    // Passes after the first serve catch-up timers that still owe runs, and the limit keeps a long
    // backlog from holding the program. A single timer has no second pass.
    for (int pass = 0; again && pass < TIMER_MAX_PASSES; pass++) {
        again = 0;
        ScriptTimer *t = script_timers;
        if (timer) {
            t = timer_is_valid(timer) && (timer->timer_id || timer->mm_timer) ? timer : nullptr;
            if (pass > 0)
                t = nullptr;
        }
        // Read once for each pass, so that all its timers are judged against one time however long
        // their commands take.
        uint64_t now = tseam()->now_ms();
        while (t) {
            ScriptTimer *next = timer ? nullptr : t->next;
            // Timers in milliseconds have their own ticks and are passed over on the general one.
            // Finished timers are passed over in both cases and freed after the walk.
            if ((!timer && (t->timer_id || t->mm_timer || t->millis)) || t->repetitions == -1) {
                t = next;
                continue;
            }
            // Marked as finished instead of freed, since the walk is still under way. An offline
            // timer needs a valid connection record but not a live connection.
            if (!conn_is_valid(t->connection) || (!t->offline && !conn_is_connected(t->connection))) {
                t->repetitions = -1;
                t = next;
                continue;
            }
            if (t->paused) {
                t = next;
                continue;
            }
            if (t->start_hour >= 0) {
                int hour = -1, minute = -1, second = 0;
                tseam()->local_time(&hour, &minute, &second);
                // Reaching the start minute does not run the command: it clears the clock and
                // starts the interval from now, so the first run comes one interval later. If no
                // time could be read, the hour is still -1 and does not match.
                if (hour == t->start_hour && minute == t->start_minute) {
                    t->start_hour = t->start_minute = -1;
                    t->time = (int64_t)now;
                }
                t = next;
                continue;
            }
            if ((pass > 0 && !t->catch_up) || !timer_is_due(t, now, &again)) {
                t = next;
                continue;
            }
            t = timer_run_one(t, timer != nullptr);
        }
        timer_free_by_mode(2, nullptr, nullptr);
    }
    // The runs changed the last-run times, so the order is restored here, and the tail is found
    // again because sorting may have changed the last record. No script runs from this point until
    // the guard drops.
    script_timers = timer_list_sort(script_timers);
    timer_tail = nullptr;
    for (ScriptTimer *t = script_timers; t; t = t->next)
        timer_tail = t;
    timer_guard--;
}

void timer_on_wm_timer(int id)
{
    for (ScriptTimer *t = script_timers; t; t = t->next)
        if (t->timer_id == id) {
            if (t->repetitions != -1)
                timer_run_due(t);
            // Leaves the walk, because t may no longer exist once its command has run.
            break;
        }
    timer_free_by_mode(2, nullptr, nullptr);
}

void timer_on_mm_tick()
{
    int restarts = 0;
    for (ScriptTimer *t = script_timers; t;) {
        // Each run may free timers and sorts the list again, so the successor is held by its
        // serial. The walk goes to every timer on the shared tick, and the due test decides which
        // of them really run.
        uint64_t next_serial = t->next ? t->next->serial : 0;
        if (t->mm_timer && t->repetitions != -1)
            timer_run_due(t);
        t = next_serial ? timer_by_serial(next_serial) : nullptr;
        // The successor has gone, so the walk starts over at the head. Timers that ran just now
        // have a new last-run time and are normally not due again; the limit ends the walk should
        // commands keep removing successors.
        if (next_serial && !t && ++restarts < TIMER_MAX_PASSES)
            t = script_timers;
    }
    timer_free_by_mode(2, nullptr, nullptr);
    // Cleared at the end, so that ticks arriving during the commands are dropped instead of being
    // queued behind this one.
    timer_mm_posted = 0;
}

// Runs a timer now, one level deeper than the calling code.
static void timer_fire(ScriptTimer *t, CommandContext *cmd)
{
    // A timer whose command is under way is not started again, which keeps a command that fires
    // its own timer from recursing.
    if (!timer_is_valid(t) || t->running || !conn_is_valid(t->connection))
        return;
    uint64_t serial = t->serial;
    HWND window = timer_window(t);
    // A run by hand uses up one repetition, but the last-run time is left alone, so the regular
    // schedule does not shift.
    if (t->repetitions > 0 && --t->repetitions == 0)
        t->repetitions = -1;
    // The command is put into a line list of its own, so the text being run outlives the timer if
    // the command frees it.
    TextLine *line = list_append(nullptr, t->command ? t->command : "", 0);
    if (!line)
        return;
    // Raised while the lines run, so a tick during them starts no other timer. The window and
    // connection are the timer's own; the event and the locals are those of the calling code.
    timer_guard++;
    t->running = 1;
    ExecArgs a{};
    a.window = window;
    a.lines = line;
    a.mode = cmd->event ? 2 : 1;
    a.depth = cmd->depth + 1;
    a.show = 1;
    a.event = cmd->event;
    a.locals = cmd->locals;
    a.file = timer_file(t);
    a.invocation = cmd->invocation;
    a.conn = t->connection;
    char *statement = (char *)calloc(1, BUF_LINE);
    a.statement = statement;
    if (statement)
        script_exec_lines(&a);
    free(statement);
    list_free(&line);
    timer_guard--;
    if (ScriptTimer *again = timer_by_serial(serial)) {
        again->running = 0;
        if (again->repetitions == -1 && again->show)
            timer_say_name(timer_window(again), STR_TIMER_HALTED, again->name);
    }
    timer_free_by_mode(2, nullptr, nullptr);
}

// ---- /timer --------------------------------------------------------------------------------------

static int timer_has_wild(const char *name)
{
    return strchr(name, '*') || strchr(name, '?');
}

static void timer_describe(ScriptTimer *t, char *out, int with_network)
{
    // out must hold BUF_LINE bytes. The clock appears while the timer still waits for it, and the
    // count only when the runs are limited.
    char format[BUF_LINE], piece[BUF_LINE];
    res_string(STR_TIMER_LINE, format);
    snprintf(out, BUF_LINE, format, t->name);
    if (t->start_hour >= 0) {
        snprintf(piece, sizeof piece, "%02d:%02d ", t->start_hour, t->start_minute);
        buf_append(out, BUF_LINE, piece);
    }
    if (t->repetitions > 0) {
        res_string(STR_TIMER_TIMES, format);
        snprintf(piece, sizeof piece, format, t->repetitions);
        buf_append(out, BUF_LINE, piece);
    }
    res_string(t->millis ? STR_TIMER_MS_DELAY : STR_TIMER_S_DELAY, format);
    snprintf(piece, sizeof piece, format, t->interval, t->command);
    buf_append(out, BUF_LINE, piece);
    if (with_network && conn_is_valid(t->connection) && t->connection->network[0]) {
        snprintf(piece, sizeof piece, " (%s)", t->connection->network);
        buf_append(out, BUF_LINE, piece);
    }
}

static void timer_list(HWND window, const char *pattern)
{
    char text[BUF_LINE];
    int shown = 0;
    for (ScriptTimer *t = script_timers; t; t = t->next) {
        if (pattern && !text_match_wild(pattern, t->name, 0))
            continue;
        // The heading waits for the first match, so that a pattern matching nothing prints the
        // single line saying there are none.
        if (!shown++) {
            script_add_separator(window, colour_ref(COLOUR_INFO));
            res_string(STR_TIMER_HEADER, text);
            timer_say(window, text);
        }
        timer_describe(t, text, 1);
        timer_say(window, text);
    }
    if (shown) {
        script_add_separator(window, colour_ref(COLOUR_INFO));
    } else {
        res_string(STR_TIMER_NONE, text);
        timer_say(window, text);
    }
}

// An optional sign and digits, nothing else.
static int timer_number(const char *word, long long *out)
{
    long long magnitude;
    int negative;
    if (!num_whole_text(word, &magnitude, &negative))
        return 0;
    *out = negative ? -magnitude : magnitude;
    return 1;
}

// "HH:MM": hour 0-23 and minute 0-59, both present.
int timer_parse_clock(const char *word, int *hour, int *minute)
{
    const char *colon = strchr(word, ':');
    if (!colon || colon == word || !colon[1])
        return 0;
    // A second colon fails here because only the first one is excused from being a digit. "7:05"
    // gives 7 and 5, while "24:00" and "007:05" are refused. The results are left untouched on
    // failure.
    for (const char *p = word; *p; p++)
        if (p != colon && !isdigit((unsigned char)*p))
            return 0;
    long h = strtol(word, nullptr, 10), m = strtol(colon + 1, nullptr, 10);
    if (colon - word > 2 || strlen(colon + 1) > 2 || h < 0 || h > 23 || m < 0 || m > 59)
        return 0;
    *hour = (int)h;
    *minute = (int)m;
    return 1;
}

static void timer_free_name(const char *name)
{
    if (ScriptTimer *t = timer_by_name(name)) {
        if (t->running) {
            // Its run is under way: it goes once the command returns.
            t->repetitions = -1;
            t->show = 0;
            // The name leaves the index while it can still be read and is then blanked, so a new
            // timer can take it at once, even from within the old one's own command.
            timer_name_unindex(t);
            t->name[0] = 0;
        } else {
            timer_free(t);
        }
    }
}

static int timer_create(CommandContext *cmd, const char *name, const char *sw, char **w, int i, int has_clock)
{
    int hour = -1, minute = -1;
    // Steps over the clock, so that w[i] is the count, w[i + 1] the interval and the command
    // starts at w[i + 2] in both forms. cmd_timer has checked that these words exist.
    const char *clock = has_clock ? w[i++] : nullptr;
    long long reps, interval;
    if (!timer_number(w[i], &reps) || !timer_number(w[i + 1], &interval) || interval > INT32_MAX ||
        interval < INT32_MIN)
        return script_report_command_error(nullptr, "timer", nullptr, 3);
    // Negative counts become 0, without end, because -1 marks a finished timer inside the list.
    if (reps < 0)
        reps = 0;
    if (reps > INT32_MAX)
        reps = INT32_MAX;
    int millis = sw && (strchr(sw, 'm') || strchr(sw, 'h'));
    // An interval of 0 or less means as fast as possible: 1 millisecond, even when no switch asked
    // for milliseconds.
    if (interval <= 0) {
        interval = 1;
        millis = 1;
    }
    timer_free_name(name);
    ServerConnection *conn = conn_is_valid(cmd->conn) ? cmd->conn : conn_get_current();
    int show = cmd->show;
    ScriptTimer *t = timer_record_new();
    if (!t) {
        if (show)
            timer_say_name(cmd->window, STR_TIMER_NO_MEMORY, name);
        return 0;
    }
    buf_copy(t->name, name);
    t->repetitions = (int)reps;
    t->interval = (int)interval;
    t->millis = millis;
    t->show = show;
    // A timer made without a live connection is an offline one. If it were not, the first tick
    // would find the connection down and finish it.
    t->offline = (sw && strchr(sw, 'o')) || !conn_is_valid(conn) || !conn_is_connected(conn);
    t->window = cmd->window;
    t->paused = sw && strchr(sw, 'p');
    t->file = cmd->file;
    t->file_id = cmd->file ? cmd->file->id : 0;
    t->catch_up = sw && strchr(sw, 'c');
    uint64_t now = tseam()->now_ms();
    if (sw && strchr(sw, 'd')) {
        // A distinct start: wait until the counter moves on.
        uint64_t first = now;
        // Timers made within one millisecond would otherwise share a time and be sorted by name;
        // with different times they keep the order in which they were made. The number of turns is
        // limited in case the clock stands still.
        for (int spins = 0; now == first && spins < 100000000; spins++)
            now = tseam()->now_ms();
    }
    t->time = (int64_t)now;
    t->connection = conn;
    t->follow_active = sw && strchr(sw, 'i');
    if (t->follow_active && conn_is_valid(conn))
        t->window = conn->status_window;
    t->start_hour = t->start_minute = -1;
    if (clock && !timer_parse_clock(clock, &hour, &minute)) {
        // The record is neither listed nor tracked yet, so timer_free would take it for a dead one
        // and do nothing; it is handed back directly.
        timer_record_free(t);
        char text[BUF_LINE];
        res_string(STR_TIMER_BAD_TIME, text);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    t->start_hour = hour;
    t->start_minute = minute;
    cmd->buf1[0] = 0;
    script_join_words(i + 2, cmd->buf1, w);
    const size_t length = strnlen(cmd->buf1, BUF_LINE_CAP);
    t->command = (char *)malloc(length + 1);
    if (!t->command) {
        timer_record_free(t);
        if (show)
            timer_say_name(cmd->window, STR_TIMER_NO_MEMORY, name);
        return 0;
    }
    memcpy(t->command, cmd->buf1, length);
    t->command[length] = 0;
    // Listed and tracked before its clock is started: timer_mm_start finds the common period by
    // walking the list, and timer_free on the failure path needs a serial.
    timer_append(t);
    timer_track(t);
    if (millis) {
        // When the shared timer cannot start, the timer falls back to a window timer of its own
        // with the same interval.
        int done = sw && strchr(sw, 'h') && timer_mm_start(t);
        if (!done) {
            int id = id_alloc_from_200();
            t->timer_id = id;
            if (!id || !tseam()->window_timer_set(id, t->interval)) {
                // The id is cleared first, so that releasing the record does not stop a window
                // timer that was never set.
                t->timer_id = 0;
                timer_free(t);
                if (show)
                    timer_say_name(cmd->window, STR_TIMER_NO_MEMORY, name);
                return 0;
            }
        }
    }
    buf_copy(timer_last_name, name);
    if (show)
        timer_say_name(cmd->window, STR_TIMER_ACTIVATED, name);
    return 1;
}

// The lowest number not yet a timer's name.
static void timer_free_number(char *out)
{
    // Full words are skipped 64 numbers at a time. With 1, 2 and 3 taken, word 0 has its four
    // lowest bits set, number 0 included, and the answer is 4. With no bitmap at all n is 0, so
    // the search starts at 1.
    size_t word = timer_numbers_first_gap;
    while (word < timer_numbers.size() && timer_numbers[word] == ~0ull)
        word++;
    timer_numbers_first_gap = word;
    long n = (long)word * 64;
    if (word < timer_numbers.size())
        while ((timer_numbers[word] >> (n % 64)) & 1)
            n++;
    // Numbers past those kept are looked up by name.
    for (n = n ? n : 1;; n++) {
        snprintf(out, BUF_NAME, "%ld", n);
        if (!timer_by_name(out))
            return;
    }
}

int cmd_timer(CommandContext *cmd)
{
    char **w = cmd->words;
    const char *word = w[0] ? w[0] : "timer";
    int all = strcasecmp(word, "timers") == 0;
    char name[BUF_NAME];
    // What follows "timer" in the command word is the name: "timer5" gives 5, and a bare "timer"
    // gives none. "timers" stands for all of them.
    snprintf(name, sizeof name, "%.256s", strlen(word) > 5 && !all ? word + 5 : "");
    int i = 1;
    const char *sw = nullptr;
    if (w[i] && w[i][0] == '-' && isalpha((unsigned char)w[i][1]))
        sw = w[i++];
    int show = cmd->show;
    HWND window = cmd->window;
    if (w[i] && strcasecmp(w[i], "off") == 0 && !w[i + 1]) {
        if (all) {
            ServerConnection *conn = conn_is_valid(cmd->conn) ? cmd->conn : nullptr;
            // Marking and freeing are separate walks, so that a timer whose command is running
            // keeps its mark and goes after the command returns. Without a valid connection the
            // timers of all connections are halted.
            for (ScriptTimer *t = script_timers; t; t = t->next)
                if (t->connection == conn || !conn)
                    t->repetitions = -1;
            for (ScriptTimer *t = script_timers; t;) {
                ScriptTimer *next = t->next;
                if (t->repetitions == -1 && !t->running)
                    timer_free(t);
                t = next;
            }
            if (show) {
                char text[BUF_LINE];
                res_string(STR_TIMER_ALL_HALTED, text);
                timer_say(window, text);
            }
            return 1;
        }
        if (timer_has_wild(name)) {
            int count = 0;
            for (ScriptTimer *t = script_timers; t; t = t->next)
                if (t->repetitions != -1 && text_match_wild(name, t->name, 0)) {
                    t->repetitions = -1;
                    t->interval = 0;
                    t->show = 0;
                    count++;
                }
            if (show)
                timer_say_count(window, STR_TIMER_MATCHING_HALTED, count, name);
            for (ScriptTimer *t = script_timers; t;) {
                ScriptTimer *next = t->next;
                if (t->repetitions == -1 && !t->running)
                    timer_free(t);
                t = next;
            }
            return 1;
        }
        ScriptTimer *t = timer_by_name(name);
        if (t) {
            if (t->running) {
                t->repetitions = -1;
            } else {
                timer_free(t);
                if (show)
                    timer_say_name(window, STR_TIMER_HALTED, name);
            }
        }
        return 1;
    }
    // These switches act on existing timers only when fewer than three words follow. With a count,
    // an interval and a command given, -p instead belongs to a new timer that starts paused.
    if (sw && (strchr(sw, 'e') || strchr(sw, 'p') || strchr(sw, 'r')) && !(w[i] && w[i + 1] && w[i + 2])) {
        if (strchr(sw, 'e')) {
            if (timer_has_wild(name)) {
                int count = 0;
                for (ScriptTimer *t = script_timers; t;) {
                    uint64_t next_serial = t->next ? t->next->serial : 0;
                    if (text_match_wild(name, t->name, 0)) {
                        timer_fire(t, cmd);
                        count++;
                    }
                    // The fired command may have freed the next timer, so it is looked up by its
                    // serial; if it has gone, the walk ends.
                    t = next_serial ? timer_by_serial(next_serial) : nullptr;
                }
                if (show)
                    timer_say_count(window, STR_TIMER_MATCHING_RUN, count, name);
            } else if (ScriptTimer *t = timer_by_name(name)) {
                timer_fire(t, cmd);
            }
            return 1;
        }
        // An empty name is ruled out here because timer_by_name would answer it with a running
        // timer that has lost its name.
        if (ScriptTimer *t = name[0] ? timer_by_name(name) : nullptr) {
            int pause = strchr(sw, 'p') != nullptr;
            t->paused = pause;
            if (show)
                timer_say_name(window, pause ? STR_TIMER_PAUSED : STR_TIMER_RESUMED, name);
        }
        return 1;
    }
    // A colon in the first word marks a start time, which raises the number of words needed from
    // three to four. With fewer, the plain form shows timers instead of making one, while the form
    // with a clock is an error.
    int has_clock = w[i] && strchr(w[i], ':') != nullptr;
    int needed = has_clock ? 4 : 3;
    int enough = 1;
    for (int k = 0; k < needed; k++)
        if (!w[i + k])
            enough = 0;
    if (!enough) {
        if (has_clock)
            return script_report_command_error(nullptr, "timer", nullptr, 0);
        if (all || !name[0] || timer_has_wild(name)) {
            timer_list(window, name[0] && !all ? name : nullptr);
        } else if (ScriptTimer *t = timer_by_name(name)) {
            char text[BUF_LINE];
            timer_describe(t, text, 0);
            timer_say(window, text);
        } else {
            timer_say_name(window, STR_TIMER_NOT_ACTIVE, name);
        }
        return 1;
    }
    if (all)
        return script_report_command_error(nullptr, "timers", nullptr, 3);
    if (!name[0])
        timer_free_number(name);
    return timer_create(cmd, name, sw, w, i, has_clock);
}

int idf_ctimer(IdfCall *call)
{
    call->value[0] = 0;
    // More than one timer can be running when one fires another; the first in list order is given
    // then, and nothing when none runs.
    for (ScriptTimer *t = script_timers; t; t = t->next)
        if (t->running) {
            buf_copy(call->value, BUF_LINE, t->name);
            break;
        }
    return IDF_VALUE;
}

int idf_ltimer(IdfCall *call)
{
    buf_copy(call->value, BUF_LINE, timer_last_name);
    return IDF_VALUE;
}

// Seconds until the timer's next run.
static long long timer_seconds_left(ScriptTimer *t)
{
    if (t->start_hour >= 0) {
        int hour = -1, minute = -1, second = 0;
        tseam()->local_time(&hour, &minute, &second);
        if (hour < 0)
            return 0;
        long long target = t->start_hour * 3600LL + t->start_minute * 60LL;
        long long now = hour * 3600LL + minute * 60LL;
        // A start time already past today counts for tomorrow. At 23:30:15 with a start of 07:00,
        // 86,400 + 25,200 - 84,600 leaves 27,000, and taking off the 15 seconds gives 26,985.
        return (target >= now ? target - now : 86400 + target - now) - second;
    }
    long long elapsed = (long long)tseam()->now_ms() - t->time;
    if (elapsed < 0)
        elapsed = 0;
    if (t->millis) {
        if (elapsed > t->interval)
            elapsed = t->interval;
        // Rounded down to whole seconds: an interval of 2,500 ms with 700 gone leaves 1,800, given
        // as 1. The tolerance of the due test is not counted, so a run may come somewhat sooner.
        return (t->interval - elapsed) / 1000;
    }
    elapsed /= 1000;
    if (elapsed > t->interval)
        elapsed = t->interval;
    return t->interval - elapsed;
}

int idf_timer(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    const char *prop = idf_property(call);
    ScriptTimer *t = nullptr;
    long long position = 0;
    int by_name = 0;
    const char *end = nullptr;
    long long n = idf_read_int(arg, &end);
    // A whole number is a position in the list, even if a timer has that number as its name, and 0
    // or less asks for how many there are. Other text is looked up as a name. Without a property,
    // a name is answered with its position and a position with its name.
    if (*arg && end && end != arg && !*end) {
        if (n <= 0) {
            long long count = 0;
            for (ScriptTimer *x = script_timers; x; x = x->next)
                count++;
            return idf_answer_number(call, count);
        }
        // n is lowered before the test, so 1 stops at the head. A position past the end leaves t
        // null and gives an empty answer.
        for (t = script_timers; t && --n > 0; t = t->next) {
        }
    } else {
        by_name = 1;
        for (t = script_timers; t; t = t->next) {
            position++;
            if (strcasecmp(t->name, arg) == 0)
                break;
        }
    }
    if (!t)
        return idf_answer(call, "");
    if (!*prop)
        return by_name ? idf_answer_number(call, position) : idf_answer(call, t->name);
    HWND window = timer_window(t);
    char text[64];
    if (!strcasecmp(prop, "com"))
        return idf_answer(call, t->command);
    // Empty once the start time has been reached, because timer_run_due clears the clock then.
    if (!strcasecmp(prop, "time")) {
        if (t->start_hour < 0)
            return idf_answer(call, "");
        snprintf(text, sizeof text, "%02d:%02d", t->start_hour, t->start_minute);
        return idf_answer(call, text);
    }
    if (!strcasecmp(prop, "reps"))
        return idf_answer_number(call, t->repetitions < 0 ? 0 : t->repetitions);
    if (!strcasecmp(prop, "delay"))
        return idf_answer_number(call, t->interval);
    if (!strcasecmp(prop, "type"))
        return idf_answer(call, t->offline ? "offline" : "online");
    if (!strcasecmp(prop, "mmt"))
        return idf_answer_bool(call, t->mm_timer != 0);
    if (!strcasecmp(prop, "anysc"))
        return idf_answer_bool(call, t->follow_active);
    if (!strcasecmp(prop, "pause"))
        return idf_answer_bool(call, t->paused);
    if (!strcasecmp(prop, "hwnd"))
        return idf_answer_number(call, (long long)(intptr_t)window);
    if (!strcasecmp(prop, "wid")) {
        Window *w = win_find_by_hwnd(window);
        return idf_answer_number(call, w ? w->id : 0);
    }
    if (!strcasecmp(prop, "cid"))
        return idf_answer_number(call, conn_is_valid(t->connection) ? t->connection->id : 0);
    if (!strcasecmp(prop, "secs"))
        return idf_answer_number(call, timer_seconds_left(t));
    return idf_answer(call, "");
}
