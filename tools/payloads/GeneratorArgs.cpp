/*
 * Gives the generators a common main path: RunGenerator parses the command line and hands the
 * result to the tool's own function, which can finish through WritePayload. Bad arguments and
 * failed work end in different exit statuses, each with one line on stderr.
 */
#include "GeneratorArgs.h"

#include "FileIo.h"

#include <charconv>
#include <cstdio>

namespace
{

// Takes decimal digits only; a sign, a blank, trailing text, zero or a value over 32 bits fails.
bool ParseLength(const std::string& text, std::uint32_t& length)
{
    const char* end = text.data() + text.size();
    const auto [rest, code] = std::from_chars(text.data(), end, length);
    return code == std::errc() && rest == end && length > 0;
}

} // namespace

// Options and files may be mixed in any order; the first file is the input and the second the
// output. A repeated --length or --depfile replaces the earlier value.
bool ParseGeneratorArgs(const std::vector<std::string>& words, const GeneratorOptions& options,
                        GeneratorArgs& args, std::string& error)
{
    args = {};
    std::vector<std::string> files;
    bool haveLength = false;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const std::string& word = words[i];
        const bool hasValue = i + 1 < words.size();
        if (word == "--length")
        {
            // hasValue is tested first, so the index moves on only when a next word exists. That
            // word is consumed as the value and never seen as a file.
            if (!hasValue || !ParseLength(words[++i], args.length))
            {
                error = "--length needs a byte count above 0";
                return false;
            }
            haveLength = true;
        }
        else if (word == "--splash" && options.takesSplash)
        {
            args.splash = true;
        }
        else if (word == "--depfile" && options.takesDepfile)
        {
            if (!hasValue || words[i + 1].empty())
            {
                error = "--depfile needs a file name";
                return false;
            }
            args.depfile = words[++i];
        }
        else if (word.size() > 1 && word[0] == '-')
        {
            error = "unknown option '" + word + "'";
            return false;
        }
        else
        {
            files.push_back(word);
        }
    }
    if (!haveLength)
    {
        error = "--length is missing";
        return false;
    }
    if (files.size() != 2)
    {
        error = "give one input and one output file";
        return false;
    }
    args.input = files[0];
    args.output = files[1];
    return true;
}

std::string Quoted(const std::filesystem::path& path)
{
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

int GeneratorFailure(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return kGeneratorFailed;
}

// The size is compared before anything is written, so a payload of the wrong length leaves an
// existing output file as it was.
int WritePayload(const char* program, const GeneratorArgs& args,
                 const std::vector<std::uint8_t>& payload)
{
    if (payload.size() != args.length)
    {
        return GeneratorFailure(program, "the payload of " + Quoted(args.input) + " has " +
                                             std::to_string(payload.size()) + " bytes, not the " +
                                             std::to_string(args.length) + " it must have");
    }
    std::string error;
    if (!fileio::WriteFileAtomically(args.output, payload, error))
    {
        return GeneratorFailure(program, error);
    }
    return 0;
}

// Skips argv[0], so argc must be at least 1. On a bad command line run is not called; otherwise
// its result becomes the exit status.
int RunGenerator(int argc, char** argv, const char* program, const GeneratorOptions& options,
                 const char* usage, const std::function<int(const GeneratorArgs&)>& run)
{
    GeneratorArgs args;
    std::string error;
    if (!ParseGeneratorArgs(std::vector<std::string>(argv + 1, argv + argc), options, args, error))
    {
        std::fprintf(stderr, "%s: %s (usage: %s %s)\n", program, error.c_str(), program, usage);
        return kGeneratorUsage;
    }
    return run(args);
}
