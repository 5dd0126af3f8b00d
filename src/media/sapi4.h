// The voice-command interfaces of the version 4 speech API, which no header of the toolchain
// declares: the voice-command object, its attributes and menus, the notify sink, and the
// enumerator of recognition modes, in the order of their published operation tables.
#pragma once

#include <windows.h>
#include <objbase.h>

// Declares the binary layouts needed to call the speech service through COM. IVoiceCmdA is the
// centre: Register hands it the program's notify sink, and MenuCreate returns the IVCmdMenuA that
// holds the commands. Recognition then comes back through IVCmdNotifySinkA. ISREnumA separately
// fills Sapi4ModeInfo records, whose mode_id can be passed to its Select. Field order, array
// lengths and method order are a contract with the service, so none may change.
constexpr int SAPI4_LANG_LEN = 64;
constexpr int SAPI4_APP_LEN = 32;
// With this length mode_id falls at 16 + 262 + 262 = 540, a multiple of 4, so no padding comes
// before it.
constexpr int SAPI4_MODE_NAME_LEN = 262;

// Takes 2 + 64 = 66 bytes. In Sapi4ModeInfo it starts at 818 and ends at 884, where sequencing
// follows without a gap.
struct Sapi4Language {
    LANGID language_id;
    char dialect[SAPI4_LANG_LEN];
};

// The pair of application and state names one menu: MenuCreate, MenuDelete and CmdMimic take it,
// and the sink receives it to tell which menu an event concerns.
struct Sapi4CmdName {
    char application[SAPI4_APP_LEN];
    char state[SAPI4_APP_LEN];
};

// A block of data handed by value: its address and size.
struct Sapi4Data {
    // Set, Add and ListSet take this record by value, while Get and ListGet take a pointer to one
    // so that the service can fill it in.
    void *data;
    DWORD size;
};

// One recognition mode as the enumerator describes it.
struct Sapi4ModeInfo {
    GUID engine_id;
    char maker[SAPI4_MODE_NAME_LEN];
    char product[SAPI4_MODE_NAME_LEN];
    // Identifies the mode, as engine_id does the engine; this is the one to hand to
    // ISREnumA::Select.
    GUID mode_id;
    char mode_name[SAPI4_MODE_NAME_LEN];
    Sapi4Language language;
    DWORD sequencing;
    DWORD max_words_vocab;
    DWORD max_words_state;
    DWORD grammars;
    DWORD features;
    DWORD interfaces;
    DWORD engine_features;
};

