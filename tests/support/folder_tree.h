// A folder's files as a map, and a file written under it with its folders: for tests that
// compare whole trees before and after a move.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// Every file under a folder: relative path (with '/') -> contents; empty when it is missing.
inline std::map<std::string, std::string> folder_tree(const std::filesystem::path &root)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!std::filesystem::exists(root, ec))
        return out;
    for (auto &e : std::filesystem::recursive_directory_iterator(root, ec)) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out[std::filesystem::relative(e.path(), root).generic_string()] = ss.str();
    }
    return out;
}

inline void folder_put(const std::filesystem::path &root, const std::string &rel, const std::string &text)
{
    std::filesystem::path p = root / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}
