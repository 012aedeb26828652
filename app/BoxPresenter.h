// Shows a message box on the GUI thread, modal to the dialog that owns it. The program shows
// real boxes; tests answer them from a script.
#pragma once

#include "MessageBox.h"

#include <string>

class QWidget;

struct BoxRequest
{
    std::string caption;
    std::string text;
    std::string note;   // said in the box under the text (informative text); empty for none
    std::string detail; // more about the text, shown on request; empty for none
    BoxIcon icon;
    BoxButtons buttons;
    bool defaultNo = false; // YesNo: Return answers No as Esc does, unless Yes is chosen
};

// The question before writing on a low battery: warning (what the update says about the
// battery) and whether to go on all the same; Yes/No with No the default.
BoxRequest LowBatteryQuestion(const std::string& warning);

class IBoxPresenter
{
public:
    virtual ~IBoxPresenter() = default;

    // Shows the box over owner and waits for the answer. With YesNo, anything but Yes is No.
    virtual BoxResult Present(QWidget* owner, const BoxRequest& request) = 0;
};

// Qt message boxes with the request's caption, text, icon and buttons, the text's lines as
// written (FittedMessageBox.h); the note under the text, the detail behind the box's
// "Show Details..." button. Esc and the close box answer No (OK), Return the default button.
class CQtBoxPresenter final : public IBoxPresenter
{
public:
    BoxResult Present(QWidget* owner, const BoxRequest& request) override;
};
