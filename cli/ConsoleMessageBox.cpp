/*
 * Prints a message to the error stream and, for a Yes/No box, gets the answer. Show calls
 * ShowNoted with an empty note, so both follow one path: end the progress line, print the text,
 * the cause and a hint, flush, then ask if there is a question. Ask looks at the --yes setting
 * first, then at whether there is a terminal, and only then reads a line; whatever is not a clear
 * yes is No.
 */
#include "ConsoleMessageBox.h"

#include "ConsoleWords.h"
#include "FailureHints.h"
#include "MessageLines.h"
#include "StopSignals.h"

#include <poll.h>

#include <cctype>
#include <cerrno>
#include <string>

BoxResult CConsoleMessageBox::Show(const std::string& caption, const std::string& text,
                                   BoxIcon icon, BoxButtons buttons)
{
    return ShowNoted(caption, text, {}, icon, buttons);
}

BoxResult CConsoleMessageBox::ShowNoted(const std::string& caption, const std::string& text,
                                        const BoxNote& note, BoxIcon icon, BoxButtons buttons)
{
    if (m_view != nullptr)
    {
        m_view->FinishLine();
    }
    PutMessage(m_err, caption + ": " + WithoutOkButtonLines(text));
    if (!note.cause.empty())
    {
        PutMessage(m_err, "Cause: " + note.cause);
    }
    if (icon == BoxIcon::Error || icon == BoxIcon::Warning)
    {
        const std::string hint = WhatToDoNext(text, note.linkError);
        if (!hint.empty())
        {
            PutMessage(m_err, hint);
        }
    }
    std::fflush(m_err);
    if (buttons != BoxButtons::YesNo)
    {
        return BoxResult::Ok;
    }
    const BoxResult answer = Ask();
    if (answer != BoxResult::Yes && m_view != nullptr)
    {
        // The only question is the downgrade's: declined, it leaves the unit as it was.
        PutMessage(m_err, DeclinedDowngradeLine(m_view->IdentifiedVersion()));
        std::fflush(m_err);
    }
    return answer;
}

BoxResult CConsoleMessageBox::Ask()
{
    if (m_answer == Answer::AlwaysYes)
    {
        std::fprintf(m_err, "Answered Yes (--yes).\n");
        return BoxResult::Yes;
    }
    if (!m_inIsTerminal)
    {
        PutMessage(m_err, "Answered No: no terminal to ask on (use --yes to agree).");
        return BoxResult::No;
    }
    std::fprintf(m_err, "Yes or No? [y/N] ");
    std::fflush(m_err);
    // A stop signal ends the question as No (the attempt then ends as interrupted): the
    // terminal is read only once it has an answer, or the signal has come.
    pollfd waits[2] = {{::fileno(m_in), POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
    // Only the terminal is polled when there is no stop descriptor (below 0). The wait has no time
    // limit; broken off by a signal, poll fails with EINTR, and StopSignalArrived is tested before
    // waiting again.
    while (!StopSignalArrived() && ::poll(waits, waits[1].fd >= 0 ? 2 : 1, -1) < 0 &&
           errno == EINTR)
    {
    }
    if (StopSignalArrived())
    {
        m_interrupted = true;
        std::fprintf(m_err, "\n");
        return BoxResult::No;
    }
    char line[64];
    if (std::fgets(line, sizeof(line), m_in) == nullptr)
    {
        std::fprintf(m_err, "\n");
        return BoxResult::No;
    }
    std::string answer(line);
    while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back())))
    {
        answer.pop_back();
    }
    for (auto& c : answer)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Trailing space and capitals are gone by now: "YES" with its newline has become "yes". An
    // empty line gives No, as the prompt's [y/N] says.
    return answer == "y" || answer == "yes" ? BoxResult::Yes : BoxResult::No;
}
