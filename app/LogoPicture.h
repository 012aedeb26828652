// A static bitmap control: shows its picture centred, enlarged by a whole number of device
// pixels per picture pixel and placed on whole device pixels, so that it stays sharp on a
// scaled desktop, never smoothed. The multiple is the one nearest the scale factor (1.5 and
// 1.75 give 2) that fits the room the control may take; the control grows around its centre
// into that room when the picture needs more than its own rectangle, as a bitmap control sizes
// itself to its bitmap. On a dark palette the picture's outer outlines, black, are drawn in the
// palette's text colour so that they stay visible.
#pragma once

#include <QPixmap>
#include <QWidget>

class CLogoPicture final : public QWidget
{
public:
    CLogoPicture(QPixmap picture, QWidget* parent);

    const QPixmap& Picture() const { return m_picture; }

    // The area of the parent the control may grow into (it always keeps its own rectangle);
    // none: the control's own rectangle.
    void SetRoom(const QRect& room);

    // Device pixels per picture pixel: the whole multiple in use, or less than 1 when not even
    // the picture's own size fits.
    double Multiple() const;

    // Where the picture is drawn inside the control, in the control's coordinates; its corners
    // fall on whole device pixels of the window.
    QRectF PictureRect() const;

    // The picture with its outer outlines in this colour: black pixels next to a transparent
    // one or the edge.
    static QImage WithOutlines(const QPixmap& picture, const QColor& outline);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Takes the room the multiple needs, around the control's own rectangle.
    void Fit();
    QColor OutlineColour() const;

    QPixmap m_picture;
    QRect m_own;  // the control's own rectangle, in the parent
    QRect m_room; // in the parent; empty: m_own
    // The picture as last drawn, and what it was made for.
    QPixmap m_shown;
    double m_shownMultiple = 0;
    QRgb m_shownOutline = 0;
};
