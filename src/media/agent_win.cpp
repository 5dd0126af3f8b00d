// The speech-character server over COM: one server object made on first use, one notify sink
// registered with it, and every request the characters make. The server calls the sink on
// this thread; each handler finds its character again by id and ignores ids it no longer
// knows. Neither AGENT's script nor the popup's Unload runs inside a server call: the sink
// posts them to the frame, so no record is freed under a caller.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/process.h"
#include "core/text.h"
#include "media/agent.h"
#include "media/agent_com.h"
#include "media/services.h"
#include "media/speechevent.h"
#include "media/speechtext.h"
#include "win/msgids.h"

// Turns operations on AgentCharacter records into COM calls and feeds the server's callbacks back
// into those records. agent_load connects through agentw_connect, which fills the shared server,
// sink and registration id, then gives the record its interface and character id. Show, hide,
// move, play and gesture go through agentw_request, which notes the new request id; the sink later
// reports ids as started or completed, and those handlers drive the two frame timers. Unload
// characters before agent_release_server, since the server's own Unload is skipped once
// agentw_server is null.
const CLSID agent_clsid_server = {0xD45FD2FC, 0x5C6E, 0x11D1, {0x9E, 0xC1, 0x00, 0xC0, 0x4F, 0xD7, 0x08, 0x1F}};
const IID agent_iid_server = {0x48D12BA0, 0x5B77, 0x11D1, {0x9E, 0xC1, 0x00, 0xC0, 0x4F, 0xD7, 0x08, 0x1F}};
const IID agent_iid_character = {0xB0913412, 0x3B44, 0x11D1, {0xAC, 0xBA, 0x00, 0xC0, 0x4F, 0xD9, 0x75, 0x75}};
const IID agent_iid_balloon = {0xD7A6D440, 0x8872, 0x11D1, {0x9E, 0xC6, 0x00, 0xC0, 0x4F, 0xD7, 0x08, 0x1F}};
const IID agent_iid_commands = {0xA7B93C85, 0x7B81, 0x11D0, {0xAC, 0x5F, 0x00, 0xC0, 0x4F, 0xD9, 0x75, 0x75}};
const IID agent_iid_property_sheet = {0xA7B93C8B, 0x7B81, 0x11D0, {0xAC, 0x5F, 0x00, 0xC0, 0x4F, 0xD9, 0x75, 0x75}};
const IID agent_iid_audio_output = {0xA7B93CA0, 0x7B81, 0x11D0, {0xAC, 0x5F, 0x00, 0xC0, 0x4F, 0xD9, 0x75, 0x75}};
const IID agent_iid_notify_sink = {0x00D18159, 0x8466, 0x11D0, {0xAC, 0x63, 0x00, 0xC0, 0x4F, 0xD9, 0x75, 0x75}};
// Names the registered library in which GetTypeInfo looks up the sink's description for IDispatch
// calls.
static const GUID agent_type_library = {0xA7B93C73, 0x7B81, 0x11D0, {0xAC, 0x5F, 0x00, 0xC0, 0x4F, 0xD9, 0x75, 0x75}};

namespace {

HRESULT agentw_system_factory(IAgentEx **out)
{
    return CoCreateInstance(agent_clsid_server, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                            agent_iid_server, (void **)out);
}

void agentw_system_edges(long *right, long *bottom)
{
    RECT r;
    GetWindowRect(GetDesktopWindow(), &r);
    *right = r.right;
    *bottom = r.bottom;
}

// Both hooks are never null: their setters turn null into the system version, so callers use them
// unchecked.
AgentServerFactory agentw_factory = agentw_system_factory;
void (*agentw_edges)(long *right, long *bottom) = agentw_system_edges;

// Owned references, set by agentw_connect and dropped by agentw_disconnect. A server made only for
// a query is never stored here.
IAgentEx *agentw_server = nullptr;
IAgentNotifySinkEx *agentw_sink = nullptr;
long agentw_sink_id = -1;
int agentw_timer_armed[2];  // 134, 136

// Null for a null record and for one whose interface is not set yet or already given up, so this
// one test covers both cases.
IAgentCharacterEx *agentw_char(AgentCharacter *c)
{
    return c ? (IAgentCharacterEx *)c->character : nullptr;
}

// A text for the server: wide, from the ANSI code page, at most 4150 characters.
BSTR agentw_bstr(const char *text)
{
    // The shared buffer is overwritten by the next call, which is why the result is a fresh BSTR;
    // the caller frees it with SysFreeString.
    static WCHAR wide[BUF_LINE];
    int n = MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, wide, BUF_LINE);
    // The conversion also returns 0 when the text does not fit the buffer, so an overlong text
    // becomes an empty string rather than a cut one.
    if (n <= 0)
        wide[0] = 0;
    wide[BUF_LINE_CAP] = 0;
    return SysAllocString(wide);
}

