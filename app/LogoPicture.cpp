/*
 * Paints a pixmap at a whole multiple of its size in device pixels, so that its pixels stay sharp
 * at fractional scale factors. The control grows around its first rectangle, m_own, as far as
 * m_room allows. Multiple() settles the enlargement, and Fit(), PictureRect() and paintEvent() all
 * take it from there, so geometry and drawing agree. The control needs its normal geometry before
 * SetRoom() or the first show, because m_own is taken then and kept.
 */
#include "LogoPicture.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

CLogoPicture::CLogoPicture(QPixmap picture, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void CLogoPicture::SetRoom(const QRect& room)
{
    // Taken once only: after Fit() geometry() may be the enlarged rectangle, and growth would then
    // start from that.
    if (m_own.isNull())
    {
        m_own = geometry();
    }
    // The union keeps the control's own rectangle inside the room, even if the caller's room is
    // smaller.
    m_room = room.united(m_own);
    Fit();
}

double CLogoPicture::Multiple() const
{
    if (m_picture.isNull())
    {
        return 1.0;
    }
    const QRect own = m_own.isNull() ? geometry() : m_own;
    // Without a room the control's own rectangle is the limit.
    const QRect room = m_room.isNull() ? own : m_room;
    // The control grows evenly around its centre, as far as the nearer side of the room allows.
    const QPointF centre = QRectF(own).center();
    const double across =
        2 * std::min(centre.x() - room.left(), room.left() + room.width() - centre.x());
    const double down =
        2 * std::min(centre.y() - room.top(), room.top() + room.height() - centre.y());
    const double ratio = devicePixelRatioF();
    // Device pixels available per picture pixel, the tighter direction deciding. A 100-pixel-wide
    // picture with 120 units across at ratio 1.5 gives 120 * 1.5 / 100 = 1.8.
    const double fit =
        std::min(across * ratio / m_picture.width(), down * ratio / m_picture.height());
    if (fit < 1.0)
    {
        return fit; // not even its own size fits: the picture is fitted into the control
    }
    // Whole in either case, and at least 1 because fit is. With fit 1.8 and ratio 1.5 the wish is
    // 2 but the result is 1; with fit 2.4 and ratio 2 it is 2.
    return std::min(std::max(1.0, std::round(ratio)), std::floor(fit));
}

void CLogoPicture::Fit()
{
    if (m_own.isNull())
    {
        m_own = geometry();
    }
    const double ratio = devicePixelRatioF();
    const double multiple = Multiple();
    // Never smaller than m_own, and rounded up so that a fractional size is not cut off: 101
    // pixels at multiple 2 and ratio 1.5 take 134.67 units, so 135.
    QRect wanted(QPoint(),
                 m_own.size().expandedTo(
                     QSize(static_cast<int>(std::ceil(m_picture.width() * multiple / ratio)),
                           static_cast<int>(std::ceil(m_picture.height() * multiple / ratio)))));
    wanted.moveCenter(m_own.center());
    if (!m_room.isNull())
    {
        wanted = wanted.intersected(m_room);
    }
    if (wanted != geometry())
    {
        setGeometry(wanted);
    }
}

QRectF CLogoPicture::PictureRect() const
{
    if (m_picture.isNull())
    {
        return {};
    }
    const double ratio = devicePixelRatioF();
    const double multiple = Multiple();
    const QSizeF size(m_picture.width() * multiple / ratio, m_picture.height() * multiple / ratio);
    QPointF corner((width() - size.width()) / 2, (height() - size.height()) / 2);
    // Whole multiples start on a whole device pixel of the window: at ratio 1.5 a position of 11
    // units is 16.5 pixels, rounded to 17, which is 11.33 units. A reduced picture is resampled
    // anyway and stays unrounded.
    if (multiple >= 1.0)
    {
        const QPointF offset = mapTo(window(), QPoint());
        const QPointF device = (corner + offset) * ratio;
        corner = QPointF(std::round(device.x()), std::round(device.y())) / ratio - offset;
    }
    return {corner, size};
}

QColor CLogoPicture::OutlineColour() const
{
    // On a dark window a black outline would vanish, so the text colour replaces it.
    const QPalette& colours = palette();
    return colours.color(QPalette::Window).lightness() < 128 ? colours.color(QPalette::WindowText)
                                                             : QColor(Qt::black);
}

QImage CLogoPicture::WithOutlines(const QPixmap& picture, const QColor& outline)
{
    const QImage source = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage result = source;
    const auto seeThrough = [&source](int x, int y)
    {
        // Outside the picture counts as transparent, so black pixels on its border are outline
        // too.
        return x < 0 || y < 0 || x >= source.width() || y >= source.height() ||
               qAlpha(source.pixel(x, y)) == 0;
    };
    for (int y = 0; y < source.height(); ++y)
    {
        for (int x = 0; x < source.width(); ++x)
        {
            // Only fully opaque black with a transparent neighbour beside, above or below it is
            // recoloured; black inside the drawing stays, and diagonal neighbours do not count.
            if (source.pixel(x, y) == qRgba(0, 0, 0, 255) &&
                (seeThrough(x - 1, y) || seeThrough(x + 1, y) || seeThrough(x, y - 1) ||
                 seeThrough(x, y + 1)))
            {
                result.setPixel(x, y, outline.rgba());
            }
        }
    }
    return result;
}

bool CLogoPicture::event(QEvent* event)
{
    switch (event->type())
    {
    case QEvent::Show:
    case QEvent::ScreenChangeInternal:
        Fit(); // the scale factor is the screen's
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void CLogoPicture::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF target = PictureRect();
    const double multiple = Multiple();
    const QColor outline = OutlineColour();
    if (multiple < 1.0)
    {
        painter.drawImage(target, WithOutlines(m_picture, outline));
        return;
    }
    const double ratio = devicePixelRatioF();
    // The enlarged copy is kept between paints and rebuilt when the multiple, the outline colour
    // or the scale factor changes.
    if (m_shown.isNull() || m_shownMultiple != multiple || m_shownOutline != outline.rgba() ||
        m_shown.devicePixelRatio() != ratio)
    {
        const QImage picture = WithOutlines(m_picture, outline);
        // The cast loses nothing, since multiples from 1 up are whole. Fast scaling repeats
        // pixels: at multiple 2 each becomes a 2 by 2 block.
        m_shown = QPixmap::fromImage(picture.scaled(picture.size() * static_cast<int>(multiple),
                                                    Qt::IgnoreAspectRatio, Qt::FastTransformation));
        // Makes 200 pixels at ratio 2 cover 100 units, the size PictureRect() reckons with.
        m_shown.setDevicePixelRatio(ratio);
        m_shownMultiple = multiple;
        m_shownOutline = outline.rgba();
    }
    // One device pixel of the enlarged picture to one of the window: its corner on a whole one.
    const QTransform toDevice = painter.deviceTransform();
    // Rounded through the painter's own transform, whose origin need not be the window's.
    const QPointF corner = toDevice.map(target.topLeft());
    painter.drawPixmap(
        toDevice.inverted().map(QPointF(std::round(corner.x()), std::round(corner.y()))), m_shown);
}
