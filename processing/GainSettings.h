#pragma once
// Receiver gains of one measurement, the local form of ITYPE_GainSettings.

#include <cstdint>

struct GainSettings {
    uint16_t s1 = 0;
    uint16_t s2 = 0;
    uint16_t p1 = 0;
    uint16_t p2 = 0;
    bool highGain = false;
    // Selects the gain-correction formula of the newer receivers.
    bool interpretAsGen7Gains = false;
};
