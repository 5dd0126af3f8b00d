// A DDE library for the client's tests: servers by name, answers by item, and a record of
// every call as text ("connect S T", "disconnect S T", "poke ITEM DATA", "execute DATA",
// "request ITEM MS", "timer MS").
#pragma once

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extensions/ddeclient.h"
#include "extensions/services.h"

struct DdeFake {
    std::vector<std::string> servers;            // service names that answer any topic
    std::map<std::string, std::string> answers;  // item -> answer bytes (with its zero)
    std::vector<std::string> calls;
    std::vector<std::string> sent;               // "TOPIC ITEM" of every request and poke
    std::function<void()> during_request;        // runs while a request waits
    std::function<void()> on_disconnect;         // runs when a conversation ends
    std::map<intptr_t, std::string> open;        // live conversations: "S T"
    intptr_t next_conv = 0;

    static DdeFake *&current()
    {
        static DdeFake *fake;
        return fake;
    }
    DdeFake()
    {
        static const DdeClientSeam seam = {connect, disconnect, execute, poke, request, free_strings, timer};
        current() = this;
        dde_client_set_seam(&seam);
    }
    ~DdeFake()
    {
        dde_client_shutdown();
        dde_client_set_seam(nullptr);
        current() = nullptr;
    }
    DdeFake(const DdeFake &) = delete;
    DdeFake &operator=(const DdeFake &) = delete;

    // The recorded calls that begin with prefix, then forgets all of them.
    std::vector<std::string> take(const char *prefix = "")
    {
        std::vector<std::string> out;
        for (const std::string &c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        calls.clear();
        return out;
    }

    static void *connect(const char *service, const char *topic)
    {
        DdeFake *f = current();
        f->calls.push_back(std::string("connect ") + service + " " + topic);
        for (const std::string &s : f->servers)
            if (!strcasecmp(s.c_str(), service)) {
                f->open[++f->next_conv] = std::string(service) + " " + topic;
                return (void *)f->next_conv;
            }
        return nullptr;
    }
    static void disconnect(void *conv)
    {
        DdeFake *f = current();
        f->calls.push_back("disconnect " + f->open[(intptr_t)conv]);
        f->open.erase((intptr_t)conv);
        if (f->on_disconnect)
            f->on_disconnect();
    }
    static int execute(void *, const char *data, size_t size)
    {
        current()->calls.push_back("execute " + std::string(data, size - 1));
        return 1;
    }
    static std::string topic_of(void *conv)
    {
        const std::string &st = current()->open[(intptr_t)conv];
        return st.substr(st.find(' ') + 1);
    }
    static int poke(void *conv, const char *item, const char *data, size_t size)
    {
        current()->sent.push_back(topic_of(conv) + " " + item);
        current()->calls.push_back(std::string("poke ") + item + " " + std::string(data, size - 1));
        return 1;
    }
    static long request(void *conv, const char *item, char *out, size_t cap, int timeout_ms)
    {
        DdeFake *f = current();
        f->sent.push_back(topic_of(conv) + " " + item);
        f->calls.push_back(std::string("request ") + item + " " + std::to_string(timeout_ms));
        if (f->during_request)
            f->during_request();
        auto a = f->answers.find(item);
        if (a == f->answers.end())
            a = f->answers.find("*");
        if (timeout_ms <= 0)
            return 0;
        if (a == f->answers.end())
            return -1;
        if (out && a->second.size() <= cap)
            memcpy(out, a->second.data(), a->second.size());
        return (long)a->second.size();
    }
    static void free_strings() {}
    static void timer(int ms)
    {
        current()->calls.push_back("timer " + std::to_string(ms));
    }
};
