// Faults a simulated unit injects on purpose, chosen by packet number or by command.
//
// Packets are numbered from 1 in the order the unit takes them; a packet the unit refuses (it
// took nothing) keeps its number, so the host's next attempt at it is the same packet again.
// A rule by command applies to every packet with that command code, except hang and vanish,
// which happen at the first such packet and last for good.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class FaultKind
{
    RefuseWrite,  // the write takes nothing, `times` times in a row, then the packet is taken
    NoReply,      // the packet is taken and never answered
    WrongCommand, // the reply carries the request's command code + 1
    ShortReply,   // the reply is cut to 16 bytes, shorter than its header
    LongReply,    // the reply has one byte more than its header declares
    WriteZero,    // a memory write stores nothing and reports 0 bytes written
    WriteShort,   // a memory write stores only the first half and reports that many bytes
    Corrupt,      // a memory write stores its bytes with one of them changed and reports success
    Hang,         // from this packet on the unit takes nothing and answers nothing
    Vanish,       // at this packet the unit is unplugged
    PowerCut,     // at this packet the unit loses its power, and has it back offMs later
};

struct FaultRule
{
    FaultKind kind = FaultKind::NoReply;
    bool byCommand = false;
    uint32_t value = 0;      // the packet number, or the command code when byCommand
    uint32_t times = 1;      // RefuseWrite only
    uint32_t offMs = 1000;   // PowerCut only: how long the power stays off
    bool afterReply = false; // PowerCut only ("after:N"): once packet N is taken and answered
};

// The option name of a kind as display-unit-sim takes it, e.g. "--fail-write".
std::string_view FaultOptionName(FaultKind kind);

// Parses "N" (packet number, from 1) or "cmd:C" (command code 0-65535); RefuseWrite also takes a
// ":K" suffix (K from 1), PowerCut an "after:" prefix and a ":MS" suffix (0 to 600000
// milliseconds). False with one line
// in error when the text is none of these.
bool ParseFaultRule(FaultKind kind, std::string_view text, FaultRule& rule, std::string& error);

class CFaultPlan
{
public:
    CFaultPlan() = default;
    explicit CFaultPlan(std::vector<FaultRule> rules);

    void Add(const FaultRule& rule);

    // Whether packet number `packet` (its command, when it has one) is to be refused now. Counts
    // the refusal, so the (times + 1)-th attempt at the same packet goes through.
    bool RefuseNow(uint32_t packet, std::optional<uint16_t> command);

    // Whether a rule of kind applies to this packet.
    bool Applies(FaultKind kind, uint32_t packet, std::optional<uint16_t> command) const;
    // The rule of kind that applies to this packet, if any.
    const FaultRule* Find(FaultKind kind, uint32_t packet, std::optional<uint16_t> command) const;

    bool Empty() const { return m_rules.empty(); }

private:
    struct Entry
    {
        FaultRule rule;
        uint32_t packet = 0;  // the packet the refusals below were counted for
        uint32_t refused = 0; // how often that packet has been refused
    };

    static bool Matches(const FaultRule& rule, uint32_t packet, std::optional<uint16_t> command);

    std::vector<Entry> m_entries;
    std::vector<FaultRule> m_rules;
};
