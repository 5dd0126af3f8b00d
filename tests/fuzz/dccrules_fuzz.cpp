// Receive rules from a broken or hostile settings file: each field of a rule text fits its
// buffer, a load always ends with exactly one default rule at the head, and every lookup
// of an arbitrary name gives a folder ending in '\' (or an action that is a program or a
// "/" command).
#include "fuzz_util.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/ini.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "net/dccrules.h"
#include "net/services.h"

namespace {

std::string dccrules_fuzz_folder;

void dccrules_fuzz_setup()
{
    if (!dccrules_fuzz_folder.empty())
        return;
    dccrules_fuzz_folder =
        (std::filesystem::temp_directory_path() / ("quib_dccrules_fuzz_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dccrules_fuzz_folder);
    std::string program = dccrules_fuzz_folder + "/";
    for (char &c : program)
        if (c == '/')
            c = '\\';
    buf_copy(settings_folder, program.c_str());
    buf_copy(settings_main_file, (program + "quib.ini").c_str());
    for (char *d : {settings_dir_waves, settings_dir_midis, settings_dir_mp3s, settings_dir_wmas, settings_dir_oggs})
        buf_copy(d, BUF_PATH, settings_folder);
    // The settings cache may be gone by the time this runs: only the folder goes.
    std::atexit([] {
        list_free(&dcc_rules);
        std::error_code ec;
        std::filesystem::remove_all(dccrules_fuzz_folder, ec);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    dccrules_fuzz_setup();
    FuzzedDataProvider in(data, size);
    int small = in.ConsumeIntegralInRange<int>(BUF_UNKNOWN_SIZE + 1, 40);
    std::string name = fuzz_text(in, 300);
    std::vector<std::string> rules;
    for (int i = 0; i < 6 && in.remaining_bytes(); i++) {
        std::string r = fuzz_text(in, 600);
        for (char &c : r)
            if (c == '\r' || c == '\n')
                c = ' ';
        rules.push_back(r);
    }

    for (const std::string &r : rules)
        for (int field = -1; field <= 5; field++) {
            FuzzBuf out("", (size_t)small);
            dcc_rule_field_into(r.c_str(), field, out.data(), out.size());
            if (std::strlen(out.data()) >= (size_t)small)
                abort();
            if (std::strlen(dcc_rule_field(r.c_str(), field)) > BUF_LINE_CAP)
                abort();
        }

    {
        std::ofstream f(dccrules_fuzz_folder + "/quib.ini", std::ios::binary | std::ios::trunc);
        f << "[extensions]\r\n";
        for (size_t i = 0; i < rules.size(); i++)
            f << "n" << i << "=" << rules[i] << "\r\n";
    }
    ini_cache_drop_all();
    dcc_rules_load();
    if (!dcc_rules || !dcc_rule_is_default(dcc_rule_field(dcc_rules->text, DCC_RULE_MASKS)))
        abort();
    for (TextLine *r = dcc_rules->next; r; r = r->next)
        if (dcc_rule_is_default(dcc_rule_field(r->text, DCC_RULE_MASKS)))
            abort();
    for (int what = 0; what <= 2; what++) {
        char out[BUF_LINE];
        int options = 0;
        dcc_rule_lookup(name.c_str(), out, what, &options);
        size_t n = std::strlen(out);
        if (what != 1 && (n == 0 || n > BUF_PATH_CAP || out[n - 1] != '\\'))
            abort();
    }
    char path[BUF_PATH];
    dcc_rule_for_file(name.c_str(), path);
    for (int i = 0; dcc_rule_get_field(i, DCC_RULE_FOLDER, path); i++)
        if (i > 10)
            abort();
    dcc_rules_save();
    return 0;
}
