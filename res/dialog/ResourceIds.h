// The numbers of the program's dialog resources: templates, controls, pictures, strings and the
// window-menu command.
#pragma once

#include <cstdint>

// Dialog templates.
inline constexpr uint16_t IDD_ABOUTBOX = 100;
inline constexpr uint16_t IDD_LUMOUPDATE100_DIALOG = 102;

// Pictures.
inline constexpr uint16_t IDR_MAINFRAME = 128; // the application icon
inline constexpr uint16_t IDB_BITMAP1 = 133;   // the logo of the update dialog

// Controls.
inline constexpr int IDC_STATIC = -1;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_BUTTON_USB = 1001;
inline constexpr int IDC_LUMO_UPDATE_STATIC = 1002;
inline constexpr int IDC_STATIC1 = 1003;
inline constexpr int IDC_PICTURE = 1019;

// Strings (the texts themselves are in Strings.h and the string table).
inline constexpr uint16_t IDS_ABOUTBOX_ID = 101;
inline constexpr uint16_t AFX_IDS_APP_TITLE_ID = 57344;

// Commands.
inline constexpr uint32_t IDM_ABOUTBOX = 0x0010; // the About entry of the window menu
inline constexpr uint32_t ID_HELP = 0xE146;      // F1
