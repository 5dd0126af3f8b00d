// Voice commands through the speech service's voice-command object: its notify sink, the
// menu of phrases, the choice of recognition engine and the VCMD event.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/process.h"
#include "core/text.h"
#include "core/textline.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/vcmd.h"
#include "media/vcmd_com.h"
#include "script/services.h"
#include "win/msgids.h"
#include "win/window.h"

// Runs the speech service's voice-command object and passes what it hears to scripts. vcmd_start
// creates the object, registers the sink, switches recognition on and creates the menu, which
// vcmd_rebuild_menu then fills from the phrases. A recognised phrase goes from the sink into
// vcmd_heard and a message is posted; vcmd_fire_heard later empties that queue and fires the
// events. The object, menu and sink pointers are shared by these functions, and each holds a
// reference until vcmd_release.
char vcmd_engine_name[1074];

namespace {

HRESULT vcmd_system_voice_cmd(IVoiceCmdA **out)
{
    return CoCreateInstance(SAPI4_CLSID_VOICE_CMD, nullptr, CLSCTX_LOCAL_SERVER, SAPI4_IID_VOICE_CMD, (void **)out);
}

HRESULT vcmd_system_mode_enum(ISREnumA **out)
{
    return CoCreateInstance(SAPI4_CLSID_SR_ENUM, nullptr, CLSCTX_ALL, SAPI4_IID_SR_ENUM, (void **)out);
}

const VcmdFactory vcmd_system_factory = {vcmd_system_voice_cmd, vcmd_system_mode_enum};
// Both kinds of object are created through this pointer, so a factory put in by vcmd_set_factory
// affects only objects made after it.
const VcmdFactory *vcmd_factory = &vcmd_system_factory;

// A hostile enumerator that never ends is cut off here.
constexpr int VCMD_MOST_MODES = 256;

// Heard phrases waiting for the frame: VCMD's script may switch voice commands off, which
// must not release the service during its own call.
TextLine *vcmd_heard = nullptr;

// A phrase the recogniser heard (the sink's CommandRecognize): kept, and the frame told.
void vcmd_hear(const char *phrase)
{
    if (!phrase)
        return;
    // The phrase is queued before the message is posted, so the frame finds it there. One pass of
    // vcmd_fire_heard can take several phrases; the messages left over then find an empty queue
    // and do nothing.
    if (TextLine *head = list_append(vcmd_heard, phrase, 0)) {
        vcmd_heard = head;
        PostMessageA(app_frame_hwnd, MSG_VCMD_HEARD, 0, 0);
    }
}

// The count starts at 0, so the creator has to take a reference of its own. The sink deletes
// itself when the last one is released, so it must live on the heap.
struct VcmdSink final : IVCmdNotifySinkA {
    LONG refs = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, SAPI4_IID_VCMD_NOTIFY_SINK)) {
            *out = this;
            // COM counts the pointer handed out here as a new reference, which the receiver
            // releases.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Copied first, because refs is gone once the object has deleted itself.
        const LONG left = --refs;
        if (left <= 0)
            delete this;
        return (ULONG)(left < 0 ? 0 : left);
    }
    HRESULT STDMETHODCALLTYPE CommandRecognize(DWORD, Sapi4CmdName *, DWORD, DWORD, void *, DWORD, char *,
                                               char *command) override
    {
        vcmd_hear(command);
        return 0;
    }
    // The interface requires these notifications; each is answered with success and otherwise
    // ignored.
    HRESULT STDMETHODCALLTYPE CommandOther(Sapi4CmdName *, char *) override { return 0; }
    HRESULT STDMETHODCALLTYPE CommandStart() override { return 0; }
    HRESULT STDMETHODCALLTYPE MenuActivate(Sapi4CmdName *, BOOL) override { return 0; }
    HRESULT STDMETHODCALLTYPE UtteranceBegin() override { return 0; }
    HRESULT STDMETHODCALLTYPE UtteranceEnd() override { return 0; }
    HRESULT STDMETHODCALLTYPE VUMeter(WORD) override { return 0; }
    HRESULT STDMETHODCALLTYPE AttribChanged(DWORD) override { return 0; }
    HRESULT STDMETHODCALLTYPE Interference(DWORD) override { return 0; }
};

IVoiceCmdA *vcmd_object = nullptr;
IVCmdMenuA *vcmd_menu = nullptr;
VcmdSink *vcmd_sink = nullptr;

// The object's attributes interface (a reference the caller releases), or null.
IVCmdAttributesA *vcmd_attributes(IVoiceCmdA *object)
{
    IVCmdAttributesA *attributes = nullptr;
    // A null object is accepted, so callers can pass vcmd_object while voice commands are off and
    // just get null back.
    if (!object || FAILED(object->QueryInterface(SAPI4_IID_VCMD_ATTRIBUTES, (void **)&attributes)))
        return nullptr;
    return attributes;
}

