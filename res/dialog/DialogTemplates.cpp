/*
 * Lays out two dialogs, the update window and the About box, as constant data. Each template gives
 * its resource number, caption, size, font and window styles, and ends with the item array that
 * lists its controls. The control numbers come from ResourceIds.h.
 */
#include "DialogTemplate.h"

#include "ResourceIds.h"

namespace
{

// The fourth value is 0 for controls without a picture; only IDC_PICTURE fills it, with
// IDB_BITMAP1.
constexpr DialogItem kUpdateDialogItems[] = {
    {IDCANCEL, ControlKind::PushButton, "&Quit", 0, 168, 181, 50, 14,
     kStyleVisible | kStyleTabStop},
    {IDC_BUTTON_USB, ControlKind::DefPushButton, "&USB", 0, 102, 181, 50, 14,
     kStyleVisible | kStyleTabStop},
    {IDC_LUMO_UPDATE_STATIC, ControlKind::StaticText, "", 0, 19, 63, 282, 99,
     kStyleCenter | kStyleSunken | kStyleBorder | kStyleGroup | kStyleVisible},
    {IDC_PICTURE, ControlKind::StaticBitmap, "", IDB_BITMAP1, 127, 14, 65, 38,
     kStyleVisible | kStyleTransparent},
};

constexpr DialogItem kAboutBoxItems[] = {
    {IDC_STATIC1, ControlKind::StaticText, "Vantor Display Update Version x.xx", 0, 40, 10, 209, 8,
     kStyleNoPrefix | kStyleGroup | kStyleVisible},
    {IDC_STATIC, ControlKind::StaticText, "Updates the display unit over USB.", 0, 40, 25, 148, 8,
     kStyleGroup | kStyleVisible},
    {IDOK, ControlKind::DefPushButton, "OK", 0, 220, 7, 50, 14,
     kStyleGroup | kStyleTabStop | kStyleVisible},
};

} // namespace

const DialogTemplate g_LumoUpdateDialogTemplate = {
    IDD_LUMOUPDATE100_DIALOG,
    "Vantor Plus Display Update - Version x.xx",
    320,
    202,
    "MS Sans Serif",
    8,
    kDialogPopup | kDialogVisible | kDialogCaption | kDialogSystemMenu | kDialogModalFrame |
        kDialogAppWindow,
    kUpdateDialogItems,
};

// Unlike the update dialog, this one carries neither kDialogVisible nor kDialogAppWindow.
const DialogTemplate g_AboutBoxTemplate = {
    IDD_ABOUTBOX,
    "About Vantor Display Update",
    277,
    54,
    "MS Sans Serif",
    8,
    kDialogPopup | kDialogCaption | kDialogSystemMenu | kDialogModalFrame,
    kAboutBoxItems,
};
