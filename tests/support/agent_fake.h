// An in-process speech-character server for tests: characters with plain values, every call
// recorded as text ("Load default", "SetSize 64 64", "MoveTo 10 10 5000", "Speak hi" ...),
// requests numbered from 101, and the registered sink called back when the test says.
// Install it with agent_set_server_factory(AgentFake::factory) after making one.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <vector>

#include "media/agent_com.h"
#include "support/agent_stubs.h"

// Stands in for a speech-character server by handing the program COM objects that live inside one
// AgentFake. The factory gives out the server, whose Load makes characters and whose
// GetCharacterEx returns them, and from there the program reaches balloon, commands and animation
// names. Methods that record pass their text through note(), and queued actions also draw a
// request number. Nothing completes by itself: after the program has registered a sink, the test
// calls start() and complete() with a request's number. The objects point back to the AgentFake
// that owns them, so it must outlive the pointers the program holds.
struct AgentFake {
    // Returns a reference so that the constructor and destructor can assign through it. The
    // factory functions take no context argument, so this is how they find the fake.
    static AgentFake *&current()
    {
        static AgentFake *fake = nullptr;
        return fake;
    }
    // Null gives an empty string. The converted text and its terminator have to fit in 4200 bytes.
    static std::string narrow(BSTR text)
    {
        char out[4200] = "";
        if (text)
            WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, nullptr, nullptr);
        return out;
    }

    std::vector<std::string> calls;
    long next_request = 101;
    long next_command = 501;
    // Holds the reference taken in Register until Unregister releases it; null outside that span.
    IAgentNotifySinkEx *sink = nullptr;
    long refs = 0;  // references the program holds on the server
    std::vector<std::string> animations{"Wave", "Greet", "Think"};

    // A popup command the server sends back from inside the next call starting with
    // command_during (then cleared), as the real one may while it is busy with ours.
    std::string command_during;
    // The id handed to the sink's Command when command_during matches; set it before the
    // triggering call.
    long command_sent = 0;

    // The call is recorded before the sink runs, so calls made by its handler come later in the
    // list. command_during is cleared first, otherwise a handler making a matching call would set
    // off the command again without end.
    void note(const std::string &call)
    {
        calls.push_back(call);
        if (!command_during.empty() && call.compare(0, command_during.size(), command_during) == 0 && sink) {
            command_during.clear();
            sink->Command(command_sent, nullptr);
        }
    }
    long request() { return next_request++; }
    // The calls whose text starts with prefix.
    std::vector<std::string> named(const std::string &prefix) const
    {
        // The match is on plain text, so "Show" also finds "ShowPopupMenu 5 5"; pass "Show " with
        // the space to get only Show. An empty prefix returns the whole list.
        std::vector<std::string> out;
        for (const std::string &c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    struct Balloon : StubIAgentBalloonEx {
        AgentFake *fake;
        long style = 1 | 2 | 8;
        // The comma operator stores the value first and then returns S_OK; the other one-line
        // getters and setters work the same way.
        HRESULT WINAPI GetStyle(__LONG32 *out) override { return *out = style, S_OK; }
        HRESULT WINAPI SetStyle(__LONG32 value) override
        {
            fake->note("SetStyle " + std::to_string(value));
            style = value;
            return S_OK;
        }
    };
    struct Commands : StubIAgentCommands {
        AgentFake *fake;
        HRESULT WINAPI Add(BSTR caption, BSTR, __LONG32, __LONG32, __LONG32 *id) override
        {
            // Ids come from a counter on the fake, not on the character, so commands of two
            // characters never share one: the first two added are 501 and 502.
            fake->note("Add " + narrow(caption));
            *id = fake->next_command++;
            return S_OK;
        }
    };
    // Unlike the other objects here, this one is allocated on the heap and owned by its
    // references: it starts with one and deletes itself when the last is released.
    struct Names final : IEnumVARIANT {
        std::vector<std::string> names;
        size_t at = 0;
        LONG refs = 1;
        HRESULT WINAPI QueryInterface(REFIID riid, void **out) override
        {
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumVARIANT)) {
                *out = this;
                AddRef();
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        ULONG WINAPI AddRef() override { return ++refs; }
        ULONG WINAPI Release() override
        {
            // The count is copied because the member is gone once the object has deleted itself.
            LONG n = --refs;
            if (!n)
                delete this;
            return n;
        }
        // Hands out one name per call whatever number is asked for, and S_FALSE with a count of 0
        // at the end. The caller must pass a place for the count and frees the string it receives.
        HRESULT WINAPI Next(ULONG, VARIANT *v, ULONG *got) override
        {
            *got = 0;
            if (at >= names.size())
                return S_FALSE;
            WCHAR wide[256];
            MultiByteToWideChar(CP_ACP, 0, names[at++].c_str(), -1, wide, 256);
            v->vt = VT_BSTR;
            v->bstrVal = SysAllocString(wide);
            *got = 1;
            return S_OK;
        }
        HRESULT WINAPI Skip(ULONG) override { return E_NOTIMPL; }
        HRESULT WINAPI Reset() override { return at = 0, S_OK; }
        HRESULT WINAPI Clone(IEnumVARIANT **) override { return E_NOTIMPL; }
    };
    struct Character : StubIAgentCharacterEx {
        AgentFake *fake;
        long id;
        std::string file;
        // Only counted, for tests to look at; reaching 0 frees nothing, since the fake's list owns
        // the character.
        long refs = 0;
        long visible = 0, x = 0, y = 0, w = 128, h = 128, idle = 1, effects = 1, lang = 1033;
        Balloon balloon;
        Commands commands;

        // Balloon and commands are separate member objects, so each is cast to its own interface
        // before it becomes an untyped pointer. Only a request for the character itself raises
        // refs.
        HRESULT WINAPI QueryInterface(REFIID riid, void **out) override
        {
            if (IsEqualIID(riid, agent_iid_balloon))
                *out = static_cast<IAgentBalloonEx *>(&balloon);
            else if (IsEqualIID(riid, agent_iid_commands))
                *out = static_cast<IAgentCommands *>(&commands);
            else if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, agent_iid_character))
                *out = static_cast<IAgentCharacterEx *>(this), refs++;
            else
                return E_NOINTERFACE;
            return S_OK;
        }
        ULONG WINAPI AddRef() override { return ++refs; }
        ULONG WINAPI Release() override { return --refs; }
        // The number is drawn after note() returns. If note() sends a command and its handler
        // speaks while next_request is 101, that inner Speak gets 101 and the outer call 102.
        HRESULT req(const std::string &call, __LONG32 *out)
        {
            fake->note(call);
            *out = fake->request();
            return S_OK;
        }
        HRESULT WINAPI GetVisible(__LONG32 *out) override { return *out = visible, S_OK; }
        HRESULT WINAPI GetPosition(__LONG32 *a, __LONG32 *b) override { return *a = x, *b = y, S_OK; }
        HRESULT WINAPI GetSize(__LONG32 *a, __LONG32 *b) override { return *a = w, *b = h, S_OK; }
        // Stays 128 by 128 whatever SetSize stored, so a size worked out from the original does
        // not build on an earlier change.
        HRESULT WINAPI GetOriginalSize(__LONG32 *a, __LONG32 *b) override { return *a = 128, *b = 128, S_OK; }
        HRESULT WINAPI SetPosition(__LONG32 a, __LONG32 b) override
        {
            // Recorded before x and y change, so a command sent from inside this call still sees
            // the old position.
            fake->note("SetPosition " + std::to_string(a) + " " + std::to_string(b));
            x = a, y = b;
            return S_OK;
        }
        HRESULT WINAPI SetSize(__LONG32 a, __LONG32 b) override
        {
            fake->note("SetSize " + std::to_string(a) + " " + std::to_string(b));
            w = a, h = b;
            return S_OK;
        }
        HRESULT WINAPI GetIdleOn(__LONG32 *out) override { return *out = idle, S_OK; }
        // Idle, sound effects and language are stored without being recorded; a test checks the
        // fields, not the call list.
        HRESULT WINAPI SetIdleOn(__LONG32 on) override { return idle = on, S_OK; }
        HRESULT WINAPI GetSoundEffectsOn(__LONG32 *out) override { return *out = effects, S_OK; }
        HRESULT WINAPI SetSoundEffectsOn(__LONG32 on) override { return effects = on, S_OK; }
        HRESULT WINAPI GetLanguageID(__LONG32 *out) override { return *out = lang, S_OK; }
        HRESULT WINAPI SetLanguageID(__LONG32 value) override { return lang = value, S_OK; }
        HRESULT WINAPI GetTTSModeID(BSTR *out) override { return *out = nullptr, S_OK; }
        HRESULT WINAPI SetAutoPopupMenu(__LONG32 on) override
        {
            fake->note("SetAutoPopupMenu " + std::to_string(on));
            return S_OK;
        }
        HRESULT WINAPI ShowPopupMenu(short a, short b) override
        {
            fake->note("ShowPopupMenu " + std::to_string(a) + " " + std::to_string(b));
            return S_OK;
        }
        HRESULT WINAPI Show(__LONG32 fast, __LONG32 *out) override
        {
            // Changes at once, before the request is recorded and without waiting for complete(),
            // so GetVisible already answers 1 while the request is pending.
            visible = 1;
            return req("Show " + std::to_string(fast), out);
        }
        HRESULT WINAPI Hide(__LONG32 fast, __LONG32 *out) override
        {
            visible = 0;
            return req("Hide " + std::to_string(fast), out);
        }
        HRESULT WINAPI Wait(__LONG32 on, __LONG32 *out) override { return req("Wait " + std::to_string(on), out); }
        HRESULT WINAPI Speak(BSTR text, BSTR sound, __LONG32 *out) override
        {
            // A sound is added only when its pointer is not null: "Speak hi" alone, "Speak hi |
            // a.wav" with one.
            return req("Speak " + narrow(text) + (sound ? " | " + narrow(sound) : ""), out);
        }
        HRESULT WINAPI Think(BSTR text, __LONG32 *out) override { return req("Think " + narrow(text), out); }
        HRESULT WINAPI Play(BSTR name, __LONG32 *out) override { return req("Play " + narrow(name), out); }
        HRESULT WINAPI MoveTo(short a, short b, __LONG32 speed, __LONG32 *out) override
        {
            // Only records the target: x and y keep their values, so GetPosition goes on giving
            // the last SetPosition.
            return req("MoveTo " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(speed), out);
        }
        HRESULT WINAPI GestureAt(short a, short b, __LONG32 *out) override
        {
            return req("GestureAt " + std::to_string(a) + " " + std::to_string(b), out);
        }
        HRESULT WINAPI Stop(__LONG32 request) override
        {
            // The sink is not told; a test that wants the stopped request to end calls complete()
            // itself.
            fake->note("Stop " + std::to_string(request));
            return S_OK;
        }
        HRESULT WINAPI StopAll(__LONG32 mask) override
        {
            fake->note("StopAll " + std::to_string(mask));
            return S_OK;
        }
        HRESULT WINAPI GetAnimationNames(IUnknown **out) override
        {
            // The reference a new Names starts with passes to the caller. It gets a copy of the
            // list, so changing animations later affects only enumerators made afterwards.
            Names *names = new Names;
            names->names = fake->animations;
            *out = names;
            return S_OK;
        }
    };
    struct Sheet : StubIAgentPropertySheet {
        AgentFake *fake;
        HRESULT WINAPI SetVisible(__LONG32 on) override
        {
            fake->note("SheetVisible " + std::to_string(on));
            return S_OK;
        }
        // With the size below, the sheet covers 100 to 150 across and 200 to 240 down.
        HRESULT WINAPI GetPosition(__LONG32 *x, __LONG32 *y) override { return *x = 100, *y = 200, S_OK; }
        HRESULT WINAPI GetSize(__LONG32 *w, __LONG32 *h) override { return *w = 50, *h = 40, S_OK; }
    };
    // The audio output: status 0 free, 1 busy; absent answers no such interface.
    struct Audio : StubIAgentAudioOutputPropertiesEx {
        AgentFake *fake;
        long status = 0;
        bool absent = false;
        HRESULT WINAPI GetStatus(__LONG32 *out) override
        {
            fake->note("AudioStatus");
            return *out = status, S_OK;
        }
        // Counted on the fake together with the server's own references, so an audio pointer left
        // unreleased also keeps that total above 0.
        ULONG WINAPI AddRef() override { return ++fake->refs; }
        ULONG WINAPI Release() override { return --fake->refs; }
    };
    struct Server : StubIAgentEx {
        AgentFake *fake;
        Sheet sheet;
        Audio audio;
        HRESULT WINAPI QueryInterface(REFIID riid, void **out) override
        {
            if (IsEqualIID(riid, agent_iid_property_sheet)) {
                *out = static_cast<IAgentPropertySheet *>(&sheet);
                return S_OK;
            }
            // When absent is set the request matches no branch and ends in E_NOINTERFACE.
            if (IsEqualIID(riid, agent_iid_audio_output) && !audio.absent) {
                *out = static_cast<IAgentAudioOutputPropertiesEx *>(&audio);
                audio.AddRef();
                return S_OK;
            }
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, agent_iid_server)) {
                *out = this;
                AddRef();
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        ULONG WINAPI AddRef() override { return ++fake->refs; }
        // Never deletes, because the server is a member of the fake; a total of 0 shows that the
        // program gave everything back.
        ULONG WINAPI Release() override { return --fake->refs; }
        HRESULT WINAPI Load(VARIANT key, __LONG32 *id, __LONG32 *request) override
        {
            // A key that is not a string counts as the default character.
            std::string file = key.vt == VT_BSTR ? narrow(key.bstrVal) : "default";
            fake->note("Load " + file);
            // The name must match exactly, without a folder. The failed load is still recorded but
            // uses up no request number and adds no character.
            if (file == "missing.acs")
                return E_FAIL;
            auto c = std::make_unique<Character>();
            c->fake = fake;
            // Ids run from 1 and stay unique because characters are never taken off the list.
            c->id = (long)fake->characters.size() + 1;
            c->file = file;
            c->balloon.fake = fake;
            c->commands.fake = fake;
            *id = c->id;
            *request = fake->request();
            fake->characters.push_back(std::move(c));
            return S_OK;
        }
        HRESULT WINAPI GetCharacterEx(__LONG32 id, IAgentCharacterEx **out) override
        {
            Character *c = fake->character(id);
            if (!c)
                return E_INVALIDARG;
            // The caller receives a reference of its own; for an unknown id nothing is counted or
            // stored.
            c->refs++;
            *out = c;
            return S_OK;
        }
        HRESULT WINAPI Unload(__LONG32 id) override
        {
            // The character stays in the list, so a test can still inspect it afterwards.
            fake->note("Unload " + std::to_string(id));
            return S_OK;
        }
        HRESULT WINAPI Register(IUnknown *unknown, __LONG32 *id) override
        {
            fake->note("Register");
            // QueryInterface stores the sink with a reference already added, which Unregister
            // gives back.
            if (FAILED(unknown->QueryInterface(agent_iid_notify_sink, (void **)&fake->sink)))
                return E_FAIL;
            *id = 7;
            return S_OK;
        }
        HRESULT WINAPI Unregister(__LONG32 id) override
        {
            fake->note("Unregister " + std::to_string(id));
            // The id is recorded but not compared. The check lets Unregister run with no sink
            // registered.
            if (fake->sink)
                fake->sink->Release();
            fake->sink = nullptr;
            return S_OK;
        }
        HRESULT WINAPI GetVersion(short *major, short *minor) override { return *major = 2, *minor = 5, S_OK; }
    };

    Server server;
    // Held by pointer so that a character keeps its address when the list grows; the program has
    // pointers to it.
    std::vector<std::unique_ptr<Character>> characters;

    AgentFake()
    {
        // A character's back pointers are set in Load instead, when it is made.
        server.fake = this;
        server.sheet.fake = this;
        server.audio.fake = this;
        current() = this;
    }
    // Clears the pointer whichever fake it names, so only one should exist at a time.
    ~AgentFake() { current() = nullptr; }
    Character *character(long id)
    {
        for (auto &c : characters)
            if (c->id == id)
                return c.get();
        return nullptr;
    }
    // Needs a registered sink, as does complete(); the id is the number the request was given, 101
    // for the first.
    void start(long id) { sink->RequestStart(id); }
    void complete(long id) { sink->RequestComplete(id, 0); }

    static HRESULT factory(IAgentEx **out)
    {
        AgentFake *fake = current();
        if (!fake)
            return REGDB_E_CLASSNOTREG;
        // The reference is added for the caller, which releases it when done.
        fake->server.AddRef();
        *out = &fake->server;
        return S_OK;
    }
    // A factory for the case where the server is not installed; it needs no AgentFake to exist.
    static HRESULT absent(IAgentEx **out)
    {
        *out = nullptr;
        return REGDB_E_CLASSNOTREG;
    }
};
