// The four kinds of message box the update shows, each with its caption, icon and buttons.
#pragma once

#include "MessageBox.h"

#include <string>

inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kWarningCaption[] = "Warning";

// "Error", OK, error icon; the note, when it has a cause or an error number, under the text.
void ShowErrorBox(IMessageBox& box, const std::string& text, const BoxNote& note = {});

// "Warning", Yes and No, question icon. True only for an explicit Yes.
bool AskDowngrade(IMessageBox& box, const std::string& text);

// Captioned with the application title, OK, information icon.
void ShowSuccessBox(IMessageBox& box, const std::string& title, const std::string& text);

// Captioned with the application title, OK, warning icon.
void ShowChunkFailureBox(IMessageBox& box, const std::string& title, const std::string& text,
                         const BoxNote& note = {});
