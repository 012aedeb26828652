/*
 * Draws a pixmap centred in its widget, at a scale worked out in device pixels.
 */
#include "LogoPicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

CLogoPicture::CLogoPicture(QPixmap picture, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

QRect CLogoPicture::PictureRect() const
{
    // A null picture has zero width and height, which the divisions below could not take.
    if (m_picture.isNull())
    {
        return {};
    }
    const double ratio = devicePixelRatioF();
    const double across = width() * ratio / m_picture.width();
    const double down = height() * ratio / m_picture.height();
    // Whole device pixels per picture pixel when the control has room; otherwise the picture is
    // fitted into it.
    const double fit = std::min(across, down);
    // A 100-pixel picture in a 250-wide control at ratio 1 fits 2.5 times, so it is drawn at 2:
    // 200 wide, starting at 25. At ratio 2 the fit is 5, which gives the full 250.
    const double scale = fit >= 1.0 ? std::floor(fit) : fit;
    const int w = static_cast<int>(std::lround(m_picture.width() * scale / ratio));
    const int h = static_cast<int>(std::lround(m_picture.height() * scale / ratio));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void CLogoPicture::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(PictureRect(), m_picture);
}
