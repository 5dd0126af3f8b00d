// A DDE peer for the tests: runs the transactions its arguments name, in order, and prints
// one line per transaction: milliseconds since start, the step, and its outcome.
//   req SERVICE TOPIC ITEM        -> "req TOPIC ok <answer>" or "req TOPIC none"
//   reqx SERVICE TOPIC            -> a request on the item "ITEM" (DDE has no empty item)
//   poke SERVICE TOPIC ITEM DATA  -> "poke TOPIC ack" or "poke TOPIC refused"
//   exec SERVICE TOPIC DATA       -> "exec TOPIC ack" or "exec TOPIC refused"
//   execn SERVICE TOPIC N         -> execute of N bytes: "//set %n N" padded with blanks, then NUL
//   serve NAME MS                 -> registers NAME and answers conversations for MS ms, one
//                                    line per transaction it gets: "connect TOPIC", "poke TOPIC
//                                    ITEM DATA", "exec TOPIC DATA", "request TOPIC ITEM",
//                                    "disconnect TOPIC". A request is answered by its item:
//                                    "none" no data, "zero" 0 bytes, "empty" only the zero,
//                                    "long" 4151 bytes, else "got ITEM".
#include <windows.h>
#include <ddeml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

static DWORD inst;
static HSZ served;
static DWORD started;

static void say(const char *step, const char *topic, const char *outcome, const char *text = nullptr)
{
    printf("%lu\t%s\t%s\t%s%s%s\n", (unsigned long)(GetTickCount() - started), step, topic, outcome, text ? "\t" : "",
           text ? text : "");
    fflush(stdout);
}

static std::map<HCONV, std::string> topics;

static std::string peer_text(HSZ handle)
{
    char text[4200] = "";
    if (handle)
        DdeQueryStringA(inst, handle, text, sizeof text, CP_WINANSI);
    return text;
}

