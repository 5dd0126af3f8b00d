// Answers the file picker in place of the system dialog and the user. Every run is noted as
// "dlg_choose_file<TAB>mode<TAB>title<TAB>folder<TAB>name" (the mode as called, the start the
// caller gave); it then answers what picker_fake_answer primed: 0 cancels, -1 is a selection
// too large for the list, and 1 chooses the files of the text (full paths parted by '|', all in
// one folder), as the dialog reports them. Including this header puts the fake in front of
// the system's for the whole test program, so no real dialog ever waits for a user there.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "core/trace.h"
#include "dialogs/picker.h"

inline int picker_fake_result = 0;
inline std::string picker_fake_paths;
inline std::string picker_fake_nick;

inline void picker_fake_answer(int result, const char *paths = "", const char *nick = "")
{
    picker_fake_result = result;
    picker_fake_paths = paths ? paths : "";
    picker_fake_nick = nick ? nick : "";
}

inline void picker_fake_note(const PickerRun *run)
{
    std::string detail = std::to_string(run->called_mode) + "\t" + run->title + "\t" + run->given_folder + "\t" + run->given_name;
    trace_note("dlg_choose_file", detail.c_str());
}

inline int picker_fake_file(PickerRun *run)
{
    picker_fake_note(run);
    if (picker_fake_result <= 0)
        return picker_fake_result;
    // The folder of the first path; each name in quotes, as the name field holds several. A
    // single choice is one path, whatever it holds.
    std::string all = picker_fake_paths, names;
    std::string first = run->multiple ? all.substr(0, all.find('|')) : all;
    size_t slash = first.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string(run->start.folder) : first.substr(0, slash + 1);
    for (size_t at = 0; at <= all.size();) {
        size_t bar = run->multiple ? all.find('|', at) : std::string::npos;
        if (bar == std::string::npos)
            bar = all.size();
        if (bar > at)
            names += "\"" + all.substr(at, bar - at) + "\" ";
        at = bar + 1;
    }
    buf_copy(run->folder, folder.c_str());
    run->count = picker_collect(run->folder, names.c_str(), run->multiple, run->files);
    if (run->count < 0)
        return -1;
    if (!picker_fake_nick.empty())
        buf_copy(run->nick, picker_fake_nick.c_str());
    return 1;
}

inline int picker_fake_folder(PickerRun *run)
{
    picker_fake_note(run);
    if (picker_fake_result <= 0)
        return 0;
    buf_copy(run->folder, picker_fake_paths.c_str());
    return 1;
}

inline const PickerSeam picker_fake_seam = {picker_fake_file, picker_fake_folder};
inline const bool picker_fake_installed = (picker_set_seam(&picker_fake_seam), true);
