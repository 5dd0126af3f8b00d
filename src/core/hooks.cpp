// The neutral answers of core's hooks: report nothing, show nothing, know no channel, and
// hand a waiting message on as a plain loop would.
#include "core/hooks.h"

#include "core/wintypes.h"

namespace {

void hooks_no_ini_error(const char *) {}
int hooks_nowhere_to_show(const char *) { return 0; }
void hooks_no_warning(const char *, const char *) {}
void hooks_no_online_tick(int, ServerConnection *) {}
int hooks_no_channel(const char *, ServerConnection *) { return 0; }
int hooks_not_ircx(ServerConnection *) { return 0; }
#ifdef _WIN32
void hooks_plain_dispatch(tagMSG *msg)
{
    TranslateMessage(msg);
    DispatchMessageA(msg);
}
void hooks_no_caption_change() {}
#endif

// Constant, so that the slots hold their answers before any other file's initialisation.
constexpr CoreHooks hooks_neutral = {
    hooks_no_ini_error, hooks_nowhere_to_show, hooks_no_warning, hooks_no_online_tick, hooks_no_channel,
    hooks_not_ircx,
#ifdef _WIN32
    hooks_plain_dispatch, hooks_no_caption_change,
#endif
};

}  // namespace

const CoreHooks core_hooks_neutral = hooks_neutral;
CoreHooks core_hooks = hooks_neutral;

const char *core_hooks_unfilled()
{
    const CoreHooks &h = core_hooks, &n = core_hooks_neutral;
    if (h.ini_error == n.ini_error) return "ini_error";
    if (h.write_failed == n.write_failed) return "write_failed";
    if (h.ask_warning == n.ask_warning) return "ask_warning";
    if (h.online_tick == n.online_tick) return "online_tick";
    if (h.is_channel_name == n.is_channel_name) return "is_channel_name";
    if (h.server_is_ircx == n.server_is_ircx) return "server_is_ircx";
#ifdef _WIN32
    if (h.pretranslate == n.pretranslate) return "pretranslate";
    if (h.caption_changed == n.caption_changed) return "caption_changed";
#endif
    return nullptr;
}
