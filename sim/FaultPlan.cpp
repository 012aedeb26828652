#include "FaultPlan.h"

#include <charconv>

namespace
{

// A whole decimal number in [minimum, maximum], nothing before or after it.
bool ParseNumber(std::string_view text, uint32_t minimum, uint32_t maximum, uint32_t& value)
{
    if (text.empty())
    {
        return false;
    }
    const char* end = text.data() + text.size();
    // from_chars takes no leading space or plus sign, stops early in "12x" and reports 4294967296
    // as out of range, so each of these fails.
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    return status == std::errc() && stop == end && value >= minimum && value <= maximum;
}

} // namespace

std::string_view FaultOptionName(FaultKind kind)
{
    switch (kind)
    {
    case FaultKind::RefuseWrite:
        return "--fail-write";
    case FaultKind::NoReply:
        return "--no-reply";
    case FaultKind::WrongCommand:
        return "--wrong-command";
    case FaultKind::ShortReply:
        return "--short-reply";
    case FaultKind::LongReply:
        return "--long-reply";
    case FaultKind::WriteZero:
        return "--write-zero";
    case FaultKind::WriteShort:
        return "--write-short";
    case FaultKind::Corrupt:
        return "--corrupt";
    case FaultKind::Hang:
        return "--hang-at";
    case FaultKind::Vanish:
        return "--vanish-at";
    case FaultKind::PowerCut:
        return "--power-cut-at";
    }
    return "--fault";
}

bool ParseFaultRule(FaultKind kind, std::string_view text, FaultRule& rule, std::string& error)
{
    FaultRule parsed;
    parsed.kind = kind;
    const std::string_view given = text;
    if (kind == FaultKind::PowerCut && text.substr(0, 6) == "after:")
    {
        parsed.afterReply = true;
        text.remove_prefix(6);
    }
    std::string_view selector = text;
    std::optional<std::string_view> times;
    const bool takesTimes = kind == FaultKind::RefuseWrite || kind == FaultKind::PowerCut;
    const size_t lastColon = text.rfind(':');
    const bool isCommand = text.substr(0, 4) == "cmd:";
    if (takesTimes && lastColon != std::string_view::npos && (!isCommand || lastColon > 3))
    {
        selector = text.substr(0, lastColon);
        times = text.substr(lastColon + 1);
    }
    bool ok = false;
    if (selector.substr(0, 4) == "cmd:")
    {
        parsed.byCommand = true;
        ok = ParseNumber(selector.substr(4), 0, 0xFFFF, parsed.value);
    }
    else
    {
        ok = ParseNumber(selector, 1, UINT32_MAX, parsed.value);
    }
    if (ok && times)
    {
        ok = kind == FaultKind::PowerCut ? ParseNumber(*times, 0, 600000, parsed.offMs)
                                         : ParseNumber(*times, 1, UINT32_MAX, parsed.times);
    }
    if (!ok)
    {
        error = std::string(FaultOptionName(kind)) + ": '" + std::string(given) +
                "' is not a packet number (from 1) or cmd:CODE" +
                (kind == FaultKind::PowerCut
                     ? ", optionally after \"after:\" and followed by :MS (up to 600000)"
                 : takesTimes ? ", optionally followed by :TIMES"
                              : "");
        return false;
    }
    rule = parsed;
    return true;
}

CFaultPlan::CFaultPlan(std::vector<FaultRule> rules)
{
    for (const FaultRule& rule : rules)
    {
        Add(rule);
    }
}

void CFaultPlan::Add(const FaultRule& rule)
{
    m_rules.push_back(rule);
    // Refusals need a counter per rule, so these rules are also kept as entries.
    if (rule.kind == FaultKind::RefuseWrite)
    {
        m_entries.push_back({rule, 0, 0});
    }
}

bool CFaultPlan::Matches(const FaultRule& rule, uint32_t packet, std::optional<uint16_t> command)
{
    // A packet without a command never matches a rule by command.
    if (rule.byCommand)
    {
        return command.has_value() && *command == rule.value;
    }
    return packet == rule.value;
}

bool CFaultPlan::RefuseNow(uint32_t packet, std::optional<uint16_t> command)
{
    for (Entry& entry : m_entries)
    {
        if (!Matches(entry.rule, packet, command))
        {
            continue;
        }
        // A new packet number restarts the count, so "cmd:5:2" refuses every packet with command 5
        // twice, not just the first.
        if (entry.packet != packet)
        {
            entry.packet = packet;
            entry.refused = 0;
        }
        // A used-up entry lets the loop go on, so rules for the same packet add up: with times 2
        // and 3 the sixth attempt goes through.
        if (entry.refused < entry.rule.times)
        {
            ++entry.refused;
            return true;
        }
    }
    return false;
}

bool CFaultPlan::Applies(FaultKind kind, uint32_t packet, std::optional<uint16_t> command) const
{
    return Find(kind, packet, command) != nullptr;
}

const FaultRule* CFaultPlan::Find(FaultKind kind, uint32_t packet,
                                  std::optional<uint16_t> command) const
{
    for (const FaultRule& rule : m_rules)
    {
        if (rule.kind == kind && Matches(rule, packet, command))
        {
            return &rule;
        }
    }
    return nullptr;
}
