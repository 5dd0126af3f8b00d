// What each window kind is: its class, its placement default and the [windows] keys its
// creator tries.
#include "core/options.h"
#include "app/childwin.h"
#include "win/window.h"

namespace {

// The option that holds a kind's placement default.
const OptionKey *in_frame_option(int kind, int subtype)
{
    // The keys are static so that the pointer returned stays good after the function ends. A null
    // result means the kind has no such option.
    static const OptionKey status = OPT_STATUS_IN_FRAME, channel = OPT_CHANNEL_IN_FRAME, query = OPT_QUERY_IN_FRAME,
                           chat = OPT_DCC_CHAT_IN_FRAME, fserve = OPT_FSERVE_IN_FRAME, dcc = OPT_DCC_IN_FRAME,
                           chanlist = OPT_CHANLIST_IN_FRAME, finger = OPT_FINGER_IN_FRAME, urls = OPT_URLS_IN_FRAME,
                           notify = OPT_NOTIFY_IN_FRAME, links = OPT_LINKS_IN_FRAME;
    switch (kind) {
    case WIN_KIND_STATUS: return &status;
    case WIN_KIND_CHANNEL: return &channel;
    case WIN_KIND_QUERY: return subtype == 3 ? &chat : subtype == 4 ? &fserve : &query;
    case WIN_KIND_DCC: return &dcc;
    case WIN_KIND_CHANLIST: return &chanlist;
    case WIN_KIND_FINGER: return &finger;
    case WIN_KIND_URLS: return &urls;
    case WIN_KIND_NOTIFY: return &notify;
    case WIN_KIND_LINKS: return &links;
    default: return nullptr;
    }
}

}  // namespace

// A kind without an option, such as a custom window, counts as placed in the frame: the result is
// then 1. Stored values come back as 0 or 1.
int win_kind_in_frame(int kind, int subtype)
{
    const OptionKey *k = in_frame_option(kind, subtype);
    return k ? option_get(*k) != 0 : 1;
}

// Does nothing for a kind that has no option. The value is brought to 0 or 1 before it is stored.
void win_kind_set_in_frame(int kind, int subtype, int in_frame)
{
    if (const OptionKey *k = in_frame_option(kind, subtype))
        option_set(*k, in_frame ? 1 : 0);
}

// Gives null for an unknown kind, so a caller has to pass a known one before it creates a window
// with the result.
const char *win_kind_class(int kind, int subtype)
{
    switch (kind) {
    case WIN_KIND_STATUS: return "Quib_Status";
    case WIN_KIND_CHANNEL: return "Quib_Channel";
    case WIN_KIND_QUERY: return subtype == 3 ? "Quib_Chat" : subtype == 4 ? "Quib_Fserve" : "Quib_Query";
    case WIN_KIND_DCC: return subtype == 2 ? "Quib_Get" : "Quib_Send";
    case WIN_KIND_CHANLIST: return "Quib_ChanList";
    case WIN_KIND_FINGER: return "Quib_Finger";
    case WIN_KIND_URLS: return "Quib_Urls";
    case WIN_KIND_NOTIFY: return "Quib_Notify";
    case WIN_KIND_LINKS: return "Quib_Links";
    case WIN_KIND_CUSTOM: return "Quib_Custom";
    default: return nullptr;
    }
}

// Returns how many keys were written, at most max_full. A null entry is a real entry:
// load_placement hands it to winpos_key, which then works out the window's own key. For a channel
// the result is 2, with null first and "wdchannel" second, and *size_key is "wchannel", to be
// tried when neither gives an entry.
int win_kind_position_keys(int kind, int subtype, const char **full_keys, int max_full, const char **size_key,
                           int *default_width, int *default_height)
{
    int n = 0;
    auto add = [&](const char *k) {
        if (n < max_full)
            full_keys[n++] = k;
    };
    *size_key = nullptr;
    *default_width = *default_height = 0;
    switch (kind) {
    case WIN_KIND_STATUS:
        add("status");
        *size_key = "wstatus";
        break;
    case WIN_KIND_CHANNEL:
        add(nullptr);
        add("wdchannel");
        *size_key = "wchannel";
        break;
    case WIN_KIND_QUERY:
        add(subtype == 2 ? "wmessage" : nullptr);
        add("wdquery");
        *size_key = subtype == 3 ? "wchat" : subtype == 4 ? "wserv" : "wquery";
        break;
    case WIN_KIND_DCC:
        // DCC windows have no size key but a built-in size, 240 by 212 for subtype 2 and 240 by
        // 230 for the others.
        add(subtype == 2 ? "wdccg" : "wdccs");
        *default_width = 240;
        *default_height = subtype == 2 ? 212 : 230;
        break;
    case WIN_KIND_CHANLIST: add("wlist"); break;
    case WIN_KIND_FINGER: add("wfinger"); break;
    case WIN_KIND_URLS: add("wwwwlist"); break;
    case WIN_KIND_NOTIFY: add("wnotify"); break;
    case WIN_KIND_LINKS: add("wlinks"); break;
    default: break;
    }
    return n;
}
