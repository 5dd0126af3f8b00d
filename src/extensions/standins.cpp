// Stand-ins for the script extensions' services: each answers the neutral value its
// callers accept and notes its call.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/standin.h"
#include "extensions/services.h"

int dll_loaded_count = 0;

void com_free_all()
{
    standin_called("com_free_all");
}

void com_on_call_done(ScriptComObject *object)
{
    standin_called("com_on_call_done");
}

void dde_client_disconnect()
{
    standin_called("dde_client_disconnect");
}

void dde_process_queue()
{
    standin_called("dde_process_queue");
}

void dll_free_parked()
{
    standin_called("dll_free_parked");
}

void dll_idle_tick(int mode)
{
    standin_called("dll_idle_tick");
}

void dll_on_thread_done(ScriptDll *dll)
{
    standin_called("dll_on_thread_done");
}

int dde_queue_request(const char *service, const char *topic, const char *item, const char *data, int kind)
{
    char note[BUF_LINE];
    snprintf(note, sizeof note, "%d\t%s\t%s\t%s\t%s", kind, service, topic, item, data);
    standin_note("dde_queue_request", note);
    return 1;
}

void (*dde_standin_wait_hook)() = nullptr;

// No server answers unless a test sets the answer text "dde_client_transaction"; the call is
// noted as kind, service, topic, item and time-out.
int dde_client_transaction(const char *service, const char *topic, const char *item, char *data, int kind,
                           int timeout_ms)
{
    char note[BUF_LINE];
    snprintf(note, sizeof note, "%d\t%s\t%s\t%s\t%d", kind, service, topic, item, timeout_ms);
    standin_note("dde_client_transaction", note);
    if (dde_standin_wait_hook)
        dde_standin_wait_hook();
    const char *answer = standin_answer_text("dde_client_transaction");
    if (kind == 3 && data)
        buf_copy(data, BUF_LINE, answer);
    return *answer != 0;
}

// No browser answers unless a test sets the answer text "dde_browser_request".
int dde_browser_request(const char *topic, const char *item, char *data, int kind, int timeout_ms)
{
    char note[BUF_LINE];
    snprintf(note, sizeof note, "%d\t%s\t%s\t%d", kind, topic, item, timeout_ms);
    standin_note("dde_browser_request", note);
    if (dde_standin_wait_hook)
        dde_standin_wait_hook();
    const char *answer = standin_answer_text("dde_browser_request");
    if (kind == 3 && data)
        buf_copy(data, BUF_LINE, answer);
    return *answer != 0;
}

// No DDE server answers unless a test names it in the answer text "dde_service_answers"
// (service names separated by blanks).
int dde_service_answers(const char *service, const char *topic)
{
    standin_note("dde_service_answers", service);
    const char *list = standin_answer_text("dde_service_answers");
    size_t n = strlen(service);
    for (const char *p = list; (p = strstr(p, service)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == 0 || p[n] == ' '))
            return 1;
    return 0;
}
