/*
 * Gives each kind of box its icon and buttons and hands it to the IMessageBox. Error and
 * chunk-failure boxes go through one helper that picks the plain or the noted call; the other two
 * carry no note.
 */
#include "UpdateBoxes.h"

namespace
{

BoxResult ShowWithNote(IMessageBox& box, const std::string& caption, const std::string& text,
                       const BoxNote& note, BoxIcon icon, BoxButtons buttons)
{
    // Either part alone is enough for a noted box: an empty cause with linkError 5 still goes to
    // ShowNoted.
    if (note.cause.empty() && note.linkError == 0)
    {
        return box.Show(caption, text, icon, buttons);
    }
    return box.ShowNoted(caption, text, note, icon, buttons);
}

} // namespace

void ShowErrorBox(IMessageBox& box, const std::string& text, const BoxNote& note)
{
    ShowWithNote(box, kErrorCaption, text, note, BoxIcon::Error, BoxButtons::Ok);
}

bool AskDowngrade(IMessageBox& box, const std::string& text)
{
    return box.Show(kWarningCaption, text, BoxIcon::Question, BoxButtons::YesNo) == BoxResult::Yes;
}

void ShowSuccessBox(IMessageBox& box, const std::string& title, const std::string& text)
{
    box.Show(title, text, BoxIcon::Information, BoxButtons::Ok);
}

void ShowChunkFailureBox(IMessageBox& box, const std::string& title, const std::string& text,
                         const BoxNote& note)
{
    ShowWithNote(box, title, text, note, BoxIcon::Warning, BoxButtons::Ok);
}
