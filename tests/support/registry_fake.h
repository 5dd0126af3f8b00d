// A registry in memory for the browser lookup and the irc: link registration while it
// lives: keys are "root|path" (root 0 user, 1 machine, 2 classes; the classes root also
// reads the user's and then the machine's Software\Classes), values "name" ("" the default).
// Every call is noted in calls as "read|write|delete|open root path [value]".
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "core/text.h"
#include "media/browser.h"

// Stands in for the Windows registry by installing a table of static functions through
// shell_registry_set_seam while an object lives. Those functions carry no object pointer, so they
// reach the keys, the answers and the call list through current(), and one object at a time can
// serve them. A test fills keys with set, runs the code under test, then checks the result with
// get, has_key or calls_of. Calls through the table are noted before they touch the keys; set and
// get used directly leave no note.
struct RegistryFake {
    std::map<std::string, std::map<std::string, std::string>> keys;
    std::vector<std::string> calls;
    std::string handler;  // the association's answer for http, empty none
    std::string exe = "C:\\q\\quib.exe";
    int user_software = 1;

    static RegistryFake *&current()
    {
        static RegistryFake *r = nullptr;
        return r;
    }
    static std::string lower(std::string s)
    {
        for (char &c : s)
            c = (char)tolower((unsigned char)c);
        return s;
    }
    // Lowercases the path so that lookups ignore case, as the real registry does: id(2,
    // "HTTP\\Shell") gives "2|http\\shell". Values are lowercased in set and get, while the data
    // keeps its case.
    static std::string id(int root, const std::string &path) { return std::to_string(root) + "|" + lower(path); }
    void set(int root, const std::string &path, const std::string &value, const std::string &data)
    {
        keys[id(root, path)][lower(value)] = data;
    }
    // The value or "<none>".
    std::string get(int root, const std::string &path, const std::string &value = "") const
    {
        auto k = keys.find(id(root, path));
        if (k == keys.end())
            return "<none>";
        auto v = k->second.find(lower(value));
        return v == k->second.end() ? "<none>" : v->second;
    }
    // True just for a key that was given a value itself; setting "a\\b" does not make "a" exist
    // here.
    bool has_key(int root, const std::string &path) const { return keys.count(id(root, path)) != 0; }
    static void note(const char *what, int root, const char *key, const char *value)
    {
        std::string line = std::string(what) + " " + std::to_string(root) + " " + key;
        if (value)
            line += std::string(" ") + value;
        current()->calls.push_back(line);
    }
    static int read(int root, const char *key, const char *value, char *out, int size)
    {
        note("read", root, key, value);
        out[0] = 0;
        RegistryFake *r = current();
        std::string v = r->get(root, key, value ? value : "");
        // The classes root is a merged view, so a miss there falls back to the user's classes
        // first and the machine's second. The fallbacks add no notes: one read is one line in
        // calls.
        if (v == "<none>" && root == REG_ROOT_CLASSES) {
            v = r->get(REG_ROOT_USER, std::string("Software\\Classes\\") + key, value ? value : "");
            if (v == "<none>")
                v = r->get(REG_ROOT_MACHINE, std::string("Software\\Classes\\") + key, value ? value : "");
        }
        if (v == "<none>")
            return 0;
        buf_copy(out, size, v.c_str());
        return 1;
    }
    static int write(int root, const char *key, const char *value, const void *data, int size, int binary)
    {
        note("write", root, key, value);
        std::string text;
        // Binary data is kept as lowercase hex so a test can compare it as text: the bytes 1 and
        // 255 become "01ff". Text takes exactly size bytes, including a final zero if the caller
        // counts it.
        if (binary)
            for (int i = 0; i < size; i++) {
                char hex[4];
                snprintf(hex, sizeof hex, "%02x", ((const unsigned char *)data)[i]);
                text += hex;
            }
        else
            text.assign((const char *)data, (size_t)size);
        current()->set(root, key, value ? value : "", text);
        return 1;
    }
    static int delete_tree(int root, const char *key)
    {
        note("delete", root, key, nullptr);
        RegistryFake *r = current();
        std::string prefix = id(root, key);
        int found = 0;
        for (auto it = r->keys.begin(); it != r->keys.end();) {
            // The added backslash keeps siblings alive: deleting "irc" takes "irc" and
            // "irc\\shell" but leaves "ircs". Erasing returns the next position, so the loop steps
            // forward only when it keeps a key.
            if (it->first == prefix || it->first.rfind(prefix + "\\", 0) == 0) {
                it = r->keys.erase(it);
                found = 1;
            } else {
                ++it;
            }
        }
        return found;
    }
    static int can_open(int root, const char *key)
    {
        note("open", root, key, nullptr);
        // Only the user's Software key can be refused, by setting user_software to 0; other keys
        // open even if they were never set.
        return root == REG_ROOT_USER && !strcasecmp(key, "Software") ? current()->user_software : 1;
    }
    static int default_handler(char *out, int size)
    {
        buf_copy(out, size, current()->handler.c_str());
        return out[0] != 0;
    }
    // Takes no size, so out must have room for BUF_PATH bytes.
    static int exe_path(char *out)
    {
        buf_copy(out, BUF_PATH, current()->exe.c_str());
        return out[0] != 0;
    }
    // The calls whose text starts with the word.
    std::vector<std::string> calls_of(const char *word) const
    {
        std::vector<std::string> out;
        std::string w = std::string(word) + " ";
        for (const std::string &c : calls)
            if (c.rfind(w, 0) == 0)
                out.push_back(c.substr(w.size()));
        return out;
    }
    RegistryFake()
    {
        // Static because the seam is handed over by address and must outlast this constructor.
        static const ShellRegistrySeam seam = {read, write, delete_tree, can_open, default_handler, exe_path};
        current() = this;
        shell_registry_set_seam(&seam);
    }
    ~RegistryFake()
    {
        // The seam goes before current() is cleared, so no call can arrive here and find a null
        // object.
        shell_registry_set_seam(nullptr);
        current() = nullptr;
    }
    RegistryFake(const RegistryFake &) = delete;
    RegistryFake &operator=(const RegistryFake &) = delete;
};
