// Tones: the table, the frequency and duration limits, the speaker ports and
// the tick wait.  Time is a polled clock: one tick every four polls of the
// counter, so a wait of n ticks sees exactly n ticks go by.
#include "screen/tones.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "pc/pc.h"
#include "screen_fixture.h"

namespace {

using harness::TestPc;
using screen_tests::run_returning;

// Runs `program` with a fresh polled clock; returns the tick counter's final value.
uint32_t run_timed(TestPc& pc, const std::function<void()>& program) {
    emulated::PolledClock clock(4);
    uint32_t ticks = 0;
    run_returning(pc, [&] {
        pc.machine().set_clock(&clock);
        program();
        const uint8_t* counter = pc.machine().memory() + emulated::BDA_TICK_COUNTER;
        ticks = uint32_t{counter[0]} | uint32_t{counter[1]} << 8 | uint32_t{counter[2]} << 16;
        pc.machine().set_clock(nullptr);
    });
    return ticks;
}

TEST(Tones, NumberedTones) {
    struct Case {
        uint8_t tone;
        uint16_t divisor;
        uint32_t ticks;
    };
    // clang-format off
    const Case cases[] = {
        // tone divisor  ticks
        {0,     2711,    1},    // 440 Hz, 100 ms
        {1,     5965,    5},    // 200 Hz, 300 ms
        {2,     1491,    5},    // 800 Hz, 300 ms
        {3,     5965,    5},    // above 2: tone 1
        {255,   5965,    5},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.tone});
        TestPc pc;
        run_timed(pc, [&] { sound_tone(c.tone); });
        ASSERT_EQ(pc.machine().tones().size(), 1u);
        const emulated::ToneRecord& tone = pc.machine().tones()[0];
        EXPECT_EQ(tone.divisor, c.divisor);
        EXPECT_EQ(tone.frequency_hz, pc::PIT_CLOCK_HZ / c.divisor);
        EXPECT_EQ(tone.ticks, c.ticks);
        EXPECT_FALSE(pc.machine().speaker_sounding());
    }
}

TEST(Tones, FrequencyAndDurationLimits) {
    struct Case {
        uint16_t frequency_hz;
        uint16_t duration_ms;
        uint16_t divisor;
        uint32_t ticks;
    };
    // clang-format off
    const Case cases[] = {
        // Hz     ms      divisor  ticks
        {10,      100,    47727,   1},    // raised to 25 Hz
        {1,       100,    47727,   1},
        {25,      100,    47727,   1},
        {26,      100,    45891,   1},
        {440,     100,    2711,    1},
        {19999,   100,    59,      1},
        {20000,   100,    59,      1},
        {20001,   100,    59,      1},    // lowered to 20000 Hz
        {65535,   100,    59,      1},
        {440,     50,     2711,    0},    // under one tick: on and off at once
        {440,     54,     2711,    0},
        {440,     55,     2711,    1},
        {440,     110,    2711,    2},
        {440,     9999,   2711,    181},
        {440,     10000,  2711,    181},
        {440,     60000,  2711,    181},  // held to 10000 ms
        {440,     0,      2711,    0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency_hz << " Hz, " << c.duration_ms << " ms");
        TestPc pc;
        run_timed(pc, [&] { play_tone(c.frequency_hz, c.duration_ms); });
        ASSERT_EQ(pc.machine().tones().size(), 1u);
        EXPECT_EQ(pc.machine().tones()[0].divisor, c.divisor);
        EXPECT_EQ(pc.machine().tones()[0].ticks, c.ticks);
        EXPECT_FALSE(pc.machine().speaker_sounding());
    }
}

TEST(Tones, FrequencyZeroIsASilentPause) {
    struct Case {
        uint16_t duration_ms;
        uint32_t ticks;
    };
    const Case cases[] = {{300, 5}, {100, 1}, {50, 0}, {0, 0}, {30000, 181}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration_ms);
        TestPc pc;
        const uint32_t ticks = run_timed(pc, [&] { play_tone(0, c.duration_ms); });
        EXPECT_TRUE(pc.machine().tones().empty());
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_FALSE(pc.machine().speaker_sounding());
    }
}

