#include "FailureCauses.h"

#include "LinkErrors.h"

#include <string_view>

namespace
{

std::string When(UnitActivity activity, const char* payload)
{
    switch (activity)
    {
    case UnitActivity::Identifying:
        return "when it was asked what it is";
    case UnitActivity::Writing:
        return std::string("while the ") + payload + " was written";
    case UnitActivity::ReadingBack:
        return std::string("while the ") + payload + " was read back";
    }
    return {};
}

} // namespace

std::string UnitFailureCause(uint32_t linkError, UnitActivity activity, const char* payload)
{
    const std::string when = When(activity, payload);
    switch (linkError)
    {
    case kLinkNotAnswering:
        return "The display unit stopped answering " + when + ".";
    case kLinkUnitGone:
        return "The display unit was disconnected " + when + ".";
    default:
        return activity == UnitActivity::Identifying
                   ? "The display unit gave an answer that does not fit, " + when + "."
                   : "The display unit refused the request " + when + ".";
    }
}

bool MadeFrom(const std::string& text, const char* format)
{
    const std::string_view whole(format);
    const std::string_view words = whole.substr(0, whole.find('%'));
    return text.compare(0, words.size(), words) == 0;
}