static std::string peer_data(HDDEDATA data)
{
    DWORD n = data ? DdeGetData(data, nullptr, 0, 0) : 0;
    std::string text(n, '\0');
    if (n)
        DdeGetData(data, (LPBYTE)&text[0], n, 0);
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

static HDDEDATA peer_answer(HSZ item_handle)
{
    const std::string item = peer_text(item_handle);
    std::string bytes;
    if (item == "none")
        return nullptr;
    if (item == "zero") {
        static BYTE nothing;
        return DdeCreateDataHandle(inst, &nothing, 0, 0, item_handle, CF_TEXT, 0);
    }
    if (item == "empty")
        bytes.assign(1, '\0');
    else if (item == "long")
        bytes.assign(4151, 'x');
    else
        bytes = "got " + item + std::string(1, '\0');
    return DdeCreateDataHandle(inst, (LPBYTE)bytes.data(), (DWORD)bytes.size(), 0, item_handle, CF_TEXT, 0);
}

static HDDEDATA CALLBACK peer_callback(UINT type, UINT, HCONV conv, HSZ topic, HSZ item, HDDEDATA data, ULONG_PTR,
                                      ULONG_PTR)
{
    switch (type) {
    case XTYP_CONNECT:
        return (HDDEDATA)(uintptr_t)(served && DdeCmpStringHandles(item, served) == 0);
    case XTYP_CONNECT_CONFIRM:
        topics[conv] = peer_text(topic);
        say("connect", topics[conv].c_str(), "");
        return nullptr;
    case XTYP_DISCONNECT:
        if (topics.count(conv)) {
            say("disconnect", topics[conv].c_str(), "");
            topics.erase(conv);
        }
        return nullptr;
    case XTYP_POKE:
        say("poke", peer_text(topic).c_str(), peer_text(item).c_str(), peer_data(data).c_str());
        return (HDDEDATA)DDE_FACK;
    case XTYP_EXECUTE:
        say("exec", peer_text(topic).c_str(), peer_data(data).c_str());
        return (HDDEDATA)DDE_FACK;
    case XTYP_REQUEST:
        say("request", peer_text(topic).c_str(), peer_text(item).c_str());
        return peer_answer(item);
    default:
        return nullptr;
    }
}

static HCONV peer_connect(const char *service, const char *topic)
{
    HSZ s = DdeCreateStringHandleA(inst, service, CP_WINANSI), t = DdeCreateStringHandleA(inst, topic, CP_WINANSI);
    HCONV c = DdeConnect(inst, s, t, nullptr);
    DdeFreeStringHandle(inst, s);
    DdeFreeStringHandle(inst, t);
    return c;
}

static void peer_request(const char *service, const char *topic, const char *item)
{
    HCONV c = peer_connect(service, topic);
    if (!c)
        return say("req", topic, "noconv");
    HSZ i = DdeCreateStringHandleA(inst, item ? item : "ITEM", CP_WINANSI);
    HDDEDATA d = DdeClientTransaction(nullptr, 0, c, i, CF_TEXT, XTYP_REQUEST, 10000, nullptr);
    if (!d) {
        char error[16];
        snprintf(error, sizeof error, "%u", DdeGetLastError(inst));
        say("req", topic, "none", error);
    } else {
        DWORD n = DdeGetData(d, nullptr, 0, 0);
        std::string text(n, '\0');
        DdeGetData(d, (LPBYTE)&text[0], n, 0);
        DdeFreeDataHandle(d);
        say("req", topic, "ok", text.c_str());
    }
    DdeFreeStringHandle(inst, i);
    DdeDisconnect(c);
}

static void peer_send(const char *step, const char *service, const char *topic, const char *item,
                      const std::string &data)
{
    HCONV c = peer_connect(service, topic);
    if (!c)
        return say(step, topic, "noconv");
    HSZ i = item ? DdeCreateStringHandleA(inst, item, CP_WINANSI) : nullptr;
    DWORD result = 0;
    HDDEDATA d = DdeClientTransaction((LPBYTE)data.data(), (DWORD)data.size(), c, i, CF_TEXT,
                                      item ? XTYP_POKE : XTYP_EXECUTE, 10000, &result);
    say(step, topic, d && (result & DDE_FACK) ? "ack" : "refused");
    if (i)
        DdeFreeStringHandle(inst, i);
    DdeDisconnect(c);
}

int main(int argc, char **argv)
{
    started = GetTickCount();
    if (DdeInitializeA(&inst, peer_callback, APPCMD_FILTERINITS | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS, 0) != DMLERR_NO_ERROR) {
        fprintf(stderr, "no DDE\n");
        return 2;
    }
    for (int k = 1; k < argc;) {
        const char *op = argv[k];
        auto arg = [&](int n) { return k + n < argc ? argv[k + n] : nullptr; };
        if (!strcmp(op, "req") && arg(3)) {
            peer_request(arg(1), arg(2), arg(3));
            k += 4;
        } else if (!strcmp(op, "reqx") && arg(2)) {
            peer_request(arg(1), arg(2), nullptr);
            k += 3;
        } else if (!strcmp(op, "poke") && arg(4)) {
            peer_send("poke", arg(1), arg(2), arg(3), std::string(arg(4)) + '\0');
            k += 5;
        } else if (!strcmp(op, "exec") && arg(3)) {
            peer_send("exec", arg(1), arg(2), nullptr, std::string(arg(3)) + '\0');
            k += 4;
        } else if (!strcmp(op, "execn") && arg(3)) {
            const size_t n = (size_t)atoi(arg(3));
            std::string data = "//set %n" + std::string(arg(3)) + " 1";
            data.resize(n - 1, ' ');
            data += '\0';
            peer_send("execn", arg(1), arg(2), nullptr, data);
            k += 4;
        } else if (!strcmp(op, "serve") && arg(2)) {
            served = DdeCreateStringHandleA(inst, arg(1), CP_WINANSI);
            DdeNameService(inst, served, nullptr, DNS_REGISTER);
            say("serve", arg(1), "on");
            const DWORD until = GetTickCount() + (DWORD)atoi(arg(2));
            MSG m;
            while ((int)(until - GetTickCount()) > 0) {
                while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageA(&m);
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            }
            k += 3;
        } else {
            fprintf(stderr, "bad step %s\n", op);
            return 2;
        }
    }
    DdeUninitialize(inst);
    return 0;
}
