// Update attempts in the dialog against an in-process simulated unit: a success that ends the
// dialog, a refusal followed by a second attempt, a dialog that will not close while the unit
// is written, and the connection box that says why; each attempt in the history, which never
// changes what the dialog does.
#include "DialogRig.h"
#include "ResourceIds.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <fstream>

using namespace dialogtest;

namespace
{

const char kHeader[] = "Vantor Plus Display Update: Version: 7.11";
const char kNoConnection[] = "Unable to open a connection with your machine.\nPlease make sure "
                             "the machine is turned On and the USB cable is firmly connected";
// Milliseconds. The QTRY macros poll and go on as soon as the condition holds, so the full time is
// spent only on a failure.
constexpr int kWait = 20000;

void Press(CLumoUpdate100Dlg& dlg)
{
    QTest::mouseClick(Button(dlg, IDC_BUTTON_USB), Qt::LeftButton);
}

// Said under the resting text after the downgrade to 7.11 of a unit at 8.00 was declined.
const char kDeclinedNote[] = "\nNothing was written: the display unit keeps version 8.00.";
const char kIncompleteNote[] =
    "\nThe display unit now holds an incomplete update\nand must be updated again.";

// At rest, the resting text followed by note.
bool AtRest(CLumoUpdate100Dlg& dlg, const QString& note = {})
{
    return !dlg.IsUpdating() && dlg.isVisible() && Button(dlg, IDC_BUTTON_USB)->isEnabled() &&
           Button(dlg, IDCANCEL)->isEnabled() && !dlg.Progress()->isVisible() &&
           dlg.GetDlgItemText(IDC_LUMO_UPDATE_STATIC) == kRestingText + note;
}

// What the status says under its text after the unit has been silent for seconds.
QString SilentFor(int seconds)
{
    return QString("\n\nWaiting for the display unit to answer: %1 s\n(it is given up after 11 s)")
        .arg(seconds);
}

} // namespace

class AttemptTest : public QObject
{
    Q_OBJECT

private slots:
    void successEndsTheDialog()
    {
        CDialogRig rig(Unit(0x07001100));
        auto dlg = rig.MakeDialog();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        // A mnemonic presses its button a moment later, as a click would.
        QTest::keyClick(dlg.get(), Qt::Key_G, Qt::AltModifier);
        QTRY_VERIFY(dlg->IsUpdating() || !dlg->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), kWait);
        QCOMPARE(dlg->result(), int(QDialog::Rejected));

        QCOMPARE(rig.boxes.shown.size(), size_t{1});
        const BoxRequest& box = rig.boxes.shown[0];
        QCOMPARE(box.caption, std::string("Vantor Plus Display Update"));
        QCOMPARE(box.text, std::string("Successfully updated the Vantor Plus Display.\n"
                                       "           Click OK to Exit."));
        QVERIFY(box.icon == BoxIcon::Information && box.buttons == BoxButtons::Ok);
        QVERIFY(rig.boxes.ownerIsDialog[0]);
        QCOMPARE(rig.sleeper.pauses.size(), size_t{2});

        const auto log = rig.LogLines();
        QCOMPARE(log.size(), size_t{10});
        QCOMPARE(log.front(), std::string(kHeader));
        QCOMPARE(log[1], std::string("USB found Vantor Plus Display(2), App. Ver. 7.11 "));
        QCOMPARE(log.back(), std::string("Successfully updated the Vantor Plus Display."));

