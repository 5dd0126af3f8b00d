// A temporary folder for tests of the settings files. Paths handed to the program use its
// own form ('\'); the test reads and writes the files through std::filesystem.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ini.h"
#include "core/temp_name.h"

struct IniTemp {
    std::filesystem::path root;
    std::string folder;  // program form, with a trailing '\'

    explicit IniTemp(const char *tag = "ini")
    {
        root = std::filesystem::temp_directory_path() / temp_unique_name(tag);
        std::filesystem::create_directories(root);
        folder = program_form(root.string()) + "\\";
    }
    ~IniTemp()
    {
        ini_cache_drop_all();
        std::error_code ec;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        for (auto &e : std::filesystem::recursive_directory_iterator(root, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }

    static std::string program_form(std::string p)
    {
        for (char &c : p)
            if (c == '/')
                c = '\\';
        return p;
    }

    std::string path(const std::string &name) const { return folder + name; }
    std::filesystem::path native(const std::string &name) const { return root / name; }

    void write(const std::string &name, const std::string &text) const
    {
        std::ofstream(native(name), std::ios::binary) << text;
    }
    std::string read(const std::string &name) const
    {
        std::ifstream in(native(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string &name) const { return std::filesystem::exists(native(name)); }
    // Entries of the folder other than the given ones (left-over temporary files).
    int count_entries() const
    {
        int n = 0;
        for (auto &e : std::filesystem::directory_iterator(root)) {
            (void)e;
            n++;
        }
        return n;
    }
};
