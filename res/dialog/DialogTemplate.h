// Dialog templates as data: the window's caption, size and font, and each control's id, kind,
// text, place and size in dialog units and styles. A toolkit builds the window from them;
// nothing here knows one.
//
// Dialog units: x and widths in quarters of the dialog font's average character width, y and
// heights in eighths of its height.
#pragma once

#include <cstdint>
#include <span>

enum class ControlKind
{
    PushButton,
    DefPushButton, // the default button: Enter presses it
    StaticText,
    StaticBitmap,
};

// Control styles, as bits.
enum ControlStyle : uint32_t
{
    kStyleVisible = 1u << 0,
    kStyleTabStop = 1u << 1,
    kStyleGroup = 1u << 2,
    kStyleCenter = 1u << 3,      // text centred (left-aligned otherwise)
    kStyleSunken = 1u << 4,      // sunken edge
    kStyleBorder = 1u << 5,      // thin border
    kStyleNoPrefix = 1u << 6,    // an ampersand shows as itself
    kStyleTransparent = 1u << 7, // the background shows through
};

// Window styles of the dialog itself.
enum DialogStyle : uint32_t
{
    kDialogPopup = 1u << 0,
    kDialogVisible = 1u << 1,
    kDialogCaption = 1u << 2,
    kDialogSystemMenu = 1u << 3,
    kDialogModalFrame = 1u << 4,
    kDialogAppWindow = 1u << 5, // shown in the task bar
};

struct DialogItem
{
    int id;
    ControlKind kind;
    const char* text;  // for a bitmap: empty; see resource
    uint16_t resource; // the bitmap a static bitmap shows; 0 otherwise
    int x, y, cx, cy;  // dialog units
    uint32_t styles;   // ControlStyle bits
};

struct DialogTemplate
{
    uint16_t id;
    const char* caption;
    int cx, cy; // the client area, dialog units
    const char* fontName;
    int fontPoints;
    uint32_t styles;                   // DialogStyle bits
    std::span<const DialogItem> items; // in tab order
};

// The update dialog (IDD_LUMOUPDATE100_DIALOG) and the About box (IDD_ABOUTBOX).
extern const DialogTemplate g_LumoUpdateDialogTemplate;
extern const DialogTemplate g_AboutBoxTemplate;
