// How the program talks to a person in a modal box: a caption, a text, an icon and buttons.
// The dialog shows real boxes, the console front end prints them, tests record them.
#pragma once

#include <string>

enum class BoxIcon
{
    None,
    Information,
    Warning,
    Error,
    Question,
};

enum class BoxButtons
{
    Ok,
    YesNo,
};

enum class BoxResult
{
    Ok,
    Yes,
    No,
};

class IMessageBox
{
public:
    virtual ~IMessageBox() = default;

    // Shows the box and waits for the answer. With YesNo, anything but an explicit Yes is No.
    virtual BoxResult Show(const std::string& caption, const std::string& text, BoxIcon icon,
                           BoxButtons buttons) = 0;
};