TEST(Speaker, OnBelowTheLowestFrequencyDoesNothing) {
    TestPc pc;
    bool sounding = true;
    uint8_t control = 0xEE;
    run_returning(pc, [&] {
        speaker_on(24);
        sounding = pc.machine().speaker_sounding();
        control = pc::in_byte(pc::SYSTEM_CONTROL_PORT);
    });
    EXPECT_FALSE(sounding);
    EXPECT_EQ(control & 0x03, 0);
    EXPECT_TRUE(pc.machine().tones().empty());
}

TEST(Speaker, OnSetsTheGateBitsAndOffClearsOnlyThem) {
    TestPc pc;
    uint8_t on = 0;
    uint8_t off = 0xFF;
    run_timed(pc, [&] {
        pc::out_byte(pc::SYSTEM_CONTROL_PORT, 0x30);
        speaker_on(1000);
        wait_ticks(2);
        on = pc::in_byte(pc::SYSTEM_CONTROL_PORT);
        speaker_off();
        off = pc::in_byte(pc::SYSTEM_CONTROL_PORT);
    });
    EXPECT_EQ(on & 0x33, 0x33);
    EXPECT_EQ(off & 0x33, 0x30);
    ASSERT_EQ(pc.machine().tones().size(), 1u);
    EXPECT_EQ(pc.machine().tones()[0].divisor, 1193);
    EXPECT_EQ(pc.machine().tones()[0].ticks, 2u);
}

TEST(Speaker, NewFrequencyWhileOnChangesTheTone) {
    TestPc pc;
    run_timed(pc, [&] {
        speaker_on(440);
        wait_ticks(1);
        speaker_on(800);  // the gate stays open; channel 2 takes the new count
        wait_ticks(2);
        speaker_off();
    });
    ASSERT_EQ(pc.machine().tones().size(), 2u);
    EXPECT_EQ(pc.machine().tones()[0].divisor, 2711);
    EXPECT_EQ(pc.machine().tones()[1].divisor, 1491);
    EXPECT_EQ(pc.machine().tones()[1].ticks, 2u);
}

TEST(Speaker, EitherGateBitAlreadySetLeavesThePortAlone) {
    // Only when both bits are clear does speaker_on open the gate; with the
    // speaker data bit alone set it loads the divisor and nothing sounds.
    TestPc pc;
    uint8_t control = 0;
    run_timed(pc, [&] {
        pc::out_byte(pc::SYSTEM_CONTROL_PORT, 0x02);
        speaker_on(440);
        control = pc::in_byte(pc::SYSTEM_CONTROL_PORT);
        wait_ticks(1);
    });
    EXPECT_EQ(control & 0x03, 0x02);
    EXPECT_FALSE(pc.machine().speaker_sounding());
    EXPECT_TRUE(pc.machine().tones().empty());
}

// A clock that never moves: the timer interrupt has stopped.
class StoppedClock : public emulated::Clock {
public:
    uint32_t ticks() override {
        ++polls;
        return 7;
    }
    uint64_t polls = 0;
};

TEST(WaitTicks, EachPassEndsAfter65536ReadsWhenTheCounterStands) {
    TestPc pc;
    StoppedClock clock;
    run_returning(pc, [&] {
        pc.machine().set_clock(&clock);
        wait_ticks(0);
        EXPECT_EQ(clock.polls, 0u);
        wait_ticks(3);
        pc.machine().set_clock(nullptr);
    });
    // Each pass: the noted read and 65536 more.
    EXPECT_EQ(clock.polls, 3u * (1 + 65536));
}

TEST(WaitTicks, WaitsForChangesOfTheCounter) {
    for (uint16_t count : {1, 2, 18}) {
        SCOPED_TRACE(count);
        TestPc pc;
        EXPECT_EQ(run_timed(pc, [&] { wait_ticks(count); }), count);
    }
}

}  // namespace
