// Tones through the PC speaker: timer channel 2 and the speaker gate.
#pragma once

#include <cstdint>

#include "pc/pc.h"

constexpr uint8_t TONE_REFUSE_KEY = 1;      // a key that cannot be used
constexpr uint8_t TONE_DUPLICATE_KEYS = 2;  // a hot-key set that is not all different
constexpr uint16_t MIN_TONE_HZ = 25;
constexpr uint16_t MAX_TONE_HZ = 20000;
constexpr uint16_t MAX_TONE_MS = 10000;
// A tone's length is counted in ticks of this many whole milliseconds.
constexpr uint16_t MS_PER_TICK =
    (1000 * pc::TIMER_COUNTS_PER_TICK + pc::PIT_CLOCK_HZ / 2) / pc::PIT_CLOCK_HZ;

struct Tone {
    uint16_t frequency_hz;
    uint16_t duration_ms;
};
constexpr uint8_t TONE_COUNT = 3;
struct ToneTable {
    Tone tones[TONE_COUNT];
};
extern const ToneTable TONE_TABLE;

void sound_tone(uint8_t tone);
void play_tone(uint16_t frequency_hz, uint16_t duration_ms);
void speaker_on(uint16_t frequency_hz);
void speaker_off();
void wait_ticks(uint16_t count);
