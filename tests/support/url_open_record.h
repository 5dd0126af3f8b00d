// Records what the URL opener hands on while it lives: the link warnings it asks (each
// accepted), the shell calls ("verb|file|params", "-" for no verb) and, through the DDE
// stand-in's notes, the browser's DDE requests. Nothing is launched, and no browser is known
// (the registry is an empty one in memory).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/standin.h"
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
        shell_set_seam(nullptr);
        url_open_seam.warn = link_warn;
        current() = nullptr;
    }
    // The DDE requests made to the browser: "topic item".
    static std::vector<std::string> dde()
    {
        std::vector<std::string> out;
        const std::string name = "dde_browser_request\t";
        for (const std::string &n : standin_notes())
            if (n.rfind(name, 0) == 0) {
                std::string rest = n.substr(name.size());
                size_t kind_end = rest.find('\t');
                size_t item_end = rest.rfind('\t');
                std::string topic_item = rest.substr(kind_end + 1, item_end - kind_end - 1);
                topic_item[topic_item.find('\t')] = ' ';
                out.push_back(topic_item);
            }
        return out;
    }
    void clear()
    {
        warned.clear();
        shell.clear();
    }
    UrlOpenRecord(const UrlOpenRecord &) = delete;
    UrlOpenRecord &operator=(const UrlOpenRecord &) = delete;
};
