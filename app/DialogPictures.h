// The dialogs' pictures by resource number: the application icon and the logo bitmap.
#pragma once

#include <QIcon>
#include <QPixmap>

#include <cstdint>

// IDB_BITMAP1 (133); a null pixmap for a number that is no bitmap.
QPixmap LoadBitmap(uint16_t id);

// IDR_MAINFRAME (128); a null icon for a number that is no icon.
QIcon LoadIcon(uint16_t id);