// Index 0 is the fast timer that steps timed requests, index 1 the slow one that hides idle
// characters. The old timer is killed first, so arming again restarts the full period.
void agentw_timer(int which, int on, UINT ms)
{
    UINT id = which ? TIMER_AGENT_SLOW : TIMER_AGENT;
    if (app_frame_hwnd)
        KillTimer(app_frame_hwnd, id);
    agentw_timer_armed[which] = 0;
    if (on) {
        if (app_frame_hwnd)
            SetTimer(app_frame_hwnd, id, ms, nullptr);
        // The flag is set even without a frame window, so it records that the timer was asked for,
        // not that ticks will come.
        agentw_timer_armed[which] = 1;
    }
}

// The queueing rule every request follows before it is made.
void agentw_wait_last(IAgentCharacterEx *ch)
{
    // Wait puts a hold in this character's queue until the other request completes; it does not
    // block the caller. Its own id is dropped, so it is not tracked as a request.
    if (agent_queue_requests && agent_last_request) {
        __LONG32 id = 0;
        ch->Wait(agent_last_request, &id);
    }
}

// 1 when any visible auto-hide character still has requests.
int agentw_visible_busy()
{
    for (AgentCharacter *c = agent_list; c; c = c->next) {
        __LONG32 visible = 0;
        // A character that cannot report its visibility counts as not visible, so it cannot hold
        // up the hiding of the others.
        if (c->auto_hide && agentw_char(c) && SUCCEEDED(agentw_char(c)->GetVisible(&visible)) && visible &&
            agent_pending(c))
            return 1;
    }
    return 0;
}

// Forwards five events (command, click, request start, request complete, and those same calls
// arriving through Invoke) to the agent_on_ handlers and accepts the rest with S_OK. It is
// reference counted and deletes itself, so it must be made with new.
struct AgentNotifySink final : public IAgentNotifySinkEx {
    // Starts at 0, so whoever creates the object must call AddRef at once, as agentw_connect does;
    // a passing AddRef and Release pair would otherwise delete it.
    LONG refs = 0;

