// A page as a real browser sees it: Debian's chromium, headless, with a profile folder of its
// own (so tests run side by side), loads a local file and gives the document it built.
#pragma once

#include <filesystem>
#include <string>

// The rendered document of the page at file, serialised (chromium --dump-dom). False with
// error set when the browser could not run or gave nothing.
bool RenderedDocument(const std::filesystem::path& file, std::string& document, std::string& error);

// A PNG picture of the page at file, width × height pixels.
bool PageScreenshot(const std::filesystem::path& file, const std::filesystem::path& png, int width,
                    int height, std::string& error);
