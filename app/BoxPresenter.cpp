/*
 * Carries a BoxRequest through a CFittedMessageBox and hands the user's choice back as a
 * BoxResult. Present() maps the icon and buttons to Qt's, sets the default and Esc buttons, adds
 * the note and the detail only when they are given, then blocks in exec() until the box closes.
 * LowBatteryQuestion() only builds a request; a presenter has to show it.
 */
#include "BoxPresenter.h"

#include "FittedMessageBox.h"

#include <QLabel>

namespace
{

QMessageBox::Icon QtIcon(BoxIcon icon)
{
    switch (icon)
    {
    case BoxIcon::None:
        return QMessageBox::NoIcon;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Error:
        return QMessageBox::Critical;
    case BoxIcon::Question:
        return QMessageBox::Question;
    }
    // Reached only by a value that is none of the enumerators above; it gets no icon.
    return QMessageBox::NoIcon;
}

} // namespace

BoxRequest LowBatteryQuestion(const std::string& warning)
{
    BoxRequest request{
        "Warning",        warning + "\n\nUpdate on battery all the same?", "", "", BoxIcon::Warning,
        BoxButtons::YesNo};
    request.defaultNo = true;
    return request;
}

BoxResult CQtBoxPresenter::Present(QWidget* owner, const BoxRequest& request)
{
    const bool yesNo = request.buttons == BoxButtons::YesNo;
    CFittedMessageBox box(QtIcon(request.icon), QString::fromUtf8(request.caption),
                          QString::fromUtf8(request.text),
                          yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
    // Qt's default format guesses, so a text that looks like HTML would be rendered as such.
    box.setTextFormat(Qt::PlainText);
    // exec() keeps a modality that is already set; without this it would make the box modal to the
    // whole application.
    box.setWindowModality(Qt::WindowModal);
    // The first button is the default, as on the desktop the texts were written for.
    // A question whose Yes risks the unit leaves No as the default.
    box.setDefaultButton(!yesNo              ? QMessageBox::Ok
                         : request.defaultNo ? QMessageBox::No
                                             : QMessageBox::Yes);
    box.setEscapeButton(yesNo ? QMessageBox::No : QMessageBox::Ok);
    if (!request.note.empty())
    {
        // The label looked up below exists only once a non-empty informative text has been set.
        box.setInformativeText(QString::fromUtf8(request.note));
        // A note may name paths and the like: never read as markup.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        {
            label->setTextFormat(Qt::PlainText);
        }
    }
    if (!request.detail.empty())
    {
        box.setDetailedText(QString::fromUtf8(request.detail));
    }
    const int answer = box.exec();
    if (!yesNo)
    {
        return BoxResult::Ok;
    }
    return answer == QMessageBox::Yes ? BoxResult::Yes : BoxResult::No;
}
