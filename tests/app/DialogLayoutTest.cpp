// The update dialog at rest: its caption, texts and buttons, its controls where the template
// puts them at two font sizes, and the ways it ends without an update.
#include "DialogRig.h"
#include "ResourceIds.h"

#include <QLabel>
#include <QTest>

using namespace dialogtest;

// Each test builds its own rig and dialog, so none depends on another's state. Qt Test runs a test
// that has a _data partner once for each row added there.
class DialogLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void captionRestingTextAndButtons()
    {
        CDialogRig rig(std::nullopt);
        auto dlg = rig.MakeDialog();
        QCOMPARE(dlg->windowTitle(), QString("Vantor Plus Display Update - Version:  7.11"));
        QCOMPARE(dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC), QString(kRestingText));
        QCOMPARE(Button(*dlg, IDC_BUTTON_USB)->text(), QString("&Go!"));
        QCOMPARE(Button(*dlg, IDCANCEL)->text(), QString("&Quit"));
        QCOMPARE(dlg->MachineTypeMask(), 2U);
        QVERIFY(Button(*dlg, IDC_BUTTON_USB)->isDefault());
        QVERIFY(!dlg->windowIcon().isNull());
        QVERIFY(!dlg->Progress()->isVisible());
        // Tab order is the template's: "&Quit", then "&Go!".
        QCOMPARE(Button(*dlg, IDCANCEL)->nextInFocusChain(), Button(*dlg, IDC_BUTTON_USB));

        auto* status = dynamic_cast<QLabel*>(dlg->GetDlgItem(IDC_LUMO_UPDATE_STATIC));
        QVERIFY(status != nullptr);
        QCOMPARE(status->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(status->frameShadow(), QFrame::Sunken);
        QVERIFY(status->frameWidth() > 0);
        // Under QLabel's default, AutoText, a status that looked like markup would be drawn as
        // rich text.
        QCOMPARE(status->textFormat(), Qt::PlainText);
    }

    void controlsFollowTheTemplate_data()
    {
        QTest::addColumn<int>("points");
        QTest::newRow("9 pt") << 9;
        QTest::newRow("14 pt") << 14;
    }

    // Expected places are worked out from the font in dialog units, a quarter of bx across and an
    // eighth of by down, so one set of template numbers serves both rows.
    void controlsFollowTheTemplate()
    {
        QFETCH(int, points);
        CDialogRig rig(std::nullopt);
        // Built here step by step because the font has to be set before Create(); the metrics
        // below come from the same font.
        auto dlg = std::make_unique<CLumoUpdate100Dlg>(nullptr, rig.Services());
        QFont font = dlg->font();
        font.setPointSize(points);
        dlg->setFont(font);
        dlg->Create();
        dlg->show();

        // Base units as the desktop takes them: the average width of the 52 letters, and the
        // font's height.
        const QFontMetrics metrics(font);
        // Dividing by 26 gives twice the average width, and adding 1 before halving rounds it to
        // the nearest pixel: a total of 390 gives 15, then 16 / 2 = 8 for an average of 7.5.
        const int bx =
            (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
                 26 +
             1) /
            2;
        const int by = metrics.height();
        // Adding half the divisor rounds to the nearest pixel: 50 units at a bx of 7 are (350 + 2)
        // / 4 = 88, where plain division would give 87.
        const auto px = [](int units, int base, int parts)
        { return (units * base + parts / 2) / parts; };
        const auto rect = [&](int x, int y, int cx, int cy)
        { return QRect(px(x, bx, 4), px(y, by, 8), px(cx, bx, 4), px(cy, by, 8)); };

        // Only the size is compared, as the position on the screen is not the template's.
        QCOMPARE(dlg->size(), rect(0, 0, 320, 202).size());
        struct Expected
        {
            int id;
            QRect geometry;
        };
        const Expected controls[] = {
            {IDCANCEL, rect(168, 181, 50, 14)},
            {IDC_BUTTON_USB, rect(102, 181, 50, 14)},
            {IDC_LUMO_UPDATE_STATIC, rect(19, 63, 282, 99)},
            {IDC_PICTURE, rect(127, 14, 65, 38)},
        };
        for (const Expected& control : controls)
        {
            QWidget* widget = dlg->GetDlgItem(control.id);
            // A failed check returns from the test, so the geometry of a null widget is not read.
            QVERIFY2(widget != nullptr, qPrintable(QString::number(control.id)));
            QCOMPARE(widget->geometry(), control.geometry);
        }
        // The logo is drawn whole inside its control, at least at its own size.
        auto* picture = dynamic_cast<CLogoPicture*>(dlg->GetDlgItem(IDC_PICTURE));
        QVERIFY(picture != nullptr);
        QCOMPARE(picture->Picture().size(), QSize(98, 62));
        QVERIFY(QRectF(picture->rect()).contains(picture->PictureRect()));
        QVERIFY(picture->PictureRect().width() >= 98);
    }

    void endsAtRestWithoutTouchingTheLog_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Quit button") << "quit";
        QTest::newRow("Alt+Q") << "alt+q";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("close box") << "close";
    }

    // The rig has a unit that could be updated, so a missing log and no boxes show that none of
    // the four ways started an attempt.
    void endsAtRestWithoutTouchingTheLog()
    {
        QFETCH(QString, how);
        CDialogRig rig(Unit(0x07001100));
        auto dlg = rig.MakeDialog();
        // Alt+Q is a shortcut, which Qt delivers only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        if (how == "quit")
        {
            QTest::mouseClick(Button(*dlg, IDCANCEL), Qt::LeftButton);
        }
        else if (how == "alt+q")
        {
            QTest::keyClick(dlg.get(), Qt::Key_Q, Qt::AltModifier);
        }
        else if (how == "esc")
        {
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
        }
        else
        {
            dlg->close();
        }
        // A mnemonic presses its button a moment later, as a click would.
        QTRY_VERIFY(!dlg->isVisible());
        // A successful update ends with Rejected too, so this alone does not tell the cases apart;
        // the two checks after it do.
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QVERIFY(!rig.LogExists());
        QVERIFY(rig.boxes.shown.empty());
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include follows because the
// Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(DialogLayoutTest)
#include "DialogLayoutTest.moc"
