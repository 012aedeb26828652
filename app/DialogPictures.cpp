#include "DialogPictures.h"

#include "ResourceIds.h"

// The pictures are XPM files: C arrays of text lines, drawn in 16 colours.
#include "icon-128.xpm"
#include "logo-133.xpm"

QPixmap LoadBitmap(uint16_t id)
{
    if (id == IDB_BITMAP1)
    {
        return QPixmap(logo_133_xpm);
    }
    return {};
}

QIcon LoadIcon(uint16_t id)
{
    if (id == IDR_MAINFRAME)
    {
        return QIcon(QPixmap(icon_128_xpm));
    }
    return {};
}
