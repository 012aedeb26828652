// How the program talks to a person in a modal box: a caption, a text, an icon and buttons.
// The dialog shows real boxes, the console front end prints them, tests record them.
#pragma once

#include <cstdint>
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

// What a failure box says under its fixed text: why it happened, in plain words, and the link's
// error number behind it, from which each front end says what to do next in its own words.
struct BoxNote
{
    std::string cause;
    uint32_t linkError = 0; // LinkErrors.h; 0 when the failure was not the link's
};

class IMessageBox
{
public:
    virtual ~IMessageBox() = default;

    // Shows the box and waits for the answer. With YesNo, anything but an explicit Yes is No.
    virtual BoxResult Show(const std::string& caption, const std::string& text, BoxIcon icon,
                           BoxButtons buttons) = 0;

    // As Show, with the note under the text. A box that has no room for notes shows the text
    // alone.
    virtual BoxResult ShowNoted(const std::string& caption, const std::string& text,
                                const BoxNote& note, BoxIcon icon, BoxButtons buttons)
    {
        (void)note;
        return Show(caption, text, icon, buttons);
    }
};
