// What the unit makes of the payloads it received, looked for at the addresses the update writes
// them to: the pictures it would show (the splash and the three screens) and a verdict on each
// payload, one line for people ("software at 0x00008000: version 7.11 (0x07001100), ...,
// CRC-32 0x... checks"). The bytes come from the host and are not trusted: a region of the wrong
// size or with a bad header gives a verdict that says so ("NOT A PICTURE: ...", "DAMAGED: ...")
// and no picture. Payloads that did not arrive are not mentioned.
#pragma once

#include "MemoryMap.h"
#include "RgbPicture.h"

#include <cstdint>
#include <string>
#include <vector>

struct ReceivedPicture
{
    std::string fileName; // "splash.png", "screen-orvo-200.png", ...
    uint32_t address = 0;
    payloadformat::RgbPicture picture;
};

struct ReceivedPayloads
{
    std::vector<ReceivedPicture> pictures;
    std::vector<std::string> verdicts;
};

ReceivedPayloads InspectReceivedPayloads(const CMemoryMap& memory);
