// The connection-help tip (dialog 880): the failure in quotes, an "always show" box, and a
// Help button that opens the help topic and then the options where the fault can be mended.
#include <windows.h>

#include "core/process.h"
#include "core/resstr.h"
#include "dialogs/prompts.h"
#include "dialogs/services.h"
#include "win/desktop.h"

namespace {

enum { HELP_TIP_TEXT = 130, HELP_ALWAYS_SHOW = 132 };
constexpr int HELP_TOPIC_SERVER = 180;
constexpr WPARAM HELP_OPEN_OPTIONS = 159;

void connection_help_end(HWND dialog)
{
    EndDialog(dialog, IsDlgButtonChecked(dialog, HELP_ALWAYS_SHOW) == BST_CHECKED ? 1 : 0);
}

}  // namespace

INT_PTR QUIB_CALLBACK dlg_connection_help_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(dialog, HELP_TIP_TEXT, wizard_tip_text);
        CheckDlgButton(dialog, HELP_ALWAYS_SHOW, BST_CHECKED);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 1:
            help_open(nullptr, nullptr, wizard_tip_topic);
            connection_help_end(dialog);
            options_start_page = wizard_tip_topic == HELP_TOPIC_SERVER ? 1 : 2;
            PostMessageA(app_frame_window(), WM_COMMAND, HELP_OPEN_OPTIONS, 2);
            return TRUE;
        case 2:
            connection_help_end(dialog);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        connection_help_end(dialog);
        return TRUE;
    }
    return FALSE;
}
