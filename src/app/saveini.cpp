// /saveini: every part's settings saver, in the order they run. The list names savers of
// every folder, so it lives at the top and is given to the interpreter's command table at
// start-up.
#include "app/saveini.h"

#include "core/settings.h"
#include "dialogs/services.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/marker.h"
#include "display/services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/conn_settings.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "script/records.h"
#include "app/services.h"
#include "app/winpos.h"

namespace {

// Steps of /saveini whose savers take no connection.
template <void (*F)()>
void saveini_plain(ServerConnection *)
{
    // The saver is a template argument, so each one gets its own function with the signature the
    // table needs, and the connection is ignored.
    F();
}
template <int (*F)()>
void saveini_int(ServerConnection *)
{
    // The saver's result is dropped: a step has no way to report failure, and the steps after it
    // run regardless.
    F();
}

// The wrappers from here on are for savers that need fixed arguments or the connection, which the
// two templates can't supply.
void saveini_main_window(ServerConnection *) { settings_save_main_window(); }
void saveini_user(ServerConnection *conn) { settings_save_user(0, conn); }
void saveini_local(ServerConnection *conn) { settings_save_local(conn); }
void saveini_controls(ServerConnection *) { control_ini_save(0); }
void saveini_aliases(ServerConnection *) { alias_save_files(1); }
void saveini_popups(ServerConnection *) { popup_save_files(1); }
void saveini_remotes(ServerConnection *) { remote_save_file_list(1); }
void saveini_notify(ServerConnection *conn)
{
    // The notify list is saved only with a valid connection. cmd_saveini passes null when there is
    // none, and this step then does nothing.
    if (conn_is_valid(conn))
        notify_save(conn);
}
void saveini_urls(ServerConnection *) { urls_save(0); }

// The rows run from top to bottom, so their place here is the order of saving. A new saver needs
// only a row, since the count is taken from the table's size.
const SaveiniStep saveini_table[] = {
    {"main window", saveini_main_window},
    {"user", saveini_user},
    {"local", saveini_local},
    {"colours", saveini_plain<colour_save_all>},
    {"options", saveini_int<settings_save_options>},
    {"clicks", saveini_plain<clicks_save>},
    {"dcc nicks", saveini_plain<dcc_nick_history_save>},
    {"sounds", saveini_plain<event_sounds_save>},
    {"channels list", saveini_plain<chanlist_save_settings>},
    {"proxy", saveini_int<proxy_settings_save>},
    {"perform", saveini_int<perform_save>},
    {"drag and drop", saveini_plain<dragdrop_write_settings>},
    {"dcc rules", saveini_plain<dcc_rules_save>},
    {"dcc server", saveini_int<dcc_server_settings_save>},
    {"highlight", saveini_plain<highlight_save>},
    {"marker", saveini_plain<marker_save_settings>},
    {"nick colours", saveini_plain<cnick_save_all>},
    {"control lists", saveini_controls},
    {"agent", saveini_plain<agent_save_settings>},
    {"dcc trusted", saveini_int<dcc_trusted_save>},
    {"styles", saveini_plain<styles_write_settings>},
    {"window order", saveini_plain<order_write_settings>},
    {"aliases", saveini_aliases},
    {"popups", saveini_popups},
    {"remotes", saveini_remotes},
    {"folders", saveini_int<settings_save_dirs>},
    {"dde", saveini_plain<dde_write_settings>},
    {"notify", saveini_notify},
    {"urls", saveini_urls},
};

}  // namespace

// Hands out the table itself, not a copy, with its length in count, which must not be null. The
// table is static, so the pointer stays good for the whole run.
const SaveiniStep *saveini_steps(int *count)
{
    *count = (int)(sizeof saveini_table / sizeof saveini_table[0]);
    return saveini_table;
}

int cmd_saveini(CommandContext *cmd)
{
    int count;
    const SaveiniStep *steps = saveini_steps(&count);
    // The connection is checked again for every step, so one that goes away during the run reaches
    // the later savers as null and not as a stale pointer. Savers that get the connection must
    // therefore accept null.
    for (int i = 0; i < count; i++)
        steps[i].save(conn_is_valid(cmd->conn) ? cmd->conn : nullptr);
    // The result is 1 whatever the savers did, so it doesn't show that everything was written.
    return 1;
}
