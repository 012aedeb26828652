// The real message boxes of the dialog, as its box presenter shows them: what each key and the
// close box answer, and that every text of the update shows with its own lines, neither
// re-wrapped nor cut, with the desktop's font and at the scale factor this run has
// (QT_SCALE_FACTOR; CTest runs this program at 1, 1.5 and 2 on a 2560 x 1600 screen).
#include "BoxPresenter.h"
#include "FailureCauses.h"
#include "FailureNotes.h"
#include "FormatText.h"
#include "LinkErrors.h"
#include "PayloadPlan.h"
#include "PayloadTransfer.h"
#include "PayloadVerify.h"
#include "UpdateBoxes.h"
#include "UpdateSequence.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include <functional>

// QTest keeps the values of data columns as QMetaType values, so addColumn and QFETCH need both
// enums declared. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(BoxButtons)
Q_DECLARE_METATYPE(BoxResult)

namespace
{

// What the test does to the box once it is up.
using BoxAction = std::function<void(QMessageBox& box)>;

// What came of one box. The answer alone proves little, because a box that the test had to end
// returns one too; callers that judge the answer check seen and answered first.
struct Presented
{
    BoxResult answer = BoxResult::Ok;
    bool seen = false;     // the box was up
    bool answered = false; // the action ended it (otherwise the test ended it)
};

// Shows request over owner with the dialog's presenter and does action to the box.
Presented Present(QWidget& owner, const BoxRequest& request, const BoxAction& action)
{
    Presented presented;
    // Queued before the box exists, because the presenter blocks until the box is closed: the
    // action can only run from the event loop that the modal box spins. The captured references
    // stay valid for the same reason, as this function is still waiting in the presenter when the
    // timer fires.
    QTimer::singleShot(0, &owner,
                       [&]
                       {
                           auto* box =
                               qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                           if (box == nullptr || !QTest::qWaitForWindowExposed(box))
                           {
                               return; // Present would wait for ever: the test's time bound ends it
                           }
                           presented.seen = true;
                           action(*box);
                           // Read before the box is ended below; afterwards it would be hidden in
                           // either case and the flag would say nothing.
                           presented.answered = !box->isVisible();
                           if (!presented.answered)
                           {
                               // Ends a box that the action left up, so that the test fails on its
                               // own check instead of waiting in the presenter.
                               box->done(-1);
                           }
                       });
    CQtBoxPresenter presenter;
    presented.answer = presenter.Present(&owner, request);
    return presented;
}

// A key as a person presses it: to the widget that has the focus.
BoxAction Press(Qt::Key key)
{
    // The key is captured by value, since the action runs after Press has returned.
    return [key](QMessageBox& box)
    {
        // The box itself takes the key when no widget of the application has the focus.
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &box;
        QTest::keyClick(target, key);
    };
}

// The window's close box: the window system asks the window to close.
void CloseBox(QMessageBox& box)
{
    // Sent to the native window's QWindow, so the request takes the same way through Qt as one
    // from the window system. sendEvent delivers at once: the box has dealt with it before Present
    // looks at whether it is still visible.
    QCloseEvent close;
    QApplication::sendEvent(box.windowHandle(), &close);
}

// The lines the label shows whole: its text laid out as the label draws it, in the label's
// font and the room the label has; a line wider than the room or below its bottom is not shown
// whole and makes the count -1.
int WholeLinesShown(const QLabel& label)
{
    // A label's indent is negative when it is left to Qt, which counts as no indent here. With a
    // margin of 0 and an indent of 10, a label 300 wide leaves 290 for the text.
    const QRect room = label.contentsRect().marginsRemoved(
        QMargins(label.margin() + std::max(label.indent(), 0), label.margin(), label.margin(),
                 label.margin()));
    QString text = label.text();
    // QTextLayout starts a new line at the Unicode line separator, not at a newline character.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label.font());
    QTextOption option;
    // Without word wrap the layout breaks at the separators alone, so a line that is too long
    // stays one line and fails the width check below. With word wrap it is split, and the pieces
    // raise the count above the number of lines written.
    option.setWrapMode(label.wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                        : QTextOption::ManualWrap);
    layout.setTextOption(option);
    int lines = 0;
    qreal bottom = 0;
    bool whole = true;
    layout.beginLayout();
    // Each line is placed under the one before, so after the loop bottom is the height of the
    // whole text.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
    {
        line.setLineWidth(room.width());
        line.setPosition(QPointF(0, bottom));
        bottom += line.height();
        // Text widths are fractions while the label's room is in whole units, so half a unit is
        // let pass: in a room of 300 a line of 300.4 counts as whole, one of 300.6 does not.
        whole = whole && line.naturalTextWidth() <= room.width() + 0.5;
        ++lines;
    }
    layout.endLayout();
    whole = whole && bottom <= room.height() + 0.5;
    // No text has -1 lines, so a cut text fails a caller's comparison with the number of lines
    // written.
    return whole ? lines : -1;
}

// The box's main text label.
const QLabel* TextLabel(const QMessageBox& box)
{
    // This object name is set inside QMessageBox and is not part of its public interface; a Qt
    // that names the label otherwise gives null here.
    return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
}

} // namespace

