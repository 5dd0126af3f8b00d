// Records what the URL opener hands on while it lives: the link warnings it asks (each
// accepted), the shell calls ("verb|file|params", "-" for no verb) and the browser's DDE
// requests. Nothing is launched, and no browser is known (the registry is an empty one in
// memory) until serve_browser makes one whose DDE service answers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/trace.h"
#include "support/dde_fake.h"
#include "dialogs/prompts.h"
#include "media/services.h"
#include "media/urls.h"
#include "support/registry_fake.h"

struct UrlOpenRecord {
    static UrlOpenRecord *&current()
    {
        static UrlOpenRecord *r = nullptr;
        return r;
    }
    std::vector<std::string> warned, shell;
    RegistryFake registry;
    DdeFake dde_library;
    std::string browser;  // the browser program serve_browser made, Windows form
    std::filesystem::path browser_file;
    static int warn(char *url)
    {
        current()->warned.push_back(url);
        return 1;
    }
    static intptr_t execute(const char *verb, const char *file, const char *params, const char *)
    {
        current()->shell.push_back(std::string(verb ? verb : "-") + "|" + (file ? file : "") + "|" +
                                   (params ? params : ""));
        return 42;
    }
    static int execute_ex(const char *, const char *, const char *, const char *, HANDLE *) { return 0; }
    static unsigned run(const char *) { return 0; }
    UrlOpenRecord()
    {
        static const ShellSeam seam = {execute, execute_ex, run};
        current() = this;
        shell_set_seam(&seam);
        url_open_seam.warn = warn;
    }
    ~UrlOpenRecord()
    {
        if (!browser_file.empty())
            std::filesystem::remove(browser_file);
        shell_browser_path[0] = shell_browser_dde[0] = 0;
        shell_set_seam(nullptr);
        url_open_seam.warn = link_warn;
        current() = nullptr;
    }
    // The DDE requests made to the browser: "topic item".
    static std::vector<std::string> dde() { return current()->dde_library.sent; }
    // A browser program whose DDE service "BRW" answers every request.
    void serve_browser()
    {
        namespace fs = std::filesystem;
        fs::path file = fs::temp_directory_path() / ("quib_uor_" + std::to_string(fsys_process_id()) + ".exe");
        std::ofstream(file) << "x";
        browser_file = file;
        browser = file.string();
        for (char &c : browser)
            if (c == '/')
                c = '\\';
        registry.set(REG_ROOT_CLASSES, "http\\shell\\open\\command", "", "\"" + browser + "\" \"%1\"");
        registry.set(REG_ROOT_CLASSES, "http\\shell\\open\\ddeexec\\Application", "", "BRW");
        dde_library.servers = {"BRW"};
        dde_library.answers = {{"*", std::string("ok", 3)}};
    }
    void clear()
    {
        dde_library.sent.clear();
        warned.clear();
        shell.clear();
    }
    UrlOpenRecord(const UrlOpenRecord &) = delete;
    UrlOpenRecord &operator=(const UrlOpenRecord &) = delete;
};