void vcmd_name_mode(const Sapi4ModeInfo &mode)
{
    // The enumerator's texts are not trusted to end inside their arrays.
    std::snprintf(vcmd_engine_name, sizeof vcmd_engine_name, "%.*s, %.*s", SAPI4_MODE_NAME_LEN, mode.maker,
                  SAPI4_MODE_NAME_LEN, mode.product);
}

// Replaces the whole content of the menu: deactivate, remove the old commands, add the new block,
// activate again. The last step goes through vcmd_track_focus, which acts on vcmd_menu, so menu
// has to be that same object.
int vcmd_set_menu(const char *text, IVCmdMenuA *menu)
{
    DWORD count = 0;
    if (FAILED(menu->Deactivate()) || FAILED(menu->Num(&count)))
        return 0;
    // Commands are numbered from 1, so this range covers them all; an empty menu skips the call.
    if (count && FAILED(menu->Remove(1, count, 1)))
        return 0;
    int records = 0;
    size_t size = 0;
    unsigned char *block = vcmd_build_commands(text, &records, &size);
    if (!block)
        return 0;
    Sapi4Data data = {block, (DWORD)size};
    DWORD first = 0;
    const HRESULT added = menu->Add((DWORD)records, data, &first);
    // Freed before the result is looked at, so success and failure both release the block.
    std::free(block);
    if (FAILED(added))
        return 0;
    vcmd_track_focus();
    return 1;
}

}  // namespace

void vcmd_set_factory(const VcmdFactory *factory) { vcmd_factory = factory ? factory : &vcmd_system_factory; }

int vcmd_is_on() { return vcmd_object != nullptr; }

// Each pointer is cleared after its release, so a second call finds nothing left to release. The
// registered phrases go as well, and a later start builds the alphabet menu unless new ones are
// added first.
void vcmd_release()
{
    if (vcmd_sink)
        vcmd_sink->Release();
    vcmd_sink = nullptr;
    if (vcmd_object)
        vcmd_object->Release();
    vcmd_object = nullptr;
    if (vcmd_menu)
        vcmd_menu->Release();
    vcmd_menu = nullptr;
    list_free(&vcmd_phrases);
    list_free(&vcmd_heard);
}

int vcmd_start()
{
    if (vcmd_object)
        return 1;
    vcmd_engine_name[0] = 0;
    IVoiceCmdA *object = nullptr;
    if (FAILED(vcmd_factory->create_voice_cmd(&object)) || !object)
        return 0;
    vcmd_object = object;
    vcmd_sink = new (std::nothrow) VcmdSink;
    if (!vcmd_sink)
        return 0;
    // This reference belongs to vcmd_sink and keeps the sink alive however the service counts its
    // own; vcmd_release gives it back.
    vcmd_sink->AddRef();
    if (FAILED(vcmd_object->Register("Quib", vcmd_sink, SAPI4_IID_VCMD_NOTIFY_SINK, 1, nullptr)))
        return 0;
    IVCmdAttributesA *attributes = vcmd_attributes(vcmd_object);
    if (!attributes)
        return 0;
    // Recognition is woken only if enabling worked. The result is kept in awake so that attributes
    // is released on both outcomes.
    const bool awake = SUCCEEDED(attributes->EnabledSet(1)) && SUCCEEDED(attributes->AwakeStateSet(1));
    attributes->Release();
    if (!awake)
        return 0;
    Sapi4CmdName name = {};
    buf_copy(name.application, "Quib");
    buf_copy(name.state, "Main");
    Sapi4Language language = {};
    if (FAILED(vcmd_object->MenuCreate(&name, &language, 1, &vcmd_menu)) || !vcmd_menu) {
        // After a failed call the pointer may hold anything; null makes the other functions treat
        // the menu as absent.
        vcmd_menu = nullptr;
        return 0;
    }
    return vcmd_rebuild_menu();
}

int vcmd_set_awake(int awake)
{
    IVCmdAttributesA *attributes = vcmd_attributes(vcmd_object);
    if (!attributes)
        return 0;
    const int done = SUCCEEDED(attributes->AwakeStateSet(awake ? 1 : 0));
    attributes->Release();
    return done;
}

