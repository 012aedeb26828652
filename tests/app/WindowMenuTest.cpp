// The dialog's window menu: its About entry (and its absence without the string), the About
// box it opens, the entry that opens the log's folder, the default handling of other window
// commands, and the three ways to open it.
#include "DialogRig.h"
#include "ResourceIds.h"
#include "Strings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace dialogtest;

// Takes the URLs the desktop would be asked to open.
class CUrlCatcher : public QObject
{
    Q_OBJECT

public:
    // One entry for each call of Open, in the order the calls came, so a test can check both how
    // many URLs were handed over and which.
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this by the name given to setUrlHandler, through the meta object. It
    // therefore has to stay a slot with a single QUrl parameter, and renaming it means changing
    // that string too.
    void Open(const QUrl& url) { opened.push_back(url); }
};

namespace
{

// Goes through the menu from the top and returns the first entry whose command is id, or null when
// none has it. Separators are passed over before their command is asked for.
QAction* ActionOf(CLumoUpdate100Dlg& dlg, uint32_t id)
{
    for (QAction* action : dlg.GetSystemMenu().actions())
    {
        if (!action->isSeparator() && CommandIdOf(*action) == id)
        {
            return action;
        }
    }
    return nullptr;
}

// The defaults are what a caller sees when no About box came up, so a test checks opened before it
// relies on the other members.
struct AboutSeen
{
    bool opened = false;
    QString caption;
    QString version;
    // Starts as a value other than the Qt::PlainText a test expects, so a label that was not found
    // cannot pass for a plain one.
    Qt::TextFormat format = Qt::AutoText;
    bool okIsDefault = false;
};

// Runs open, which is to show the About box modally, and reads the box while it is up.
AboutSeen WatchAboutBox(const std::function<void()>& open)
{
    AboutSeen seen;
    // Queued before open() runs, because open() does not return while a modal box is up. The box's
    // own event loop then fires the timer, and the lambda reads the box from inside that loop.
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* box =
                               dynamic_cast<CTemplateDialog*>(QApplication::activeModalWidget());
                           // Covers both no modal widget and one of another class; opened then
                           // stays false.
                           if (box == nullptr)
                           {
                               return;
                           }
                           seen.opened = true;
                           seen.caption = box->windowTitle();
                           auto* line = dynamic_cast<QLabel*>(box->GetDlgItem(IDC_STATIC1));
                           if (line != nullptr)
                           {
                               seen.version = line->text();
                               seen.format = line->textFormat();
                           }
                           auto* ok = dynamic_cast<QPushButton*>(box->GetDlgItem(IDOK));
                           seen.okIsDefault = ok != nullptr && ok->isDefault();
                           // Return presses the default button, which ends the modal loop and lets
                           // open() come back. The box has to be read before this.
                           QTest::keyClick(box, Qt::Key_Return);
                       });
    open();
    return seen;
}

} // namespace

