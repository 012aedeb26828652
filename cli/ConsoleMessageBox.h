// Message boxes on a console: caption and text on standard error, followed for a failure by a
// line that says what to do next; a Yes/No question is asked on the terminal, answered by
// --yes, and is No when there is neither.
#pragma once

#include "ConsoleView.h"
#include "MessageBox.h"

#include <cstdio>

class CConsoleMessageBox final : public IMessageBox
{
public:
    enum class Answer
    {
        AskTerminal, // ask on the terminal (in), No when it is not one
        AlwaysYes,   // --yes
    };

    // view, when given, is the one whose progress line a box must not continue: its line is
    // ended before the box is shown; and a declined downgrade then says that its unit keeps the
    // version the view was told of.
    CConsoleMessageBox(std::FILE* err, std::FILE* in, bool inIsTerminal, Answer answer,
                       CConsoleView* view = nullptr)
        : m_err(err), m_in(in), m_inIsTerminal(inIsTerminal), m_answer(answer), m_view(view)
    {
    }

    BoxResult Show(const std::string& caption, const std::string& text, BoxIcon icon,
                   BoxButtons buttons) override;
    // The text, then "Cause: " and the cause, then what to do about that cause.
    BoxResult ShowNoted(const std::string& caption, const std::string& text, const BoxNote& note,
                        BoxIcon icon, BoxButtons buttons) override;

    // Whether a stop signal ended a question (it was answered No for it).
    bool Interrupted() const { return m_interrupted; }

private:
    BoxResult Ask();

    std::FILE* m_err;
    std::FILE* m_in;
    bool m_inIsTerminal;
    Answer m_answer;
    CConsoleView* m_view;
    bool m_interrupted = false;
};