// Collects the modes, lets vcmd_choose_mode pick one and records its name. The name is emptied
// first, so it stays empty when no enumerator or mode is found.
int vcmd_select_engine(int n)
{
    vcmd_engine_name[0] = 0;
    ISREnumA *modes_enum = nullptr;
    if (FAILED(vcmd_factory->create_mode_enum(&modes_enum)) || !modes_enum)
        return 0;
    std::vector<Sapi4ModeInfo> modes;
    for (int i = 0; i < VCMD_MOST_MODES; i++) {
        Sapi4ModeInfo mode = {};
        ULONG fetched = 0;
        // Modes are fetched one at a time. The end of an enumeration is reported as S_FALSE, which
        // FAILED would let through, hence the comparison with S_OK.
        if (modes_enum->Next(1, &mode, &fetched) != S_OK || fetched != 1)
            break;
        modes.push_back(mode);
    }
    modes_enum->Release();
    if (modes.empty())
        return 0;
    // Reserved so that no string moves once its text is taken.
    std::vector<std::string> makers;
    std::vector<const char *> maker_texts;
    makers.reserve(modes.size());
    maker_texts.reserve(modes.size());
    for (const Sapi4ModeInfo &m : modes) {
        // strnlen stops at the end of the array, and the string adds the terminator that maker may
        // lack. modes is not changed after this, so its indexes match those of maker_texts.
        makers.emplace_back(m.maker, strnlen(m.maker, sizeof m.maker));
        maker_texts.push_back(makers.back().c_str());
    }
    // Never -1 here, because an empty modes has already returned.
    const int chosen = vcmd_choose_mode(maker_texts.data(), (int)maker_texts.size(), n);
    vcmd_name_mode(modes[(size_t)chosen]);
    // For the choice itself -2 is like any n below 1: the first Microsoft mode, or else the first
    // of all.
    if (n == -2)
        return 1;
    // While voice commands are off there are no attributes; the choice is then only named and the
    // answer is still 1.
    if (IVCmdAttributesA *attributes = vcmd_attributes(vcmd_object)) {
        attributes->SRModeSet(modes[(size_t)chosen].mode_id);
        attributes->Release();
    }
    return 1;
}

int vcmd_rebuild_menu()
{
    if (!vcmd_object || !vcmd_menu)
        return 0;
    char *text = vcmd_menu_text();
    if (!text)
        return 0;
    const int done = vcmd_set_menu(text, vcmd_menu);
    std::free(text);
    return done;
}

// Activates the menu for the window that owns the focus, or for the frame when no owner is found
// or the owner is an MDI child. vcmd_set_menu depends on this call to activate the menu it has
// deactivated.
int vcmd_track_focus()
{
    if (!vcmd_menu)
        return 0;
    HWND target = win_find_owner(GetFocus());
    if (!target)
        target = app_frame_hwnd;
    // Only a window off the MDI client keeps its own handle.
    if (target != app_frame_hwnd && win_is_mdi_child(target))
        target = app_frame_hwnd;
    vcmd_menu->Activate(target, 0);
    return 1;
}

// For which 1 the answer is the engine's name. Otherwise "1" means the service is there but off,
// "2" on but asleep and "3" on and awake. "0" stays when no object can be made or it has no
// attributes.
void vcmd_query(char *out, int which)
{
    buf_copy(out, BUF_LINE, "0");
    IVoiceCmdA *object = vcmd_object;
    // Off: an object made for the question alone.
    const bool borrowed = object == nullptr;
    if (borrowed && (FAILED(vcmd_factory->create_voice_cmd(&object)) || !object))
        return;
    if (which == 1) {
        // Off, the name is worked out afresh, which overwrites vcmd_engine_name; on, the name
        // recorded by the last selection is given, which may be empty.
        if (borrowed)
            vcmd_select_engine(-2);
        buf_copy(out, BUF_LINE, vcmd_engine_name);
    } else if (IVCmdAttributesA *attributes = vcmd_attributes(object)) {
        DWORD awake = 0;
        if (borrowed)
            buf_copy(out, BUF_LINE, "1");
        else
            buf_copy(out, BUF_LINE, SUCCEEDED(attributes->AwakeStateGet(&awake)) && awake ? "3" : "2");
        attributes->Release();
    }
    // Only the object made for this question is released; vcmd_object keeps its reference.
    if (borrowed)
        object->Release();
}

namespace {

// Fires VCMD for a phrase heard; the event may change the text.
void vcmd_on_command(char *phrase)
{
    ServerConnection *conn = conn_get_current();
    // Without a valid connection, or with remote events off, the phrase is dropped and not kept
    // for later.
    if (!conn_is_valid(conn) || !remote_events_on)
        return;
    Window *window = win_find_by_hwnd(win_find_owner(GetFocus()));
    // With no window found for the focus, the event goes to the connection's status window.
    if (!window)
        window = win_find_by_hwnd(conn->status_window);
    EventExtra extra = {};
    extra.text = phrase;
    event_fire(conn, window, nullptr, "VCMD", 75, 0, nullptr, &extra);
}

}  // namespace

void vcmd_fire_heard()
{
    // The list is read anew on each round, since the event's script may release the service and
    // empty it, or more phrases may arrive meanwhile.
    while (vcmd_heard) {
        char phrase[BUF_LINE];
        // Copied and taken off the list before the event runs, so nothing the script does to the
        // list can touch the text in use.
        buf_copy(phrase, vcmd_heard->text);
        vcmd_heard = list_pop_front(vcmd_heard);
        vcmd_on_command(phrase);
    }
}
