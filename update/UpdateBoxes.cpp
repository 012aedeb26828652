/*
 * Each function fixes the caption, icon and buttons for one kind of message and passes them to the
 * caller's IMessageBox. Only the downgrade question hands an answer back; the other results are
 * dropped.
 */
#include "UpdateBoxes.h"

void ShowErrorBox(IMessageBox& box, const std::string& text)
{
    box.Show(kErrorCaption, text, BoxIcon::Error, BoxButtons::Ok);
}

bool AskDowngrade(IMessageBox& box, const std::string& text)
{
    return box.Show(kWarningCaption, text, BoxIcon::Question, BoxButtons::YesNo) == BoxResult::Yes;
}

void ShowSuccessBox(IMessageBox& box, const std::string& title, const std::string& text)
{
    box.Show(title, text, BoxIcon::Information, BoxButtons::Ok);
}

void ShowChunkFailureBox(IMessageBox& box, const std::string& title, const std::string& text)
{
    box.Show(title, text, BoxIcon::Warning, BoxButtons::Ok);
}