        // A screen reader reads the bar as a percentage, not in bytes.
        QCOMPARE(dlg->Progress()->maximum(), 100);
        QCOMPARE(dlg->Progress()->value(), 100);
        QCOMPARE(dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC),
                 QString("\n\n\n\n\n\nVantor Plus Display Updated."));

        const auto records = rig.Records();
        QCOMPARE(records.size(), size_t{1});
        QCOMPARE(records[0].frontEnd, std::string("dialog"));
        QCOMPARE(records[0].unitPath, std::string("inproc:unit0"));
        QCOMPARE(records[0].resultCode.value_or(-1), 0);
        QCOMPARE(records[0].resultText, log.back());
        QCOMPARE(records[0].bytesWritten, CDialogRig::PlanTotal());
        QCOMPARE(records[0].versionWritten.value_or(0), 0x07001100U);
    }

    void anUnwritableHistoryChangesNothing()
    {
        CDialogRig rig(Unit(0x07001100));
        std::ofstream(rig.Folder() / "a-file") << "not a folder";
        ::setenv("XDG_STATE_HOME", (rig.Folder() / "a-file").c_str(), 1);
        auto dlg = rig.MakeDialog();
        Press(*dlg);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), kWait);
        QCOMPARE(rig.boxes.shown.size(), size_t{1});
        const auto log = rig.LogLines();
        QCOMPARE(log.size(), size_t{10});
        QCOMPARE(log.back(), std::string("Successfully updated the Vantor Plus Display."));
    }

    void refusalThenASecondAttempt()
    {
        CDialogRig rig(Unit(0x08000000));
        rig.boxes.answers = {BoxResult::No, BoxResult::Yes};
        auto dlg = rig.MakeDialog();

        Press(*dlg);
        QTRY_VERIFY_WITH_TIMEOUT(AtRest(*dlg, kDeclinedNote), kWait);
        QCOMPARE(rig.boxes.shown.size(), size_t{1});
        QCOMPARE(rig.boxes.shown[0].caption, std::string("Warning"));
        QVERIFY(rig.boxes.shown[0].icon == BoxIcon::Question);
        QVERIFY(rig.boxes.shown[0].buttons == BoxButtons::YesNo);
        const std::vector<std::string> first = {
            kHeader,
            "USB found Vantor Plus Display(2), App. Ver. 8.00 ",
            "You are about to install 7.11 version on a Machine that is running 8.00 version.",
            "              Are you sure you want to do this?",
            "Exiting",
        };
        QCOMPARE(rig.LogLines(), first);

        Press(*dlg);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), kWait);
        const auto log = rig.LogLines();
        QVERIFY(log.size() > first.size());
        QCOMPARE(log[first.size()], std::string(kHeader));
        QCOMPARE(log.back(), std::string("Successfully updated the Vantor Plus Display."));

        const auto records = rig.Records();
        QCOMPARE(records.size(), size_t{2});
        QCOMPARE(records[1].resultCode.value_or(-1), 5);
        QCOMPARE(records[1].resultText, std::string("Downgrade declined"));
        QCOMPARE(records[0].resultCode.value_or(-1), 0);
        QVERIFY(records[0].attemptId != records[1].attemptId);
    }

    void closingIsRefusedWhileTheUnitIsWritten()
    {
        CDialogRig rig(Unit(0x07001100), 6);
        auto dlg = rig.MakeDialog();
        // A failed check must not leave the worker held for ever.
        const std::unique_ptr<CPausingDevice, void (*)(CPausingDevice*)> resumeAtEnd(
            rig.Pausing(), [](CPausingDevice* unit) { unit->Resume(); });
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        Press(*dlg);
        QTRY_VERIFY_WITH_TIMEOUT(rig.Pausing()->IsPaused(), kWait);
        QTest::qWait(50); // the progress already reported reaches the bar

        dlg->close();
        // The window was asked to close: it says that it will, once the unit is written.
        QVERIFY(dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC)
                    .endsWith("\nThe window closes once the display unit is written."));
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        QTest::keyClick(dlg.get(), Qt::Key_Q, Qt::AltModifier);
        dlg->OnSysCommand(SC_CLOSE, 0);
        QTest::qWait(300); // the mnemonic's press has come and gone
        QTest::mouseClick(Button(*dlg, IDCANCEL), Qt::LeftButton);
        Press(*dlg);

        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->IsUpdating());
        QVERIFY(!Button(*dlg, IDC_BUTTON_USB)->isEnabled());
        QVERIFY(!Button(*dlg, IDCANCEL)->isEnabled());
        QVERIFY(dlg->Progress()->isVisible());
        QTRY_VERIFY(dlg->Progress()->value() > 0);
        QVERIFY(dlg->Progress()->value() < dlg->Progress()->maximum());
        // The keyboard stays on the bar, which a screen reader finds named, read-only and in
        // percent, and not on the greyed Quit.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg->Progress()));
        QVERIFY(!dlg->Progress()->accessibleName().isEmpty());
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(dlg->Progress());
        QVERIFY(bar != nullptr && bar->valueInterface() != nullptr);
        QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 100);
        const int percent = bar->valueInterface()->currentValue().toInt();
        QVERIFY2(percent > 0 && percent < 100, QByteArray::number(percent));
        QVERIFY(bar->state().readOnly || !bar->state().editable);

        QVERIFY(dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC).startsWith("\n\nSending "));
        QVERIFY(!dlg->grab().isNull());
        // Were the program killed now, the history would show the attempt unfinished.
        const auto records = rig.Records();
        QCOMPARE(records.size(), size_t{1});
        QVERIFY(!records[0].Finished());
        QCOMPARE(records[0].machineType.value_or(0), 2U);

        rig.Pausing()->Resume();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), kWait);
        // One attempt only: the presses while it ran started nothing.
        QCOMPARE(rig.boxes.shown.size(), size_t{1});
        QCOMPARE(rig.LogLines().back(),
                 std::string("Successfully updated the Vantor Plus Display."));
    }

    void closingAskedForDuringAFailingAttemptClosesAfterIt()
    {
        // The close comes while the unit is written; the write then fails: the failure box
        // still comes, and the window closes after it.
        CFaultPlan faults;
        faults.Add({FaultKind::WriteZero, false, 6});
        CDialogRig rig(Unit(0x07001100), 4, std::move(faults));
        auto dlg = rig.MakeDialog();
        const std::unique_ptr<CPausingDevice, void (*)(CPausingDevice*)> resumeAtEnd(
            rig.Pausing(), [](CPausingDevice* unit) { unit->Resume(); });
        Press(*dlg);
        QTRY_VERIFY_WITH_TIMEOUT(rig.Pausing()->IsPaused(), kWait);
        dlg->close();
        QVERIFY(dlg->isVisible());
        rig.Pausing()->Resume();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), kWait);
        QCOMPARE(rig.boxes.shown.size(), size_t{1});
        QVERIFY(rig.boxes.shown[0].text.rfind("Written ", 0) == 0);
        QCOMPARE(rig.LogLines().back(), std::string("Exiting"));
    }

    void releaseAfterAFailureIsSaid()
    {
        CFaultPlan faults;
        faults.Add({FaultKind::WriteZero, false, 5});
        CDialogRig rig(Unit(0x07001100), 0, std::move(faults));
        auto dlg = rig.MakeDialog();
        std::vector<QString> during; // the status at each pause of the release
        rig.sleeper.onSleep = [&]
        {
            QMetaObject::invokeMethod(
                dlg.get(), [&] { during.push_back(dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC)); },
                Qt::BlockingQueuedConnection);
        };
        Press(*dlg);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->IsUpdating(), kWait);
        const std::vector<QString> releasing(2, "\n\n\nReleasing the display unit...");
        QCOMPARE(during, releasing);
        // The chunk-failure box kept its text and says, under it, what happened and what next.
        QCOMPARE(rig.boxes.shown.size(), size_t{1});
        QCOMPARE(rig.boxes.shown[0].text,
                 std::string("Written 1984 bytes so far, but failed trying to write the next 992 "
                             "chunk"));
        QCOMPARE(rig.boxes.shown[0].note,
                 std::string("The display unit refused the request while the splash screen was "
                             "written.\nSwitch the machine off and on again, then press Go! to "
                             "update it again."));
    }

    void aSilentUnitIsShownWaitedForWhenAskedWhatItIs()
    {
        // The unit holds back its answer to Identify.
        CDialogRig rig(Unit(0x07001100), 1, {}, CPausingDevice::Counting::Packets);
        auto dlg = rig.MakeDialog();
        const std::unique_ptr<CPausingDevice, void (*)(CPausingDevice*)> resumeAtEnd(
            rig.Pausing(), [](CPausingDevice* unit) { unit->Resume(); });
        Press(*dlg);
        QTRY_VERIFY_WITH_TIMEOUT(rig.Pausing()->IsPaused(), kWait);
        QCOMPARE(dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC), QString(kRestingText));
        QTRY_COMPARE_WITH_TIMEOUT(dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC), SilentFor(2), kWait);
        rig.Pausing()->Resume();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), kWait);
        QCOMPARE(rig.LogLines().back(),
                 std::string("Successfully updated the Vantor Plus Display."));
    }

    void noUnitBoxSaysWhy()
    {
        CDialogRig rig(std::nullopt);
        auto dlg = rig.MakeDialog();
        Press(*dlg);
        QTRY_VERIFY_WITH_TIMEOUT(AtRest(*dlg), kWait);

        QCOMPARE(rig.boxes.shown.size(), size_t{1});
        const BoxRequest& box = rig.boxes.shown[0];
        QCOMPARE(box.caption, std::string("Error"));
        QCOMPARE(box.text, std::string(kNoConnection));
        QVERIFY(box.icon == BoxIcon::Error && box.buttons == BoxButtons::Ok);
        // The cause is in the box itself, under the fixed text, without saying its action
        // twice; the log keeps the link's own line.
        QCOMPARE(box.note, std::string("No display unit was found on USB."));
        const auto log = rig.LogLines();
        QCOMPARE(log.size(), size_t{5});
        QCOMPARE(log[3], std::string("no display unit found: check that the machine is on and "
                                     "the USB cable is plugged in"));
        QCOMPARE(log.back(), std::string("Exiting"));
    }

    void incompleteUpdateIsSaidAtRest_data()
    {
        QTest::addColumn<int>("fault");       // a FaultKind
        QTest::addColumn<uint32_t>("packet"); // where it strikes (1 is Identify; 5 the splash
                                              // screen's third chunk); 0: no fault
        QTest::addColumn<uint32_t>("version");
        QTest::addColumn<QString>("note"); // under the resting text afterwards
        QTest::addColumn<bool>("again");   // a second attempt, which cannot reach the unit
        const uint32_t current = 0x07001100;
        const QString incomplete = kIncompleteNote;
        QTest::newRow("a write failed")
            << int(FaultKind::WriteZero) << 5U << current << incomplete << false;
        QTest::newRow("the unit hung")
            << int(FaultKind::Hang) << 5U << current << incomplete << true;
        QTest::newRow("the unit was unplugged")
            << int(FaultKind::Vanish) << 5U << current << incomplete << true;
        QTest::newRow("no answer to Identify")
            << int(FaultKind::NoReply) << 1U << current << QString() << false;
        QTest::newRow("downgrade declined")
            << 0 << 0U << 0x08000000U << QString(kDeclinedNote) << false;
    }

    void incompleteUpdateIsSaidAtRest()
    {
        QFETCH(int, fault);
        QFETCH(uint32_t, packet);
        QFETCH(uint32_t, version);
        QFETCH(QString, note);
        QFETCH(bool, again);
        CFaultPlan faults;
        if (packet != 0)
        {
            faults.Add({FaultKind(fault), false, packet});
        }
        CDialogRig rig(Unit(version), 0, std::move(faults));
        auto dlg = rig.MakeDialog();
        Press(*dlg);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->IsUpdating() && Button(*dlg, IDC_BUTTON_USB)->isEnabled(),
                                 kWait);
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC), QString(kRestingText) + note);
        if (again)
        {
            // The unit is still half written, whatever the next attempt could not do.
            Press(*dlg);
            QTRY_VERIFY_WITH_TIMEOUT(rig.boxes.shown.size() == 2 && AtRest(*dlg, note), kWait);
        }
        // The log keeps its lines: the note is the dialog's alone.
        for (const std::string& line : rig.LogLines())
        {
            QVERIFY2(line.find("incomplete") == std::string::npos, line.c_str());
        }
        QCOMPARE(rig.LogLines().back(), std::string("Exiting"));
    }

    void aSilentUnitIsShownWaitedFor()
    {
        // The unit holds back the splash screen's second chunk, as a unit that stopped
        // answering would.
        CDialogRig rig(Unit(0x07001100), 3);
        auto dlg = rig.MakeDialog();
        // A failed check must not leave the worker held for ever.
        const std::unique_ptr<CPausingDevice, void (*)(CPausingDevice*)> resumeAtEnd(
            rig.Pausing(), [](CPausingDevice* unit) { unit->Resume(); });
        Press(*dlg);
        QTRY_VERIFY_WITH_TIMEOUT(rig.Pausing()->IsPaused(), kWait);
        const QString sending = "\n\nSending Splash Screen Bitmap to Vantor Plus Display...";
        QTRY_COMPARE_WITH_TIMEOUT(dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC),
                                  sending + SilentFor(2), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC),
                                  sending + SilentFor(3), kWait);
        QVERIFY(dlg->IsUpdating());

        // The unit answers again: the waiting is over, and the update goes on to its end.
        rig.Pausing()->Resume();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->GetDlgItemText(IDC_LUMO_UPDATE_STATIC).contains("Waiting"),
                                 kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), kWait);
        QCOMPARE(rig.LogLines().back(),
                 std::string("Successfully updated the Vantor Plus Display."));
    }
};

// Supplies main with a QApplication and runs the slots in order. The moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(AttemptTest)
#include "AttemptTest.moc"
