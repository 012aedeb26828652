// Renders the faces of a font description with FreeType into a bitmap font.
#pragma once

#include "FontDescription.h"
#include "FontFormat.h"

#include <string>

// One face per style and size, in the description's order, each with a glyph for every
// character the font file has (characters it lacks are left out). False, with one line in
// error, when a font file is missing or unusable or a glyph is too large for the format.
bool RasterizeFont(const FontDescription& description, payloadformat::BitmapFont& font,
                   std::string& error);