    HRESULT WINAPI QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, agent_iid_notify_sink)) {
            *out = this;
            // COM hands out interfaces with a reference already counted for the caller.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    ULONG WINAPI Release() override
    {
        // The count is kept in a local because refs can no longer be read after the delete.
        LONG n = InterlockedDecrement(&refs);
        if (n == 0)
            delete this;
        return (ULONG)n;
    }
    HRESULT WINAPI GetTypeInfoCount(UINT *count) override
    {
        if (count)
            *count = 1;
        return S_OK;
    }
    HRESULT WINAPI GetTypeInfo(UINT index, LCID lcid, ITypeInfo **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // GetTypeInfoCount reports one description, so 0 is the only valid index.
        if (index != 0)
            return TYPE_E_ELEMENTNOTFOUND;
        ITypeLib *lib = nullptr;
        // Loaded from the registry on each call, so this fails where the library is not
        // registered, and GetIDsOfNames and Invoke then fail with the same code.
        HRESULT hr = LoadRegTypeLib(agent_type_library, 1, 0, PRIMARYLANGID(lcid), &lib);
        if (FAILED(hr))
            return hr;
        hr = lib->GetTypeInfoOfGuid(agent_iid_notify_sink, out);
        lib->Release();
        return hr;
    }
    HRESULT WINAPI GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override
    {
        if (!IsEqualIID(riid, IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo *info = nullptr;
        HRESULT hr = GetTypeInfo(0, lcid, &info);
        if (FAILED(hr))
            return hr;
        hr = DispGetIDsOfNames(info, names, count, ids);
        info->Release();
        return hr;
    }
    HRESULT WINAPI Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                          EXCEPINFO *exception, UINT *arg_error) override
    {
        if (!IsEqualIID(riid, IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        // Clears error information left on this thread, so that a caller does not take an older
        // error for this call's.
        SetErrorInfo(0, nullptr);
        ITypeInfo *info = nullptr;
        HRESULT hr = GetTypeInfo(0, lcid, &info);
        if (FAILED(hr))
            return hr;
        // DispInvoke uses the type description to unpack the arguments and call the matching
        // virtual method below, so both ways of calling end in the same handlers.
        hr = DispInvoke(this, info, member, flags, params, result, exception, arg_error);
        info->Release();
        return hr;
    }
    HRESULT WINAPI Command(__LONG32 command_id, IUnknown *) override
    {
        agent_on_command(command_id);
        return S_OK;
    }
    HRESULT WINAPI ActivateInputState(__LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI Restart() override { return S_OK; }
    HRESULT WINAPI Shutdown() override { return S_OK; }
    HRESULT WINAPI VisibleState(__LONG32, __LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI Click(__LONG32 character_id, short keys, __LONG32 x, __LONG32 y) override
    {
        agent_on_click(character_id, keys, x, y);
        return S_OK;
    }
    HRESULT WINAPI DblClick(__LONG32, short, __LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI DragStart(__LONG32, short, __LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI DragComplete(__LONG32, short, __LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI RequestStart(__LONG32 id) override
    {
        agent_on_request_start(id);
        return S_OK;
    }
    HRESULT WINAPI RequestComplete(__LONG32 id, __LONG32 status) override
    {
        agent_on_request_complete(id, status);
        return S_OK;
    }
    HRESULT WINAPI BookMark(__LONG32) override { return S_OK; }
    HRESULT WINAPI Idle(__LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI Move(__LONG32, __LONG32, __LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI Size(__LONG32, __LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI BalloonVisibleState(__LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI HelpComplete(__LONG32, __LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI ListeningState(__LONG32, __LONG32, __LONG32) override { return S_OK; }
    HRESULT WINAPI DefaultCharacterChange(BSTR) override { return S_OK; }
    HRESULT WINAPI AgentPropertyChange() override { return S_OK; }
    HRESULT WINAPI ActiveClientChange(__LONG32, __LONG32) override { return S_OK; }
};

// Order matters: the sink is unregistered while the server pointer still works, then released, and
// the server goes last. Each step checks its own field, so this also cleans up a half-made
// connection and may be called twice.
void agentw_disconnect()
{
    if (agentw_server && agentw_sink_id != -1)
        agentw_server->Unregister(agentw_sink_id);
    agentw_sink_id = -1;
    if (agentw_sink)
        agentw_sink->Release();
    agentw_sink = nullptr;
    if (agentw_server)
        agentw_server->Release();
    agentw_server = nullptr;
}

// Returns 1 at once when connected. Otherwise it makes the server, registers a new sink and
// records the outcome in agent_server_usable; a failure leaves nothing behind, so the next call
// tries again from the start.
int agentw_connect()
{
    if (agentw_server)
        return 1;
    IAgentEx *server = nullptr;
    if (SUCCEEDED(agentw_factory(&server)) && server) {
        agentw_server = server;
        agentw_sink = new AgentNotifySink;
        // Our own reference, released in agentw_disconnect; the server's references come on top of
        // it.
        agentw_sink->AddRef();
        __LONG32 id = -1;
        if (SUCCEEDED(agentw_server->Register(agentw_sink, &id))) {
            agentw_sink_id = id;
            agent_server_usable = 1;
            return 1;
        }
    }
    // Reached when the factory or Register failed. The sink id is still -1 here, so no Unregister
    // is sent.
    agentw_disconnect();
    agent_server_usable = 0;
    return 0;
}

// The server for a query: the connected one, else one made for the call (released by the
// caller when *made is set).
IAgentEx *agentw_query_server(int *made)
{
    *made = 0;
    if (agentw_server)
        return agentw_server;
    // No sink is registered on this server, so a query neither starts callbacks nor counts as a
    // connection.
    IAgentEx *server = nullptr;
    if (FAILED(agentw_factory(&server)) || !server)
        return nullptr;
    *made = 1;
    return server;
}

// Returns an owned reference that the caller must release, or null when from is null or lacks the
// interface.
template <class T> T *agentw_query(IUnknown *from, const IID &iid)
{
    T *out = nullptr;
    if (!from || FAILED(from->QueryInterface(iid, (void **)&out)))
        return nullptr;
    return out;
}

void agentw_set_language(IAgentCharacterEx *ch)
{
    // The server refuses a language it cannot serve, so the character falls back to 1033 instead
    // of keeping whatever it had.
    if (FAILED(ch->SetLanguageID(agent_settings.lang)))
        ch->SetLanguageID(1033);
}

} // namespace

void agent_set_language_all()
{
    for (AgentCharacter *c = agent_list; c; c = c->next)
        if (c->character)
            agentw_set_language((IAgentCharacterEx *)c->character);
}

void agent_set_server_factory(AgentServerFactory factory)
{
    agentw_factory = factory ? factory : agentw_system_factory;
}

void agent_set_desktop_edges(void (*edges)(long *right, long *bottom))
{
    agentw_edges = edges ? edges : agentw_system_edges;
}

IAgentEx *agent_server()
{
    return agentw_server;
}

long agent_sink_id()
{
    return agentw_sink_id;
}

// Returns 1 only with a fully set up character. A name already loaded is refused, and each later
// failure goes through agent_unload_record, so no half-filled record stays in the list.
int agent_load(const char *name, const char *file, ServerConnection *conn)
{
    if (!name || !*name || !file || !*file || !agentw_connect())
        return 0;
    if (agent_find(name))
        return 0;
    AgentCharacter *c = agent_record_new(name, file, conn);
    if (!c)
        return 0;
    VARIANT key;
    VariantInit(&key);
    // The word "default", in any letter case, leaves the variant empty, which asks the server for
    // its default character; other values are passed as a file name.
    if (strcasecmp(file, "default")) {
        key.vt = VT_BSTR;
        key.bstrVal = agentw_bstr(file);
    }
    __LONG32 id = -1, request = 0;
    HRESULT hr = agentw_server->Load(key, &id, &request);
    // Frees the file name BSTR too, so it must come after Load and before the failure return.
    VariantClear(&key);
    if (FAILED(hr)) {
        agent_unload_record(c);
        return 0;
    }
    // Stored before GetCharacterEx, so that if that call fails agent_unload_record can still tell
    // the server to unload the character.
    c->character_id = id;
    c->request_id = request;
    IAgentCharacterEx *ch = nullptr;
    if (FAILED(agentw_server->GetCharacterEx(id, &ch)) || !ch) {
        agent_unload_record(c);
        return 0;
    }
    c->character = ch;
    // The server's automatic menu stays off until agent_on_click has added our commands to it.
    ch->SetAutoPopupMenu(0);
    agentw_set_language(ch);
    BSTR mode = nullptr;
    // Without a speech mode for the chosen language the character could not talk, so 1033 is tried
    // instead. The mode string itself is not needed.
    if (FAILED(ch->GetTTSModeID(&mode)))
        ch->SetLanguageID(1033);
    SysFreeString(mode);
    agent_apply_options(c);
    return 1;
}

// Frees c, so callers must not touch it afterwards. It copes with a partly loaded record: each
// server step is skipped when its interface or id is absent.
void agent_unload_record(AgentCharacter *c)
{
    IAgentCharacterEx *ch = agentw_char(c);
    if (agentw_server && ch) {
        __LONG32 x = 0, y = 0;
        // The last position is kept in the settings, where agent_apply_options picks it up for the
        // next character loaded.
        if (SUCCEEDED(ch->GetPosition(&x, &y))) {
            agent_settings.pos[0] = x;
            agent_settings.pos[1] = y;
        }
    }
    // Cleared before the calls below, so a callback arriving during them finds a null interface
    // and passes the record by.
    c->character = nullptr;
    if (ch)
        ch->Release();
    if (agentw_server && c->character_id != -1)
        agentw_server->Unload(c->character_id);
    agent_record_free(c);
}

void agent_release_server()
{
    // Both timers go first, so no new tick is due for a server that is gone. Records still in the
    // list are not unloaded here.
    agentw_timer(0, 0, 0);
    agentw_timer(1, 0, 0);
    agentw_disconnect();
}

void agent_apply_options(AgentCharacter *c)
{
    IAgentCharacterEx *ch = agentw_char(c);
    if (!ch)
        return;
    if (IAgentBalloonEx *balloon = agentw_query<IAgentBalloonEx>(ch, agent_iid_balloon)) {
        // With the option on, the four low style bits are set. With it off, only the lowest bit is
        // cleared and the others are kept: 15 becomes 14.
        __LONG32 style = 0;
        if (agent_settings.options[AGENT_OPT_BALLOON])
            style = 15;
        else if (SUCCEEDED(balloon->GetStyle(&style)))
            style &= ~1;
        balloon->SetStyle(style);
        balloon->Release();
    }
    ch->SetIdleOn(agent_settings.options[AGENT_OPT_IDLE] != 0);
    ch->SetSoundEffectsOn(agent_settings.options[AGENT_OPT_SOUND] != 0);
    __LONG32 w = 0, h = 0;
    long width = 0, height = 0;
    // If the size cannot be read it is left alone, and width and height stay 0 for the position
    // fitting below.
    if (SUCCEEDED(ch->GetSize(&w, &h))) {
        agent_fit_size(agent_settings.options[AGENT_OPT_SIZE], w, h, &width, &height);
        ch->SetSize(width, height);
    }
    long right = 0, bottom = 0, x = 0, y = 0;
    agentw_edges(&right, &bottom);
    // Comes after the sizing because it needs the final width and height. The fitted position is
    // written back, so the settings hold what the character was given.
    agent_fit_position(agent_settings.pos[0], agent_settings.pos[1], width, height, right, bottom, &x, &y);
    agent_settings.pos[0] = x;
    agent_settings.pos[1] = y;
    ch->SetPosition(x, y);
    c->auto_hide = agent_settings.options[AGENT_OPT_AUTOHIDE] != 0;
}

namespace {

// Makes one request through call (given the interface, fills the id): the queueing rule
// first, and the id noted on success.
template <class F> int agentw_request(AgentCharacter *c, F call)
{
    // Returns 0 without a request when the record has no interface. A failed call's id is not
    // noted, so later requests do not wait on something that was never queued.
    IAgentCharacterEx *ch = agentw_char(c);
    if (!ch)
        return 0;
    agentw_wait_last(ch);
    __LONG32 id = 0;
    if (FAILED(call(ch, &id)))
        return 0;
    agent_note_request(c, id);
    return 1;
}

} // namespace

int agent_show(AgentCharacter *c, int fast)
{
    return agentw_request(c, [fast](IAgentCharacterEx *ch, __LONG32 *id) { return ch->Show(fast, id); });
}

int agent_hide(AgentCharacter *c, int fast)
{
    return agentw_request(c, [fast](IAgentCharacterEx *ch, __LONG32 *id) { return ch->Hide(fast, id); });
}

int agent_move(AgentCharacter *c, long x, long y, long speed)
{
    // The server takes short coordinates here, so x and y must lie between -32768 and 32767; speed
    // is passed at full width.
    return agentw_request(
        c, [=](IAgentCharacterEx *ch, __LONG32 *id) { return ch->MoveTo((short)x, (short)y, speed, id); });
}

int agent_play(AgentCharacter *c, const char *animation)
{
    return agentw_request(c, [animation](IAgentCharacterEx *ch, __LONG32 *id) {
        // The server only borrows the name, so it is freed here whether or not Play succeeded.
        BSTR name = agentw_bstr(animation);
        HRESULT hr = ch->Play(name, id);
        SysFreeString(name);
        return hr;
    });
}

int agent_gesture(AgentCharacter *c, long x, long y)
{
    return agentw_request(c,
                          [=](IAgentCharacterEx *ch, __LONG32 *id) { return ch->GestureAt((short)x, (short)y, id); });
}

void agent_stop(AgentCharacter *c, long id)
{
    if (agentw_char(c))
        agentw_char(c)->Stop(id);
}

void agent_stop_all(AgentCharacter *c, long mask)
{
    if (agentw_char(c))
        agentw_char(c)->StopAll(mask);
}

// Does not use agentw_request because several requests may be made while only the last one, the
// speech or thought itself, is tracked. Mode 3 speaks with a sound file, mode 2 shows a thought,
// and other modes speak plainly.
int agent_speak(AgentCharacter *c, int mode, const char *text, const char *sound)
{
    IAgentCharacterEx *ch = agentw_char(c);
    if (!ch)
        return 0;
    char line[BUF_LINE];
    buf_copy(line, text ? text : "");
    speech_normalise_text(line, speech_system_classes());
    // Text that normalises to nothing counts as success, and the character is neither shown nor
    // made to speak.
    if (!line[0])
        return 1;
    BSTR wide = agentw_bstr(line);
    agentw_wait_last(ch);
    __LONG32 id = 0;
    // A character must be shown before its words can be seen, so this is queued ahead of them. Its
    // id is overwritten by the speech request below.
    ch->Show(1, &id);
    HRESULT hr;
    if (mode == 3) {
        BSTR file = agentw_bstr(sound);
        hr = ch->Speak(wide, file, &id);
        SysFreeString(file);
    } else if (mode == 2) {
        __LONG32 visible = 0;
        if (SUCCEEDED(ch->GetVisible(&visible)) && !visible)
            ch->Show(0, &id);
        hr = ch->Think(wide, &id);
    } else {
        hr = ch->Speak(wide, nullptr, &id);
    }
    SysFreeString(wide);
    if (FAILED(hr))
        return 0;
    // The normalised line is stored under the request id, which is how later start and complete
    // events are matched to it.
    if (!agent_add_speech(c, id, line))
        return 0;
    agent_note_request(c, id);
    return 1;
}

// Returns 1 and fills a and b, either of which may be null. On failure neither is written; for
// single values b receives 0.
int agent_get(AgentCharacter *c, int which, long *a, long *b)
{
    IAgentCharacterEx *ch = agentw_char(c);
    if (!ch)
        return 0;
    __LONG32 x = 0, y = 0;
    short s = 0;
    // Starting from failure makes an unknown selector, or a character without the balloon
    // interface, answer 0.
    HRESULT hr = E_FAIL;
    switch (which) {
    case AGENT_VALUE_VISIBLE: hr = ch->GetVisible(&x); break;
    case AGENT_VALUE_POSITION: hr = ch->GetPosition(&x, &y); break;
    case AGENT_VALUE_SIZE: hr = ch->GetSize(&x, &y); break;
    case AGENT_VALUE_ORIGINAL_SIZE: hr = ch->GetOriginalSize(&x, &y); break;
    case AGENT_VALUE_SPEED: hr = ch->GetTTSSpeed(&x); break;
    case AGENT_VALUE_PITCH:
        hr = ch->GetTTSPitch(&s);
        // Pitch and the active state come back as short, so they are widened into the common
        // result.
        x = s;
        break;
    case AGENT_VALUE_IDLE: hr = ch->GetIdleOn(&x); break;
    case AGENT_VALUE_EFFECTS: hr = ch->GetSoundEffectsOn(&x); break;
    case AGENT_VALUE_ACTIVE:
        hr = ch->GetActive(&s);
        x = s;
        break;
    case AGENT_VALUE_LANGUAGE: hr = ch->GetLanguageID(&x); break;
    case AGENT_VALUE_BALLOON:
        if (IAgentBalloonEx *balloon = agentw_query<IAgentBalloonEx>(ch, agent_iid_balloon)) {
            hr = balloon->GetStyle(&x);
            balloon->Release();
        }
        break;
    default: break;
    }
    if (FAILED(hr))
        return 0;
    if (a)
        *a = x;
    if (b)
        *b = y;
    return 1;
}

// b matters only for position and size. Values that agent_get can read but that have no case here,
// such as speed or pitch, answer 0.
int agent_set(AgentCharacter *c, int which, long a, long b)
{
    IAgentCharacterEx *ch = agentw_char(c);
    if (!ch)
        return 0;
    HRESULT hr = E_FAIL;
    switch (which) {
    case AGENT_VALUE_POSITION: hr = ch->SetPosition(a, b); break;
    case AGENT_VALUE_SIZE: hr = ch->SetSize(a, b); break;
    case AGENT_VALUE_IDLE: hr = ch->SetIdleOn(a); break;
    case AGENT_VALUE_EFFECTS: hr = ch->SetSoundEffectsOn(a); break;
    case AGENT_VALUE_LANGUAGE: hr = ch->SetLanguageID(a); break;
    case AGENT_VALUE_BALLOON:
        if (IAgentBalloonEx *balloon = agentw_query<IAgentBalloonEx>(ch, agent_iid_balloon)) {
            hr = balloon->SetStyle(a);
            balloon->Release();
        }
        break;
    default: break;
    }
    return SUCCEEDED(hr);
}

// n selects the job: 0 counts the animations, 1 to 9998 copies that name to out, and 9999 searches
// for find, ignoring case. Positions start at 1, so a name found third answers 3 and one not found
// answers 0.
int agent_list_animations(AgentCharacter *c, char *out, int size, const char *find, int n)
{
    if (out && size > 0)
        out[0] = 0;
    IAgentCharacterEx *ch = agentw_char(c);
    IUnknown *unknown = nullptr;
    if (!ch || FAILED(ch->GetAnimationNames(&unknown)) || !unknown)
        return 0;
    IEnumVARIANT *names = agentw_query<IEnumVARIANT>(unknown, IID_IEnumVARIANT);
    unknown->Release();
    if (!names)
        return 0;
    int count = 0, result = 0;
    for (;;) {
        VARIANT v;
        VariantInit(&v);
        ULONG got = 0;
        // Names are fetched one at a time; anything but exactly one item ends the list.
        if (names->Next(1, &v, &got) != S_OK || got != 1)
            break;
        char name[BUF_LINE] = "";
        if (v.vt == VT_BSTR && v.bstrVal)
            WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, name, BUF_LINE_CAP + 1, nullptr, nullptr);
        name[BUF_LINE_CAP] = 0;
        VariantClear(&v);
        // Counted before the tests below, which makes positions start at 1. Items that are not
        // strings count too, with an empty name.
        count++;
        if (n == 9999 && find && !strcasecmp(name, find)) {
            result = count;
            break;
        }
        if (n >= 1 && n < 9999 && count == n) {
            snprintf(out, size, "%s", name);
            result = n;
            break;
        }
    }
    names->Release();
    // An index past the end still answers n, with out left empty: 50 in a list of 40 gives 50.
    // Callers must look at out to tell.
    return n == 0 ? count : n == 9999 ? result : n;
}

void agent_query_server(char *out, int size, int which)
{
    // Written first, so each failure below leaves "0" as the answer.
    snprintf(out, size, "0");
    int made = 0;
    IAgentEx *server = agentw_query_server(&made);
    if (!server)
        return;
    if (which == 1) {
        short major = 0, minor = 0;
        // Version 2 with minor 0 gives "2.0".
        if (SUCCEEDED(server->GetVersion(&major, &minor)))
            snprintf(out, size, "%d.%d", major, minor);
    } else if (IAgentAudioOutputPropertiesEx *audio =
                   agentw_query<IAgentAudioOutputPropertiesEx>(server, agent_iid_audio_output)) {
        // Starts nonzero, so "1" is answered only when the server itself reports status 0.
        __LONG32 status = 1;
        if (SUCCEEDED(audio->GetStatus(&status)) && status == 0)
            snprintf(out, size, "1");
        audio->Release();
    }
    // Only a server made for this call is released; the connected one belongs to
    // agentw_disconnect.
    if (made)
        server->Release();
}

int agent_chars_folder(char *out, int size)
{
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    // When the buffer is too small the function returns the size it needs, so a value this large
    // means the path was not written.
    if (!n || n >= sizeof windows)
        return 0;
    if (windows[n - 1] == '\\')
        windows[n - 1] = 0;
    return snprintf(out, size, "%s\\msagent\\chars\\", windows) < size;
}

int agent_main_window_shown()
{
    // A minimised window still counts as visible to IsWindowVisible, hence the separate IsIconic
    // test.
    return app_frame_hwnd && IsWindowVisible(app_frame_hwnd) && !IsIconic(app_frame_hwnd);
}

// Brings auto-hide characters in line with the frame, asking only those whose state differs. The
// requests bypass agentw_request, so they queue no Wait and are kept only in request_id.
void agent_follow_main_window()
{
    int shown = agent_main_window_shown();
    for (AgentCharacter *c = agent_list; c; c = c->next) {
        IAgentCharacterEx *ch = agentw_char(c);
        __LONG32 visible = 0, id = 0;
        if (!c->auto_hide || !ch || FAILED(ch->GetVisible(&visible)))
            continue;
        if (!shown && visible) {
            if (SUCCEEDED(ch->Hide(1, &id)))
                c->request_id = id;
        } else if (shown && !visible) {
            if (SUCCEEDED(ch->Show(1, &id)))
                c->request_id = id;
        }
    }
}

// Without probe, characters follow the main window. With probe, only agent_server_usable is
// refreshed: a live connection proves it, otherwise a temporary server must be made and report its
// version.
void agent_sync_visibility(int probe)
{
    if (!probe) {
        agent_follow_main_window();
        return;
    }
    if (agentw_server) {
        agent_server_usable = 1;
        return;
    }
    IAgentEx *server = nullptr;
    short major = 0, minor = 0;
    agent_server_usable = SUCCEEDED(agentw_factory(&server)) && server && SUCCEEDED(server->GetVersion(&major, &minor));
    if (server)
        server->Release();
}

void agent_on_request_start(long id)
{
    // An armed timer is left alone, because arming it again would restart its period and put off
    // the tick already due.
    if (agent_requests_start(id) && !agentw_timer_armed[0])
        agentw_timer(0, 1, AGENT_TIMER_STEP);
}

void agent_on_request_complete(long id, long status)
{
    int counting = agent_requests_complete(id);
    // The fast timer runs only while some request is still being counted.
    if (agentw_timer_armed[0] && !counting)
        agentw_timer(0, 0, 0);
    // While the window is hidden, each completion cancels the pending countdown and starts a new
    // one of 5000 ms only if no visible auto-hide character has work left, so hiding waits for a
    // quiet spell.
    if (!agent_main_window_shown()) {
        int busy = agentw_visible_busy();
        agentw_timer(1, 0, 0);
        if (!busy)
            agentw_timer(1, 1, 5000);
    }
    // The server is still inside a call of ours: AGENT's script, which may unload the
    // character, runs once the frame takes the message.
    for (AgentCharacter *c = agent_list; c; c = c->next)
        if (c->event_state == 1) {
            // One message is enough per completion, however many characters are waiting.
            PostMessageA(app_frame_hwnd, MSG_AGENT_EVENTS, 0, 0);
            break;
        }
}

void agent_on_timer(int which)
{
    if (which == 0) {
        // The tick is handed agent_stop so it can end requests whose time is up; a zero result
        // means nothing is left to time.
        if (!agent_timed_tick(agent_stop))
            agentw_timer(0, 0, 0);
        return;
    }
    // The slow timer is used as a single shot, so it is switched off before anything else.
    agentw_timer(1, 0, 0);
    // Checked again because the window may have returned, or new requests may have been queued,
    // since the timer was armed.
    if (agent_main_window_shown() || agentw_visible_busy())
        return;
    for (AgentCharacter *c = agent_list; c; c = c->next) {
        IAgentCharacterEx *ch = agentw_char(c);
        __LONG32 visible = 0, id = 0;
        if (c->auto_hide && ch && SUCCEEDED(ch->GetVisible(&visible)) && visible && SUCCEEDED(ch->Hide(1, &id)))
            c->request_id = id;
    }
}

void agent_on_click(long character_id, int keys, long x, long y)
{
    AgentCharacter *c = agent_find_by_id(character_id);
    // Only clicks with bit 2 in keys count: 2 and 3 pass, 1 does not. Once the menu has been built
    // the server shows it by itself, so later clicks return here.
    if (!(keys & 2) || !c || c->popup_added || !agentw_char(c))
        return;
    IAgentCommands *commands = agentw_query<IAgentCommands>(agentw_char(c), agent_iid_commands);
    if (!commands)
        return;
    static const char *const captions[] = {"&Agent Properties...", "&Skip Message", "&Unload Agent"};
    // Runs parallel to captions: the id the server gives to entry i is stored through ids[i],
    // where agent_on_command compares it.
    long *ids[] = {&c->properties_command, &c->skip_command, &c->unload_command};
    for (int i = 0; i < 3; i++) {
        BSTR caption = agentw_bstr(captions[i]);
        __LONG32 id = 0;
        if (SUCCEEDED(commands->Add(caption, nullptr, 1, 1, &id)))
            *ids[i] = id;
        SysFreeString(caption);
    }
    commands->Release();
    // Set even if an entry could not be added, so the menu is built once per record and never gets
    // duplicate entries.
    c->popup_added = 1;
    agentw_char(c)->SetAutoPopupMenu(1);
    // The automatic menu was still off when this click came, so this first menu is shown by hand.
    agentw_char(c)->ShowPopupMenu((short)x, (short)y);
}

void agent_on_command(long command_id)
{
    for (AgentCharacter *c = agent_list; c; c = c->next) {
        // Command ids are filled in only when the menu is built, so records without one are not
        // compared.
        if (!c->popup_added || !agentw_char(c))
            continue;
        if (command_id == c->properties_command) {
            IAgentPropertySheet *sheet = agentw_query<IAgentPropertySheet>(agentw_server, agent_iid_property_sheet);
            if (!sheet)
                return;
            sheet->SetVisible(1);
            // The character points at the sheet only if it has no requests pending, so queued
            // speech is not cut off by the StopAll.
            if (!agent_pending(c)) {
                __LONG32 x = 0, y = 0, w = 0, h = 0, id = 0;
                agentw_char(c)->StopAll(-1);
                // Aims at the middle of the sheet: x 100 with width 400 gives 300, and y 50 with
                // height 300 gives 200.
                if (SUCCEEDED(sheet->GetPosition(&x, &y)) && SUCCEEDED(sheet->GetSize(&w, &h)))
                    agentw_char(c)->GestureAt((short)(x + w / 2), (short)(y + h / 2), &id);
            }
            sheet->Release();
            return;
        }
        if (command_id == c->skip_command) {
            // Stops just the first speech in the record's list, by its request id; with no speech
            // or a zero id the command does nothing.
            if (c->speech && c->speech->num1)
                agentw_char(c)->Stop((long)c->speech->num1);
            return;
        }
        if (command_id == c->unload_command) {
            // The server is inside a call (maybe one of ours still holding c): the record
            // goes once the frame takes the message.
            c->unload_due = 1;
            PostMessageA(app_frame_hwnd, MSG_AGENT_EVENTS, 0, 0);
            return;
        }
    }
}
