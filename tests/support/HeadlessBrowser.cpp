#include "HeadlessBrowser.h"

#include "RunCommand.h"
#include "TestFolder.h"

namespace
{

// Single quotes for /bin/sh.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
    {
        // No escape works inside single quotes, so a quote closes the string, adds \' and reopens
        // it: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// chromium with a fresh profile, as root too (--no-sandbox), bounded in time.
CommandResult RunBrowser(const CTestFolder& profile, const std::string& arguments)
{
    // The arguments go in as they are, so callers quote their paths. Browser messages are dropped
    // to leave only the page in the output.
    return RunCommand("HOME=" + Quoted(profile.Path().string()) +
                      " timeout 120 chromium --headless --no-sandbox --disable-gpu "
                      "--no-first-run --no-default-browser-check --user-data-dir=" +
                      Quoted((profile / "profile").string()) + " " + arguments + " 2>/dev/null");
}

} // namespace

bool RenderedDocument(const std::filesystem::path& file, std::string& document, std::string& error)
{
    const CTestFolder profile;
    const CommandResult run = RunBrowser(
        profile, "--dump-dom " + Quoted("file://" + std::filesystem::absolute(file).string()));
    // The closing tag is required as well, since a zero status alone does not prove that a whole
    // page was printed.
    if (run.status != 0 || run.output.find("</html>") == std::string::npos)
    {
        error = "chromium --dump-dom ended with " + std::to_string(run.status) + " after " +
                std::to_string(run.output.size()) + " bytes";
        return false;
    }
    document = run.output;
    return true;
}

bool PageScreenshot(const std::filesystem::path& file, const std::filesystem::path& png, int width,
                    int height, std::string& error)
{
    const CTestFolder profile;
    const CommandResult run =
        RunBrowser(profile, "--hide-scrollbars --window-size=" + std::to_string(width) + "," +
                                std::to_string(height) +
                                " --screenshot=" + Quoted(std::filesystem::absolute(png).string()) +
                                " " + Quoted("file://" + std::filesystem::absolute(file).string()));
    if (run.status != 0 || !std::filesystem::exists(png))
    {
        error = "chromium --screenshot ended with " + std::to_string(run.status);
        return false;
    }
    return true;
}
