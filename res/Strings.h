// The program's own texts that are not part of a message: its title and the About entry.
#pragma once

// The application title: captions, the log's header line, the success box.
inline constexpr char AFX_IDS_APP_TITLE[] = "Vantor Plus Display Update";

// The About entry of the dialog's window menu.
inline constexpr char IDS_ABOUTBOX[] = "&About Vantor Plus Display Update...";

// Said while the display unit has not answered an exchange for a while (2 s and more), with the
// whole seconds it has been silent.
inline constexpr char IDS_UNIT_SILENT[] = "Waiting for the display unit to answer: %d s";
