// A module loader for the DLL-call tests: DLLs by file name with their exports, and a record
// of every load, greeting, call and free as text ("load NAME", "LoadDll NAME", "call PROC DATA
// nopause N", "UnloadDll NAME R", "free NAME"). Threaded calls run when the test says.
#pragma once

#include <strings.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extensions/dll.h"

struct DllFake {
    // What a procedure does with data and parms; its answer is the procedure's.
    typedef std::function<int(char *data, char *parms)> Proc;
    struct Module {
        std::string name;
        int has_load = 1;        // exports LoadDll
        int keep = 1;            // what LoadDll leaves in keep
        int has_unload = 1;      // exports UnloadDll
        int idle_answer = 1;     // UnloadDll's answer
        std::map<std::string, Proc> procs;
    };
    struct Export {
        Module *module;
        std::string name;
    };
    std::map<std::string, Module> modules;  // by lower-case file name
    std::vector<std::unique_ptr<Export>> exports;
    std::vector<std::string> calls;
    int threads_fail = 0;                   // the worker cannot be started
    std::vector<DllCall *> started;         // workers started
    std::vector<DllCall *> posted;          // finished threaded calls handed back
    int finish_at_exit = 1;                 // a worker still running ends when exit waits for it
    std::function<void()> during_wait;      // runs while the caller waits for a worker

    static DllFake *&current()
    {
        static DllFake *fake;
        return fake;
    }
    DllFake()
    {
        static const DllSeam seam = {load,        free_module, find, call,  call_load,
                                     call_unload, start,       post, close, wait_thread};
        current() = this;
        dll_set_seam(&seam);
    }
    ~DllFake()
    {
        // Nothing outlives a test: every record is freed without greeting it.
        while (ScriptDll *d = dll_list) {
            dll_list = d->next;
            free(d);
        }
        while (ScriptDll *d = dll_parked) {
            dll_parked = d->next;
            free(d);
        }
        while (DllCall *c = dll_calls) {
            dll_calls = c->next;
            free(c);
        }
        dll_loaded_count = 0;
        dll_set_seam(nullptr);
        current() = nullptr;
    }
    DllFake(const DllFake &) = delete;
    DllFake &operator=(const DllFake &) = delete;

    Module &add(const char *name)
    {
        Module &m = modules[name];
        m.name = name;
        return m;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    // Runs the worker of a started threaded call; its thread handle stands for "still running"
    // until then.
    void run_worker(DllCall *c)
    {
        c->thread = nullptr;
        dll_worker_run(c, [](void *) {}, nullptr);
        c->thread = ended();
    }
    static void *ended()
    {
        static char token;
        return &token;
    }

    static std::string lower_name(const char *path)
    {
        const char *name = path;
        for (const char *p = path; *p; p++)
            if (*p == '\\' || *p == '/')
                name = p + 1;
        std::string s(name);
        for (char &c : s)
            c = (char)tolower((unsigned char)c);
        return s;
    }
    static void *load(const char *path)
    {
        DllFake *f = current();
        auto it = f->modules.find(lower_name(path));
        if (it == f->modules.end())
            return nullptr;
        f->calls.push_back("load " + it->second.name);
        return &it->second;
    }
    static void free_module(void *module)
    {
        current()->calls.push_back("free " + ((Module *)module)->name);
    }
    static void *find(void *module, const char *name)
    {
        Module *m = (Module *)module;
        if ((!strcmp(name, "LoadDll") && !m->has_load) || (!strcmp(name, "UnloadDll") && !m->has_unload))
            return nullptr;
        if (strcmp(name, "LoadDll") && strcmp(name, "UnloadDll") && !m->procs.count(name))
            return nullptr;
        DllFake *f = current();
        f->exports.push_back(std::unique_ptr<Export>(new Export{m, name}));
        return f->exports.back().get();
    }
    static int call(void *proc, HWND, HWND, char *data, char *parms, int, int nopause)
    {
        Export *e = (Export *)proc;
        current()->calls.push_back("call " + e->name + " " + data + " nopause " + std::to_string(nopause));
        return e->module->procs[e->name](data, parms);
    }
    static void call_load(void *proc, DllLoadInfo *info)
    {
        Export *e = (Export *)proc;
        current()->calls.push_back("LoadDll " + e->module->name + " keep " + std::to_string(info->keep));
        info->keep = e->module->keep;
    }
    static int call_unload(void *proc, int reason)
    {
        Export *e = (Export *)proc;
        current()->calls.push_back("UnloadDll " + e->module->name + " " + std::to_string(reason));
        return reason == 1 ? e->module->idle_answer : 1;
    }
    static int start(DllCall *c)
    {
        DllFake *f = current();
        if (f->threads_fail)
            return 0;
        c->thread = c;
        f->started.push_back(c);
        if (f->during_wait)
            f->during_wait();
        return 1;
    }
    static void post(DllCall *c)
    {
        current()->posted.push_back(c);
    }
    static void close(void *) {}
    static int wait_thread(void *thread, unsigned ms)
    {
        DllFake *f = current();
        f->calls.push_back("wait " + std::to_string(ms));
        if (thread == ended())
            return 1;
        if (!f->finish_at_exit)
            return 0;
        f->run_worker((DllCall *)thread);
        return 1;
    }
};
