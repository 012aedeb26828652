/*
 * Measures the dialog font and scales template coordinates by the result, in integer arithmetic.
 */
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QString>

namespace
{

// value * numerator / denominator, rounded half away from zero.
int MulDiv(int value, int numerator, int denominator)
{
    // Widened first, so that the product cannot overflow int.
    const long long product = static_cast<long long>(value) * numerator;
    // With 19 * 7 / 4, 133 + 2 over 4 gives 33; a negative product subtracts the half instead.
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

} // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    // An advance of 390 gives 390 / 26 = 15, then (15 + 1) / 2 = 8, which is 7.5 rounded up.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The width of 52 letters over 52, rounded.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy)
{
    return {MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(cx, units.x, 4),
            MulDiv(cy, units.y, 8)};
}
