// The Microsoft OS descriptor readers and the GUID text reader on arbitrary bytes, as a unit could
// send them: no read outside the bytes given, whatever the length fields say.
#include "GuidText.h"
#include "MsOsDescriptors.h"

#include <span>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly size bytes, so that any read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const std::span<const uint8_t> view(bytes.data(), bytes.size());

    uint8_t vendorCode = 0;
    msos::ParseOsStringDescriptor(view, vendorCode);

    std::vector<std::string> texts;
    msos::ParseExtendedProperties(view, texts);

    std::vector<msos::Platform> platforms;
    msos::FindMsOs20Platforms(view, platforms);

    std::vector<msos::ScopedGuid> guids;
    msos::ParseMsOs20Set(view, guids);

    InterfaceGuid guid{};
    for (const std::string& text : texts)
    {
        ParseGuidText(text, guid);
    }
    ParseGuidText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  guid);
    return 0;
}