// A call goes by position in the operation table: after the three IUnknown entries Activate is
// entry 3, counted from 0. Inserting or moving a method would send later calls to the wrong
// operation.
struct IVCmdMenuA : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Activate(HWND window, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Deactivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE TrainMenuDlg(HWND window, const char *title) = 0;
    virtual HRESULT STDMETHODCALLTYPE Num(DWORD *count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Get(DWORD start, DWORD count, DWORD flags, Sapi4Data *data, DWORD *got) = 0;
    // count is the number of commands in the block and data.size its length in bytes; the two are
    // separate values.
    virtual HRESULT STDMETHODCALLTYPE Set(DWORD start, DWORD count, DWORD flags, Sapi4Data data) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(DWORD count, Sapi4Data data, DWORD *first) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(DWORD start, DWORD count, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ListGet(const char *list, Sapi4Data *data, DWORD *count) = 0;
    virtual HRESULT STDMETHODCALLTYPE ListSet(const char *list, DWORD count, Sapi4Data data) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableItem(DWORD enable, DWORD command, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetItem(DWORD enable, DWORD command, DWORD flags) = 0;
};

struct IVoiceCmdA : IUnknown {
    // The sink travels as a plain IUnknown, so sink_iid must name the interface it offers:
    // SAPI4_IID_VCMD_NOTIFY_SINK for an IVCmdNotifySinkA.
    virtual HRESULT STDMETHODCALLTYPE Register(const char *site, IUnknown *sink, GUID sink_iid, DWORD flags,
                                               void *site_info) = 0;
    virtual HRESULT STDMETHODCALLTYPE MenuEnum(DWORD flags, const char *application, const char *state,
                                               IUnknown **menus) = 0;
    // The new menu comes back as a counted COM reference, which the caller must release.
    virtual HRESULT STDMETHODCALLTYPE MenuCreate(Sapi4CmdName *name, Sapi4Language *language, DWORD flags,
                                                 IVCmdMenuA **menu) = 0;
    virtual HRESULT STDMETHODCALLTYPE MenuDelete(Sapi4CmdName *name) = 0;
    virtual HRESULT STDMETHODCALLTYPE CmdMimic(Sapi4CmdName *name, const char *command) = 0;
};

// Reached by asking the voice-command object for SAPI4_IID_VCMD_ATTRIBUTES. The settings come in
// pairs: Get writes through its pointer, Set takes the new value.
struct IVCmdAttributesA : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AutoGainEnableGet(DWORD *on) = 0;
    virtual HRESULT STDMETHODCALLTYPE AutoGainEnableSet(DWORD on) = 0;
    virtual HRESULT STDMETHODCALLTYPE AwakeStateGet(DWORD *awake) = 0;
    virtual HRESULT STDMETHODCALLTYPE AwakeStateSet(DWORD awake) = 0;
    virtual HRESULT STDMETHODCALLTYPE ThresholdGet(DWORD *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ThresholdSet(DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeviceGet(DWORD *device) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeviceSet(DWORD device) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnabledGet(DWORD *on) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnabledSet(DWORD on) = 0;
    // size is the room in name, and needed receives the length required, so a caller can retry
    // with a larger buffer.
    virtual HRESULT STDMETHODCALLTYPE MicrophoneGet(char *name, DWORD size, DWORD *needed) = 0;
    virtual HRESULT STDMETHODCALLTYPE MicrophoneSet(char *name) = 0;
    virtual HRESULT STDMETHODCALLTYPE SpeakerGet(char *name, DWORD size, DWORD *needed) = 0;
    virtual HRESULT STDMETHODCALLTYPE SpeakerSet(char *name) = 0;
    virtual HRESULT STDMETHODCALLTYPE SRModeGet(GUID *mode) = 0;
    // The GUID goes by value here but by pointer in SRModeGet; the signatures must keep that
    // difference to match the service's calling convention.
    virtual HRESULT STDMETHODCALLTYPE SRModeSet(GUID mode) = 0;
};

// The calls run the other way here: the program implements this interface and the service calls
// it. A sink class has to define the nine methods and the three of IUnknown, even for events it
// ignores, or it stays abstract.
struct IVCmdNotifySinkA : IUnknown {
    // action points to action_size bytes, the data attached to the recognised command. By COM's
    // rule for input arguments the pointers belong to the caller, so copy what must outlive the
    // call.
    virtual HRESULT STDMETHODCALLTYPE CommandRecognize(DWORD id, Sapi4CmdName *name, DWORD flags, DWORD action_size,
                                                       void *action, DWORD list_count, char *list_values,
                                                       char *command) = 0;
    virtual HRESULT STDMETHODCALLTYPE CommandOther(Sapi4CmdName *name, char *command) = 0;
    virtual HRESULT STDMETHODCALLTYPE CommandStart() = 0;
    virtual HRESULT STDMETHODCALLTYPE MenuActivate(Sapi4CmdName *name, BOOL active) = 0;
    virtual HRESULT STDMETHODCALLTYPE UtteranceBegin() = 0;
    virtual HRESULT STDMETHODCALLTYPE UtteranceEnd() = 0;
    virtual HRESULT STDMETHODCALLTYPE VUMeter(WORD level) = 0;
    virtual HRESULT STDMETHODCALLTYPE AttribChanged(DWORD which) = 0;
    virtual HRESULT STDMETHODCALLTYPE Interference(DWORD which) = 0;
};

struct ISREnumA : IUnknown {
    // modes must have room for count records of 912 bytes. fetched tells how many were filled,
    // which may be fewer at the end of the list.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, Sapi4ModeInfo *modes, ULONG *fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(ISREnumA **copy) = 0;
    // Makes the engine object for a mode found by Next and returns it in central as a reference to
    // release.
    virtual HRESULT STDMETHODCALLTYPE Select(GUID mode, IUnknown **central, IUnknown *audio) = 0;
};

// {C63A2B30-5543-11B9-C000-5611722E1D15}
constexpr GUID SAPI4_IID_VOICE_CMD = {0xC63A2B30, 0x5543, 0x11B9, {0xC0, 0x00, 0x56, 0x11, 0x72, 0x2E, 0x1D, 0x15}};
// {6D40D820-0BA7-11CE-A166-00AA004CD65C}
constexpr GUID SAPI4_CLSID_VOICE_CMD = {0x6D40D820, 0x0BA7, 0x11CE, {0xA1, 0x66, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0x5C}};
// {80B25CC0-5540-11B9-C000-5611722E1D15}
constexpr GUID SAPI4_IID_VCMD_NOTIFY_SINK = {0x80B25CC0, 0x5540, 0x11B9, {0xC0, 0x00, 0x56, 0x11, 0x72, 0x2E, 0x1D, 0x15}};
// {FFF5DF80-5544-11B9-C000-5611722E1D15}
constexpr GUID SAPI4_IID_VCMD_ATTRIBUTES = {0xFFF5DF80, 0x5544, 0x11B9, {0xC0, 0x00, 0x56, 0x11, 0x72, 0x2E, 0x1D, 0x15}};
// {E02D16C0-C743-11CD-80E5-00AA003E4B50}
constexpr GUID SAPI4_CLSID_SR_ENUM = {0xE02D16C0, 0xC743, 0x11CD, {0x80, 0xE5, 0x00, 0xAA, 0x00, 0x3E, 0x4B, 0x50}};
// {05EB6C61-DBAB-11CD-B3CA-00AA0047BA4F}
constexpr GUID SAPI4_IID_SR_ENUM = {0x05EB6C61, 0xDBAB, 0x11CD, {0xB3, 0xCA, 0x00, 0xAA, 0x00, 0x47, 0xBA, 0x4F}};
