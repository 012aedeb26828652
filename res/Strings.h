// The program's own texts that are not part of a message: its title and the About entry.
#pragma once

// The application title: captions, the log's header line, the success box.
inline constexpr char AFX_IDS_APP_TITLE[] = "Vantor Plus Display Update";

// The About entry of the dialog's window menu.
inline constexpr char IDS_ABOUTBOX[] = "&About Vantor Plus Display Update...";
