#include "LumoUpdate100App.h"

#include "LumoUpdate100Dlg.h"
#include "StopSignals.h"
#include "Trace.h"

#include <QApplication>
#include <QShortcut>

CLumoUpdate100App theApp;

int CLumoUpdate100App::Run(int argc, char** argv)
{
    QApplication application(argc, argv);
    // A logout, a shutdown or Ctrl+C no longer ends the program half way through a write.
    InstallStopSignals(nullptr);
    InitInstance();
    return m_nExitStatus;
}

bool CLumoUpdate100App::InitInstance()
{
    CLumoUpdate100Dlg dlg;
    auto* help = new QShortcut(QKeySequence::HelpContents, &dlg);
    help->setContext(Qt::ApplicationShortcut);
    QObject::connect(help, &QShortcut::activated, [this] { OnHelp(); });
    dlg.DoModal();
    m_nExitStatus = dlg.ExitStatus();
    return false;
}

void CLumoUpdate100App::OnHelp()
{
    Trace("no help content");
}
