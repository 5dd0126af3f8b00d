// The value store with registry use off and the main settings file in a temporary folder.
#pragma once

#include <string>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/valuestore.h"
#include "ini_temp.h"

struct PortableStore {
    IniTemp temp;
    char saved_file[BUF_PATH];
    int saved_off;
    explicit PortableStore(const char *tag = "store") : temp(tag)
    {
        buf_copy(saved_file, settings_main_file);
        saved_off = store_registry_off;
        store_registry_off = 1;
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
    }
    ~PortableStore()
    {
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_file);
        store_registry_off = saved_off;
    }
    // The text stored for a value in the settings file.
    std::string stored(const char *key)
    {
        char out[BUF_LINE];
        ini_read("user", key, "", out, sizeof out, settings_main_file);
        return out;
    }
};