// QTest runs each private slot as a test of its own, and a slot ending in _data supplies the rows
// for the slot it is named after. Every test builds its own rig and dialog, so no menu or window
// state carries over.
class WindowMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void menuEndsWithTheAboutEntryAndTheLogFolder()
    {
        CDialogRig rig(std::nullopt);
        auto dlg = rig.MakeDialog();
        const QList<QAction*> actions = dlg->GetSystemMenu().actions();
        // QVERIFY leaves the test when it fails, so the indexing from the end below is not reached
        // with a shorter list. Counting from the end leaves open how many entries come before
        // these three.
        QVERIFY(actions.size() >= 3);
        QVERIFY(actions[actions.size() - 3]->isSeparator());
        QCOMPARE(actions[actions.size() - 2]->text(), QString(IDS_ABOUTBOX));
        QCOMPARE(CommandIdOf(*actions[actions.size() - 2]), IDM_ABOUTBOX);
        QCOMPARE(actions.last()->text(), QString("Open the &Update Log Folder"));
        QCOMPARE(CommandIdOf(*actions.last()), IDM_LOGFOLDER);
    }

    void logFolderEntryOpensTheFolderOfTheLog()
    {
        // The desktop's file manager is asked through the handler of file URLs, which a test
        // may take over.
        CUrlCatcher catcher;
        // The handler is set for the whole process, not for this dialog. It is removed right after
        // the trigger and before the first check, since a failing check returns at once and would
        // leave the handler pointing at a destroyed catcher.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        CDialogRig rig(std::nullopt);
        auto dlg = rig.MakeDialog();
        // Relies on the log folder entry being the last one, which
        // menuEndsWithTheAboutEntryAndTheLogFolder checks.
        dlg->GetSystemMenu().actions().last()->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // QCOMPARE wants the same type on both sides, hence qsizetype rather than a plain 1.
        QCOMPARE(catcher.opened.size(), qsizetype{1});
        QCOMPARE(catcher.opened[0],
                 QUrl::fromLocalFile(QString::fromStdString(rig.Folder().Path().string())));
        QVERIFY(!rig.LogExists()); // opening the folder writes nothing
    }

    void noAboutEntryWhenTheStringIsEmpty()
    {
        CDialogRig rig(std::nullopt);
        // The About text is present but empty, while the title keeps its normal text, so only the
        // empty string can account for the missing entry.
        static const StringEntry strings[] = {{IDS_ABOUTBOX_ID, ""},
                                              {AFX_IDS_APP_TITLE_ID, AFX_IDS_APP_TITLE}};
        DialogServices services = rig.Services();
        services.strings = strings;
        auto dlg = rig.MakeDialog(services);
        for (QAction* action : dlg->GetSystemMenu().actions())
        {
            // The separator belongs to the About entry and must go with it; a menu without About
            // has none at all.
            QVERIFY(!action->isSeparator());
            QVERIFY(CommandIdOf(*action) != IDM_ABOUTBOX);
        }
    }

    void aboutBoxShowsTitleAndVersion_data()
    {
        // The rows differ only in the low four bits, which a system command does not count: 0x0013
        // and 0x001F with those bits cleared both give 0x0010.
        QTest::addColumn<uint>("command");
        QTest::newRow("0x0010") << 0x0010U;
        QTest::newRow("0x0013") << 0x0013U;
        QTest::newRow("0x001F") << 0x001FU;
    }

    void aboutBoxShowsTitleAndVersion()
    {
        QFETCH(uint, command);
        CDialogRig rig(std::nullopt);
        auto dlg = rig.MakeDialog();
        const AboutSeen seen = WatchAboutBox([&] { dlg->OnSysCommand(command, 0); });
        QVERIFY(seen.opened);
        QCOMPARE(seen.caption, QString("About Vantor Display Update"));
        QCOMPARE(seen.version, QString("Vantor Plus Display Update Version:  7.11"));
        QCOMPARE(seen.format, Qt::PlainText);
        QVERIFY(seen.okIsDefault);
        // Closing the About box must leave the dialog itself open.
        QVERIFY(dlg->isVisible());
    }

    void aboutEntryOpensTheBox()
    {
        CDialogRig rig(std::nullopt);
        auto dlg = rig.MakeDialog();
        // Goes through the menu entry instead of calling OnSysCommand directly, so the link from
        // the entry to its command is covered too.
        const AboutSeen seen = WatchAboutBox([&] { ActionOf(*dlg, IDM_ABOUTBOX)->trigger(); });
        QVERIFY(seen.opened);
        QCOMPARE(seen.version, QString("Vantor Plus Display Update Version:  7.11"));
    }

    void otherCommandsGetTheDefaultHandling()
    {
        CDialogRig rig(std::nullopt);
        auto dlg = rig.MakeDialog();
        // 0x0020 is no command of the dialog's: nothing opens, nothing ends.
        const AboutSeen seen = WatchAboutBox([&] { dlg->OnSysCommand(0x0020, 0); });
        QVERIFY(!seen.opened);
        QVERIFY(dlg->isVisible());
        // The close command, with low bits set, closes the dialog at rest.
        dlg->OnSysCommand(SC_CLOSE | 0x2, 0);
        QVERIFY(!dlg->isVisible());
        QVERIFY(!rig.LogExists());
    }

    void menuOpensFromMouseAndKeyboard_data()
    {
        // The text selects the branch in the test. Shift+F10 is the final else, so a new row with
        // any other text would also be sent as Shift+F10 unless it gets its own branch.
        QTest::addColumn<QString>("how");
        QTest::newRow("right click") << "right click";
        QTest::newRow("Menu key") << "menu";
        QTest::newRow("Shift+F10") << "shift+f10";
    }

    void menuOpensFromMouseAndKeyboard()
    {
        QFETCH(QString, how);
        CDialogRig rig(std::nullopt);
        auto dlg = rig.MakeDialog();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        bool opened = false;
        // Queued before the input is sent, because the check of opened follows directly after it:
        // the menu has to run its own event loop, in which this timer fires.
        QTimer::singleShot(0,
                           [&]
                           {
                               QWidget* popup = QApplication::activePopupWidget();
                               opened = popup == &dlg->GetSystemMenu();
                               // Whatever popup is up gets closed, even a wrong one, so that the
                               // row fails on opened instead of waiting in the popup's loop.
                               if (popup != nullptr)
                               {
                                   popup->close();
                               }
                           });
        if (how == "right click")
        {
            // The event goes to the status label, not to the dialog, so this also shows that a
            // right click on a child control brings up the dialog's menu.
            QWidget* status = dlg->GetDlgItem(IDC_LUMO_UPDATE_STATIC);
            QContextMenuEvent event(QContextMenuEvent::Mouse, status->rect().center(),
                                    status->mapToGlobal(status->rect().center()));
            QApplication::sendEvent(status, &event);
        }
        else if (how == "menu")
        {
            QTest::keyClick(dlg.get(), Qt::Key_Menu);
        }
        else
        {
            QTest::keyClick(dlg.get(), Qt::Key_F10, Qt::ShiftModifier);
        }
        QVERIFY(opened);
    }
};

QTEST_MAIN(WindowMenuTest)
#include "WindowMenuTest.moc"
