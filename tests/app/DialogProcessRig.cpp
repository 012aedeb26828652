// LumoUpdate100 as it is, with the press of "&Go!" that a person would make: for tests that run
// the dialog as a process on the offscreen platform, where no input can reach it from outside.
// It prints "shown" once the dialog is up (the stop signals are caught from then on) and then
// presses "&Go!", unless it is given --rest.
#include "LumoUpdate100App.h"
#include "LumoUpdate100Dlg.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace
{

void PressGoOnceShown()
{
    QTimer::singleShot(10,
                       []
                       {
                           for (QWidget* window : QApplication::topLevelWidgets())
                           {
                               auto* dialog = dynamic_cast<CLumoUpdate100Dlg*>(window);
                               if (dialog == nullptr || !dialog->isVisible())
                               {
                                   continue;
                               }
                               std::puts("shown");
                               std::fflush(stdout);
                               if (QCoreApplication::arguments().contains("--rest"))
                               {
                                   return;
                               }
                               for (QPushButton* button : dialog->findChildren<QPushButton*>())
                               {
                                   if (button->text() == "&Go!")
                                   {
                                       button->click();
                                   }
                               }
                               return;
                           }
                           PressGoOnceShown();
                       });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(PressGoOnceShown)

int main(int argc, char** argv)
{
    return theApp.Run(argc, argv);
}
