// Which procedure runs each dialog template that is opened by number alone.
#include <windows.h>

#include "dialogs/abook.h"
#include "dialogs/about.h"
#include "dialogs/highlight.h"
#include "dialogs/optdialogs.h"
#include "dialogs/prompts.h"
#include "dialogs/services.h"
#include "display/colourdlg.h"
#include "display/editbox.h"
#include "display/logview.h"
#include "media/update.h"
#include "net/dccdlg.h"
#include "app/attention.h"

// Maps a template number to its dialog procedure, so that a caller needs only the number;
// prompts_proc_for_template points here by default. The result is handed to dlg_run_modal, which
// for null opens nothing, beeps and returns -1. A template whose launcher passes its procedure
// directly, such as 880, needs no case.
DLGPROC dlg_proc_for_template(int template_id)
{
    switch (template_id) {
    case 10:
        return dlg_about_proc;
    case 160:
        return dlg_colours_proc;
    case 170:
        return dlg_add_scheme_proc;
    case 250:
        return dlg_dcc_get_accept_proc;
    case 290:
        return dlg_dcc_nick_proc;
    case 305:
        return editbox_options_dlgproc;
    // link_request_connect picks 585 when the link names channels and 586 when it names only a
    // server; one procedure serves both.
    case 585:
    case 586:
        return link_request_dialog_proc;
    // link_warn takes a result of -1 as leave to go on, so without this case it would return 1
    // unasked.
    case 805:
        return link_warning_dialog_proc;
    case 611:
        return dlg_log_viewer_proc;
    case 620:
        return dlg_log_merge_proc;
    case 320:
        return dlg_dcc_file_exists_proc;
    case 790:
        return tipopts_dlgproc;
    case 800:
        return dlg_dcc_autoget_warning_proc;
    case 810:
        return dlg_dcc_file_warning_proc;
    case 820:
        return dlg_fserve_warning_proc;
    case 825:
        return dlg_dcc_filetype_warning_proc;
    case 830:
        return dlg_script_warning_proc;
    case 30:
        return dlg_address_book;
    case 530:
        return dlg_highlight_edit;
    case 310:
        return dlg_events;
    case 650:
        return dlg_nicklist_position;
    case 780:
        return dlg_online_timer;
    case 860:
        return dlg_window_settings;
    case 870:
        return dlg_window_order;
    case 797:
        return update_dialog_proc;
    }
    // Dialogs whose procedures are not written yet: the runner then refuses them.
    return nullptr;
}