// Each test builds a BoxRequest and hands it to Present together with what to do to the box.
// Anything to be learned from the box itself is copied out or compared inside that action, because
// the box is gone once Present returns.
class MessageBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Kept before any test runs, since linesAsWritten replaces the font of the whole
        // application.
        m_desktopFont = QApplication::font();
        m_owner.resize(200, 100);
        m_owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_owner));
    }

    // QTest calls this after each data row, failed ones too, so a 14 pt row does not change the
    // font of the next.
    void cleanup() { QApplication::setFont(m_desktopFont); }

    // Esc and the close box mean No where there is a choice, but Ok where OK is the only button. 0
    // can mark the close box because no Qt key has that value.
    void keysAnswer_data()
    {
        QTest::addColumn<BoxButtons>("buttons");
        QTest::addColumn<int>("key"); // 0: the close box
        QTest::addColumn<BoxResult>("answer");
        QTest::newRow("Yes/No, Esc") << BoxButtons::YesNo << int(Qt::Key_Escape) << BoxResult::No;
        QTest::newRow("Yes/No, Return")
            << BoxButtons::YesNo << int(Qt::Key_Return) << BoxResult::Yes;
        QTest::newRow("Yes/No, Enter") << BoxButtons::YesNo << int(Qt::Key_Enter) << BoxResult::Yes;
        QTest::newRow("Yes/No, close box") << BoxButtons::YesNo << 0 << BoxResult::No;
        QTest::newRow("OK, Esc") << BoxButtons::Ok << int(Qt::Key_Escape) << BoxResult::Ok;
        QTest::newRow("OK, Return") << BoxButtons::Ok << int(Qt::Key_Return) << BoxResult::Ok;
        QTest::newRow("OK, close box") << BoxButtons::Ok << 0 << BoxResult::Ok;
    }

    void keysAnswer()
    {
        QFETCH(BoxButtons, buttons);
        QFETCH(int, key);
        QFETCH(BoxResult, answer);
        // The downgrade question and the success box, as the update asks and shows them.
        const BoxRequest request =
            buttons == BoxButtons::YesNo
                ? BoxRequest{kWarningCaption,
                             FormatText(kTextDowngrade, 7, 0x11, 8, 0),
                             "",
                             "",
                             BoxIcon::Question,
                             BoxButtons::YesNo}
                : BoxRequest{"Vantor Plus Display Update",
                             FormatText(kTextUpdatedBox, "Vantor Plus Display"),
                             "",
                             "",
                             BoxIcon::Information,
                             BoxButtons::Ok};
        const Presented presented =
            Present(m_owner, request, key == 0 ? BoxAction(CloseBox) : Press(Qt::Key(key)));
        // Checked in this order so that a failure names its cause: no box, a box that ignored the
        // key, or a wrong answer.
        QVERIFY(presented.seen);
        QVERIFY2(presented.answered, "the box stayed up");
        QCOMPARE(presented.answer, answer);
    }

    // The question before writing on a low battery: only a click on Yes goes on.
    void lowBatteryQuestionIsNoUnlessYesIsChosen_data()
    {
        // Return and Enter give No here, unlike in keysAnswer, where the same keys answer a
        // question with Yes.
        QTest::addColumn<int>("key"); // 0: the close box, -1: a click on Yes
        QTest::addColumn<BoxResult>("answer");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << BoxResult::No;
        QTest::newRow("Return") << int(Qt::Key_Return) << BoxResult::No;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << BoxResult::No;
        QTest::newRow("close box") << 0 << BoxResult::No;
        QTest::newRow("Yes clicked") << -1 << BoxResult::Yes;
    }

    void lowBatteryQuestionIsNoUnlessYesIsChosen()
    {
        QFETCH(int, key);
        QFETCH(BoxResult, answer);
        const BoxRequest request = LowBatteryQuestion(FormatText(kTextLowBattery, 7));
        const BoxAction clickYes = [](QMessageBox& box)
        {
            // A failed QCOMPARE leaves only this lambda. Yes is then not clicked, Present ends the
            // box, and the test also fails on answered.
            QCOMPARE(box.defaultButton(), box.button(QMessageBox::No));
            QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
        };
        const Presented presented = Present(m_owner, request,
                                            key == -1  ? clickYes
                                            : key == 0 ? BoxAction(CloseBox)
                                                       : Press(Qt::Key(key)));
        QVERIFY(presented.seen);
        QVERIFY2(presented.answered, "the box stayed up");
        QCOMPARE(presented.answer, answer);
    }

    // Each text of the request differs from the others, so two fields swapped on their way to the
    // box would show. The note has to arrive as the informative text, and the string after it as
    // the detailed text.
    void boxShowsWhatWasAsked()
    {
        const BoxRequest request{kErrorCaption,
                                 kTextNoConnection,
                                 "the display unit at sim:/run/u0 is in use by another program",
                                 "more",
                                 BoxIcon::Error,
                                 BoxButtons::Ok};
        Present(m_owner, request,
                [&](QMessageBox& box)
                {
                    QCOMPARE(box.windowTitle(), QString(kErrorCaption));
                    QCOMPARE(box.text(), QString(kTextNoConnection));
                    QCOMPARE(box.icon(), QMessageBox::Critical);
                    QCOMPARE(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
                    QCOMPARE(box.informativeText(), QString::fromStdString(request.note));
                    QCOMPARE(box.detailedText(), QString("more"));
                    // Not reached when a comparison above fails, as that returns from the lambda;
                    // Present then ends the box.
                    box.accept();
                });
    }

    // Lists the update's texts, built by its own formatting functions with sample figures, alone
    // or with the note that goes with them. The 19 entries are each laid out in two fonts, which
    // makes 38 rows.
    void linesAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("points"); // 0: the desktop's font as it is
        struct Text
        {
            const char* name;
            std::string text;
            std::string note;
        };
        // Where FailureNote makes the note, it is given the same formatted text as the box. A
        // change to the figures of such an entry has to be made in both places.
        const Text texts[] = {
            {"no connection", kTextNoConnection, ""},
            {"no connection, no unit", kTextNoConnection, ConnectionNote(kLinkNoUnitPresent, "")},
            {"no connection, busy", kTextNoConnection,
             ConnectionNote(kLinkBusy, UnitBusyReason("sim:/run/user/1000/lumo-display-units/u0"))},
            {"no connection, no permission", kTextNoConnection,
             ConnectionNote(kLinkAccessDenied, "")},
            {"identify failed, silent", FormatText(kTextIdentifyFailed, -1),
             FailureNote(FormatText(kTextIdentifyFailed, -1),
                         {UnitFailureCause(kLinkNotAnswering, UnitActivity::Identifying, ""),
                          kLinkNotAnswering})},
            {"chunk failure, unplugged", FormatText(kTextChunkFailed, 393216, 992),
             FailureNote(FormatText(kTextChunkFailed, 393216, 992),
                         {UnitFailureCause(kLinkUnitGone, UnitActivity::Writing,
                                           PayloadStepName(kPayloadStepCount - 1)),
                          kLinkUnitGone})},
            {"chunk failure, refused", FormatText(kTextChunkFailed, 393216, 992),
             FailureNote(FormatText(kTextChunkFailed, 393216, 992),
                         {UnitFailureCause(kLinkRefused, UnitActivity::Writing,
                                           PayloadStepName(kPayloadStepCount - 1)),
                          kLinkRefused})},
            {"verify silent", FormatText(kTextReadBackSilent, "Orvo 600 screen", 0x80512345U),
             FailureNote(
                 FormatText(kTextReadBackSilent, "Orvo 600 screen", 0x80512345U),
                 {UnitFailureCause(kLinkNotAnswering, UnitActivity::ReadingBack, "Orvo 600 screen"),
                  kLinkNotAnswering})},
            {"identify failed", FormatText(kTextIdentifyFailed, -1), ""},
            {"improper type", FormatText(kTextImproperType, "Vantor Plus"), ""},
            {"too old", FormatText(kTextTooOld, "Vantor Plus Display", 7, 0), ""},
            {"downgrade", FormatText(kTextDowngrade, 7, 0x11, 8, 0), ""},
            {"memory", kTextNoMemory, ""},
            {"chunk failure", FormatText(kTextChunkFailed, 393216, 992), ""},
            {"success", FormatText(kTextUpdatedBox, "Vantor Plus Display"), ""},
            {"interrupted", kTextInterrupted, ""},
            {"verify failure",
             FormatText(kTextReadBackDiffers, "Orvo 600 screen", 0x80512345U, 0xA5U, 0x5AU), ""},
            {"verify short",
             FormatText(kTextReadBackShort, "Orvo 600 screen", 0x80512345U, 512U, 992U), ""},
            {"missing payload", FormatText(kTextMissingPayload, 144), ""},
        };
        for (const int points : {0, 14})
        {
            for (const Text& t : texts)
            {
                // The row's name carries the text and the font, so a failure tells which of the
                // two layouts broke.
                QTest::addRow("%s, %s", t.name, points == 0 ? "desktop font" : "14 pt")
                    << QString::fromStdString(t.text) << QString::fromStdString(t.note) << points;
            }
        }
    }

    void linesAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QString, note);
        QFETCH(int, points);
        // Set before the box is made, so that its labels are measured and sized with this font.
        if (points != 0)
        {
            QFont font = m_desktopFont;
            font.setPointSize(points);
            QApplication::setFont(font);
        }
        // Two newlines make three lines.
        const int written = int(text.count(QLatin1Char('\n'))) + 1;
        // An empty note counts as 0 lines, not 1, to match the 0 recorded below when the box shows
        // no note label.
        const int noted = note.isEmpty() ? 0 : int(note.count(QLatin1Char('\n'))) + 1;
        const BoxRequest request{"Vantor Plus Display Update",
                                 text.toStdString(),
                                 note.toStdString(),
                                 "",
                                 BoxIcon::Warning,
                                 BoxButtons::Ok};
        int shown = 0;
        int shownNote = 0;
        QRect box;
        Present(m_owner, request,
                [&](QMessageBox& shownBox)
                {
                    shown = WholeLinesShown(*TextLabel(shownBox));
                    const auto* noteLabel =
                        shownBox.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
                    shownNote = noteLabel != nullptr && noteLabel->isVisible()
                                    ? WholeLinesShown(*noteLabel)
                                    : 0;
                    box = shownBox.frameGeometry();
                    shownBox.accept();
                });
        // A wrapped line fails this as surely as a cut one: three written lines with one of them
        // wrapped come out as 4, and a cut text comes out as -1.
        QCOMPARE(shown, written);
        // The note too keeps its lines: one cause, one action, never wrapped.
        QCOMPARE(shownNote, noted);
        // The available area leaves out panels and docks, and the box is measured with its window
        // frame.
        const QRect screen = m_owner.screen()->availableGeometry();
        QVERIFY2(box.width() <= screen.width(), "the box is wider than the screen");
    }

    // A line wider than the whole screen (a long cause) is wrapped: the box stays on the screen
    // and still shows all of it.
    void aLineWiderThanTheScreenKeepsTheBoxOnIt()
    {
        std::string cause;
        // Each piece ends in the length reached so far, which makes it unique: unit0, unit44,
        // unit89 and so on. The loop stops at 1243 characters without a single newline, so the
        // presenter gets one long line with spaces to break at.
        while (cause.size() < 1200)
        {
            cause +=
                "sim:/run/user/1000/lumo-display-units/unit" + std::to_string(cause.size()) + " ";
        }
        const BoxRequest request{
            "Vantor Plus Display Update", cause, "", "", BoxIcon::Warning, BoxButtons::Ok};
        QRect box;
        QString shownText;
        Present(m_owner, request,
                [&](QMessageBox& shownBox)
                {
                    box = shownBox.frameGeometry();
                    shownText = TextLabel(shownBox)->text();
                    shownBox.accept();
                });
        const QRect screen = m_owner.screen()->availableGeometry();
        // Still a default QRect if the action never ran; its width of 0 would pass the next check.
        QVERIFY(box.isValid());
        QVERIFY2(box.width() <= screen.width(),
                 qPrintable(QString("the box is %1 wide on a screen %2 wide")
                                .arg(box.width())
                                .arg(screen.width())));
        // The last 60 characters take in the whole final piece, which is 47 long and has a number
        // found nowhere else, so a text cut short cannot match.
        QVERIFY2(shownText.contains(QString::fromStdString(cause.substr(cause.size() - 60))),
                 qPrintable(shownText));
    }

private:
    // Filled by initTestCase; cleanup goes back to it.
    QFont m_desktopFont;
    // The window all the boxes are shown over. As a member it is constructed with the test object,
    // which needs a QApplication to exist already.
    QWidget m_owner;
};

// Creates the QApplication before the test object, as the widget member requires.
QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
