#include "FittedMessageBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace
{

// The labels QMessageBox shows its text and its informative text (the note under it) in.
constexpr char kTextLabelName[] = "qt_msgbox_label";
constexpr char kNoteLabelName[] = "qt_msgbox_informativelabel";

} // namespace

CFittedMessageBox::CFittedMessageBox(Icon icon, const QString& title, const QString& text,
                                     StandardButtons buttons, QWidget* parent)
    : QMessageBox(icon, title, text, buttons, parent)
{
}

bool CFittedMessageBox::event(QEvent* event)
{
    // QMessageBox sizes itself (and chooses its wrapping) when it is shown, when its layout or
    // its font changes, and when the details are shown or hidden: size it again after each.
    const bool handled = QMessageBox::event(event);
    switch (event->type())
    {
    case QEvent::Show:
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        FitToText();
        break;
    default:
        break;
    }
    return handled;
}

void CFittedMessageBox::FitToText()
{
    auto* label = findChild<QLabel*>(kTextLabelName);
    if (label == nullptr || layout() == nullptr || !isVisible())
    {
        return;
    }
    const QScreen* screen =
        windowHandle() != nullptr ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const int room = screen != nullptr
                         ? screen->availableGeometry().width() - frame.left() - frame.right()
                         : QWIDGETSIZE_MAX;

    // Laid out without wrapping, the text and the note take the width of their longest line.
    QLabel* const texts[] = {label, findChild<QLabel*>(kNoteLabelName)};
    const auto wrap = [&texts](bool on)
    {
        for (QLabel* text : texts)
        {
            if (text != nullptr)
            {
                text->setWordWrap(on);
            }
        }
    };
    wrap(false);
    layout()->activate();
    int width = std::max(layout()->totalMinimumSize().width(), minimumWidth());
    if (width > room)
    {
        // Wider than the screen: wrapping is the lesser evil.
        wrap(true);
        width = room;
    }
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : layout()->totalMinimumSize().height();
    if (size() != QSize(width, height) || minimumSize() != maximumSize())
    {
        setFixedSize(width, height);
    }
    // The label's change asked for another layout pass, which would size the box Qt's way again.
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}
