// Dialog units to pixels, as the desktop converts them: x in quarters of the dialog font's
// average character width, y in eighths of its height.
#pragma once

#include <QFont>
#include <QRect>

struct DialogBaseUnits
{
    int x; // average width of "A".."Z" "a".."z", rounded to whole pixels
    int y; // the font's height (ascent + descent)
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// Rounds each product to the nearest pixel, as a multiply-then-divide with rounding does.
QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy);
