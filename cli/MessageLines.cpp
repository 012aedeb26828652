#include "MessageLines.h"

#include "TerminalSize.h"
#include "TextFit.h"

#include <unistd.h>

void PutMessage(std::FILE* stream, const std::string& text)
{
    // A row that fills the terminal leaves some terminals' cursor on the row after it: the rows
    // stay a column narrower.
    const int columns = ::isatty(fileno(stream)) != 0 ? TerminalWidth(stream, 0) : 0;
    const std::string shown =
        columns > 1 ? WrapText(text, static_cast<std::size_t>(columns - 1)) : text;
    std::fputs(shown.c_str(), stream);
    std::fputc('\n', stream);
}
