// Small pictures on push buttons (the play, folder, check-brackets and sort icons). Under visual
// styles a themed button draws its own face and ignores an icon image, so the icon goes
// through a one-image list centred on the button; without them the button's icon image does.
#include <windows.h>
#include <commctrl.h>

#include "core/process.h"
#include "dialogs/services.h"
#include "app/theme.h"

namespace {

// Icon resources by kind 2-5.
const int button_icon_ids[] = {18, 39, 31, 32};

void button_icon_remove(HWND button)
{
    BUTTON_IMAGELIST list = {};
    if (SendMessageA(button, BCM_GETIMAGELIST, 0, (LPARAM)&list) && list.himl) {
        BUTTON_IMAGELIST none = {};
        none.himl = nullptr;
        SendMessageA(button, BCM_SETIMAGELIST, 0, (LPARAM)&none);
        ImageList_Destroy(list.himl);
    }
    if (HICON icon = (HICON)SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, 0))
        DestroyIcon(icon);
}

}  // namespace

int dlg_set_button_icon(HWND dialog, int button_id, int kind)
{
    HWND button = GetDlgItem(dialog, button_id);
    if (kind == 0) {
        if (button)
            button_icon_remove(button);
        return 1;
    }
    if (kind < 2 || kind > 5 || !button)
        return 0;
    HINSTANCE module = app_instance_handle ? app_instance_handle : GetModuleHandleA(nullptr);
    HICON icon = (HICON)LoadImageA(module, MAKEINTRESOURCEA(button_icon_ids[kind - 2]), IMAGE_ICON, 16, 16, 0);
    if (!icon)
        return 0;
    button_icon_remove(button);
    if (theme_is_active(button)) {
        HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 0);
        BUTTON_IMAGELIST list = {};
        list.himl = images;
        list.uAlign = BUTTON_IMAGELIST_ALIGN_CENTER;
        if (images && ImageList_AddIcon(images, icon) >= 0 && SendMessageA(button, BCM_SETIMAGELIST, 0, (LPARAM)&list)) {
            DestroyIcon(icon);
            return 1;
        }
        // A button without image lists still takes the icon itself.
        if (images)
            ImageList_Destroy(images);
    }
    SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, (LPARAM)icon);
    return 1;
}
