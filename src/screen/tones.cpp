// Tones through the PC speaker: timer channel 2 gives the frequency, the
// BIOS tick counter the length.
#include "screen/tones.h"

#include "pc/pc.h"

// clang-format off
const ToneTable TONE_TABLE = {{
    // frequency_hz  duration_ms
    {440,            100},  // 0
    {200,            300},  // 1: a refused key
    {800,            300},  // 2: hot keys not all different
}};
// clang-format on

namespace {

constexpr uint8_t CHANNEL_2_SQUARE_WAVE = 0xB6;  // channel 2, low then high byte, mode 3, binary
constexpr uint32_t MAX_TICK_READS = 65536;

}  // namespace

void sound_tone(uint8_t tone) {
    const Tone& entry = TONE_TABLE.tones[tone < TONE_COUNT ? tone : TONE_REFUSE_KEY];
    play_tone(entry.frequency_hz, entry.duration_ms);
}

void play_tone(uint16_t frequency_hz, uint16_t duration_ms) {
    if (frequency_hz != 0) {
        if (frequency_hz <= MIN_TONE_HZ) frequency_hz = MIN_TONE_HZ;
        if (frequency_hz >= MAX_TONE_HZ) frequency_hz = MAX_TONE_HZ;
        speaker_on(frequency_hz);
    }
    if (duration_ms != 0) {
        if (duration_ms >= MAX_TONE_MS) duration_ms = MAX_TONE_MS;
        wait_ticks(static_cast<uint16_t>(duration_ms / MS_PER_TICK));
    }
    speaker_off();
}

void speaker_on(uint16_t frequency_hz) {
    if (frequency_hz < MIN_TONE_HZ) return;
    const auto divisor = static_cast<uint16_t>(pc::PIT_CLOCK_HZ / frequency_hz);
    const uint8_t control = pc::in_byte(pc::SYSTEM_CONTROL_PORT);
    // A speaker that is already on keeps its timer mode; only the pitch changes.
    if ((control & (pc::TIMER_2_GATE | pc::SPEAKER_DATA)) == 0) {
        pc::out_byte(pc::SYSTEM_CONTROL_PORT,
                     static_cast<uint8_t>(control | pc::TIMER_2_GATE | pc::SPEAKER_DATA));
        pc::out_byte(pc::TIMER_MODE_PORT, CHANNEL_2_SQUARE_WAVE);
    }
    pc::out_byte(pc::TIMER_CHANNEL_2_PORT, static_cast<uint8_t>(divisor & 0xFF));
    pc::out_byte(pc::TIMER_CHANNEL_2_PORT, static_cast<uint8_t>(divisor >> 8));
}

void speaker_off() {
    const uint8_t control = pc::in_byte(pc::SYSTEM_CONTROL_PORT);
    pc::out_byte(pc::SYSTEM_CONTROL_PORT,
                 static_cast<uint8_t>(control & ~(pc::TIMER_2_GATE | pc::SPEAKER_DATA)));
}

void wait_ticks(uint16_t count) {
    for (uint16_t pass = 0; pass < count; ++pass) {
        // The low byte is enough to see the counter move, and one byte is read
        // whole even while the timer interrupt updates the double word.
        const uint8_t noted = pc::read_byte(pc::TICK_COUNTER);
        // Bounded, so that a stopped timer cannot hang the program.
        for (uint32_t reads = 0; reads < MAX_TICK_READS; ++reads) {
            if (pc::read_byte(pc::TICK_COUNTER) != noted) break;
        }
    }
}
