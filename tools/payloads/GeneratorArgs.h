// The command line the payload generators share:
//   TOOL [--splash] [--depfile FILE] --length N IN OUT
// --length is the exact size of the expanded payload the tool must write; --splash and
// --depfile are taken only by the tools that say so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct GeneratorArgs
{
    std::uint32_t length = 0;
    bool splash = false;
    std::string depfile; // empty: none asked for
    std::string input;
    std::string output;
};

struct GeneratorOptions
{
    bool takesSplash = false;
    bool takesDepfile = false;
};

// False, with one line in error, for a command line the tool does not take.
bool ParseGeneratorArgs(const std::vector<std::string>& words, const GeneratorOptions& options,
                        GeneratorArgs& args, std::string& error);

// Exit statuses of the generators.
constexpr int kGeneratorFailed = 1;
constexpr int kGeneratorUsage = 2;

// A file name as messages show it: in single quotes.
std::string Quoted(const std::filesystem::path& path);

// Prints "program: message" as one line on stderr and returns kGeneratorFailed.
int GeneratorFailure(const char* program, const std::string& message);

// Writes the finished payload to args.output, whole or not at all. A payload whose size is not
// args.length is refused. Returns 0 or, after its one line, kGeneratorFailed.
int WritePayload(const char* program, const GeneratorArgs& args,
                 const std::vector<std::uint8_t>& payload);

// The main() of every generator: parses the command line (usage names what follows the options)
// and runs run with it.
int RunGenerator(int argc, char** argv, const char* program, const GeneratorOptions& options,
                 const char* usage, const std::function<int(const GeneratorArgs&)>& run);
