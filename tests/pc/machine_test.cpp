// The emulated PC's memory, BIOS video, ports, clock and records, and the
// reload of the program's data at power on.
#include "pc/emulated/machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pc/pc.h"

// A variable of the program, as the core defines its own.
PROGRAM_STATE int reload_probe = 1234;
// Eight bytes hold "fresh" and its closing zero with two to spare. The reload test changes the
// first letter, so a reload that restored the number above but not an array would leave "Fresh"
// behind.
PROGRAM_STATE char reload_probe_text[8] = "fresh";

namespace {

using namespace emulated;
using pc::far_address;

TEST(MachinePowerOn, TextPagesBlankAndBiosDataFromTheSettings) {
    // The pc:: calls take no machine argument. They act on the newest live Machine, so
    // constructing one is what gives the reads below their memory.
    Machine machine(Settings{.video_mode = pc::MONO_TEXT_MODE,
                             .rom_signature = {'x', 'C', 'O', 'M', 'P', 'A', 'Q', 0, 0, 0},
                             .lock_flags = FLAG_CAPS_LOCK,
                             .cursor_position = 0x1703,
                             .cursor_shape = 0x0C0D});
    for (uint16_t segment : {MONO_TEXT_SEGMENT, COLOR_TEXT_SEGMENT}) {
        // Offset 0F9Eh is the last cell of an 80 by 25 screen (24 * 160 + 158 = 3998) and 7FFEh
        // the last word of a 32 KiB page, so the blank 0720h, a space in attribute 07h, has to
        // reach well past the visible part.
        for (uint16_t offset : {0x0000, 0x0F9E, 0x7FFE}) {
            EXPECT_EQ(pc::read_word(far_address(segment, offset)), 0x0720)
                << segment << ":" << offset;
        }
    }
    EXPECT_EQ(machine.text_segment(), MONO_TEXT_SEGMENT);
    // The signature starts at F000:FFE0, one byte per element: element 1, 'C', is found at FFE1h
    // and element 6, 'Q', at FFE6h.
    EXPECT_EQ(pc::read_byte(far_address(0xF000, 0xFFE1)), 'C');
    EXPECT_EQ(pc::read_byte(far_address(0xF000, 0xFFE6)), 'Q');
    EXPECT_EQ(pc::read_byte(far_address(0x0040, 0x0017)), FLAG_CAPS_LOCK);
    EXPECT_EQ(pc::read_byte(far_address(0x0040, 0x0096)) & ENHANCED_KEYBOARD_PRESENT,
              ENHANCED_KEYBOARD_PRESENT);
    // A cursor position has the row in its high byte and the column in its low byte, so 1703h is
    // row 23, column 3.
    EXPECT_EQ(pc::bios_read_cursor().position, 0x1703);
    EXPECT_EQ(pc::bios_read_cursor().shape, 0x0C0D);

    // The first machine is still alive here, but the newer one takes over the pc:: calls, so the
    // next read sees the standard keyboard's BIOS data.
    Machine standard_keyboard(Settings{.enhanced_keyboard = false});
    EXPECT_EQ(pc::read_byte(far_address(0x0040, 0x0096)) & ENHANCED_KEYBOARD_PRESENT, 0);
    EXPECT_EQ(standard_keyboard.text_segment(), COLOR_TEXT_SEGMENT);
}

TEST(MachineMemory, RealModeAddressing) {
    Machine machine;
    // An address is segment * 16 + offset: 12340h + 5 and 10000h + 2345h both come to 12345h.
    pc::write_byte(far_address(0x1234, 0x0005), 0xAB);
    EXPECT_EQ(pc::read_byte(far_address(0x1000, 0x2345)), 0xAB);  // the same linear byte
    EXPECT_EQ(machine.memory()[0x12345], 0xAB);

    // FFFF0h + 10h is 100000h, one more than 20 address bits can hold, so the store lands on byte
    // 0.
    pc::write_byte(far_address(0xFFFF, 0x0010), 0x5A);  // past 1 MiB wraps to 0
    EXPECT_EQ(machine.memory()[0], 0x5A);

    // The word is stored low byte first. 22h goes to offset FFFFh, and the offset then wraps to
    // 0000h within segment 3000h, so 11h lands at 30000h and not at 40000h.
    pc::write_word(far_address(0x3000, 0xFFFF), 0x1122);  // the high byte wraps in the segment
    EXPECT_EQ(machine.memory()[0x3FFFF], 0x22);
    EXPECT_EQ(machine.memory()[0x30000], 0x11);
    EXPECT_EQ(pc::read_word(far_address(0x3000, 0xFFFF)), 0x1122);
}

TEST(MachineMemory, BlockMovesAndFills) {
    Machine machine;
    const uint8_t text[] = {1, 2, 3, 4, 5};
    pc::copy_near_to_far(far_address(0x3000, 0x0010), text, 5);
    // Source and destination overlap by three bytes. Copying upward one byte at a time makes each
    // stored byte the source of the next, which spreads the first 1 over offsets 10h to 14h. A
    // copy that guarded against overlap would give 1, 1, 2, 3, 4 instead.
    pc::copy_far(far_address(0x3000, 0x0011), far_address(0x3000, 0x0010), 4);  // rep movsb upward
    uint8_t back[8] = {};
    // The sixth byte, offset 15h, lies just past the last one stored, so its 0 shows that neither
    // copy ran too far.
    pc::copy_far_to_near(back, far_address(0x3000, 0x0010), 6);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), (std::vector<uint8_t>{1, 1, 1, 1, 1, 0}));

    pc::fill_far(far_address(0x3000, 0), 0x41, 3);
    // Each word goes in as 20h, then 1Eh, so offsets 3 to 6 become 20 1E 20 1E behind the three
    // 41h bytes.
    pc::fill_far_words(far_address(0x3000, 3), 0x1E20, 2);
    pc::copy_far_to_near(back, far_address(0x3000, 0), 7);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6),
              (std::vector<uint8_t>{0x41, 0x41, 0x41, 0x20, 0x1E, 0x20}));
}

TEST(MachineRecords, VideoWritesAreCountedPerByteAndPerBlockMove) {
    Machine machine;
    const uint8_t cells[] = {'A', 0x07, 'B', 0x07};
    pc::write_byte(far_address(0xB800, 0), 'x');                      // 1 byte, no block move
    pc::copy_near_to_far(far_address(0xB800, 0), cells, 4);           // 4 bytes, 1 block move
    pc::fill_far_words(far_address(0xB000, 0x10), 0x0720, 3);         // 6 bytes, 1 block move
    pc::fill_far(far_address(0x3000, 0), 0, 100);                     // not video memory
    pc::copy_far(far_address(0x3000, 0), far_address(0xB800, 0), 4);  // reads video only
    pc::fill_far(far_address(0xAFFF, 0x000E), 0xFF, 4);  // AFFFEh to B0001h: 2 in video

    // 1 + 4 + 6 + 2 bytes. The fill that straddles B0000h counts as a block move although half of
    // it lies below video memory, which makes the third.
    EXPECT_EQ(machine.video_writes(), 13u);
    EXPECT_EQ(machine.video_block_moves(), 3u);
    const auto& counts = machine.video_write_counts();
    // The counts are indexed from B0000h, so B800:0000 is entry 8000h. It was stored to twice,
    // first by 'x' and then by the 'A' of the block move.
    EXPECT_EQ(counts[0x8000], 2u);
    EXPECT_EQ(counts[0x8003], 1u);
    EXPECT_EQ(counts[0x8004], 0u);
    // Entry 10h comes from the word fill at B000:0010, and entry 0 below from the part of the
    // straddling fill that reached B0000h.
    EXPECT_EQ(counts[0x0010], 1u);
    EXPECT_EQ(counts[0x0000], 1u);
    EXPECT_EQ(machine.character_at(0, 1), 'B');

    machine.reset_video_records();
    EXPECT_EQ(machine.video_writes(), 0u);
    EXPECT_EQ(machine.video_block_moves(), 0u);
    EXPECT_EQ(machine.video_write_counts()[0x8000], 0u);
}

// What the screen layer does before each burst of writes on a CGA.
void wait_for_retrace() {
    // Bit 3 of port 3DAh is set during the vertical retrace. Waiting first for it to clear skips a
    // retrace already under way, so the second loop ends at the beginning of a new one and not
    // somewhere in its middle. Neither loop has a limit: they end because the emulated bit changes
    // as the port is read.
    while (pc::in_byte(0x3DA) & 0x08) {
    }
    while (!(pc::in_byte(0x3DA) & 0x08)) {
    }
}

TEST(MachineRecords, EachRetraceWaitSeesOneRetraceBegin) {
    Machine machine;
    for (int wait = 0; wait < 5; ++wait) {
        wait_for_retrace();
        pc::in_byte(0x3DA);  // a stray read inside the retrace starts nothing new
        EXPECT_EQ(machine.retrace_waits(), static_cast<uint32_t>(wait + 1));
    }
    int changes = 0;
    bool last = false;
    // Beginnings and ends both count as changes, so ten changes among 60 reads stand for about
    // five retraces. A first read that falls inside a retrace counts too, since last starts out
    // false.
    for (int read = 0; read < 60; ++read) {
        const bool in_retrace = (pc::in_byte(0x3DA) & 0x08) != 0;
        changes += in_retrace != last;
        last = in_retrace;
    }
    EXPECT_GE(changes, 10);  // it comes and goes
}

TEST(MachineRecords, InterruptFlag) {
    Machine machine;
    EXPECT_TRUE(machine.interrupts_enabled());
    pc::disable_interrupts();
    EXPECT_FALSE(machine.interrupts_enabled());
    pc::enable_interrupts();
    EXPECT_TRUE(machine.interrupts_enabled());
}

// ---- the tick counter and the speaker -------------------------------------------------

uint8_t tick_low_byte() {
    // 0000:046C and 0040:006C are the same linear byte, the low end of the BIOS tick count. Each
    // read is also a poll, which is what moves a PolledClock on.
    return pc::read_byte(far_address(0, 0x46C));
}

// The program's tone wait: one pass per tick, each ending at the next change.
void wait_ticks(int count) {
    for (int pass = 0; pass < count; ++pass) {
        const uint8_t noted = tick_low_byte();
        // Comparing for a change rather than for a larger value keeps the wait right when the byte
        // goes from 255 to 0. The limit of 65536 reads ends the pass even if the clock stands
        // still.
        for (int reads = 0; reads < 65536 && tick_low_byte() == noted; ++reads) {
        }
    }
}

void speaker_on(uint16_t divisor) {
    const uint8_t control = pc::in_byte(0x61);
    // Bits 0 and 1 of port 61h are the gate of timer channel 2 and the speaker data. With either
    // one set, the control word is skipped and the timer just takes a new divisor.
    if ((control & 3) == 0) {
        pc::out_byte(0x61, control | 3);
        // B6h sets channel 2 to a square wave and has it expect the divisor as low byte, then high
        // byte. The two writes to port 42h must keep that order.
        pc::out_byte(0x43, 0xB6);
    }
    pc::out_byte(0x42, static_cast<uint8_t>(divisor));
    pc::out_byte(0x42, static_cast<uint8_t>(divisor >> 8));
}

void speaker_off() {
    // The other bits of port 61h are written back as read, since they do not belong to the
    // speaker.
    pc::out_byte(0x61, pc::in_byte(0x61) & ~3);
}

// Notes what the machine reports to its host. The key wait does nothing, so the tests that use
// this host must not depend on a key arriving.
class CountingHost : public Host {
public:
    void wait_for_key(Machine&) override {}
    void tone_started(Machine&, uint32_t frequency_hz) override { started.push_back(frequency_hz); }
    void tick_wait(Machine&) override { ++tick_waits; }
    std::vector<uint32_t> started;
    int tick_waits = 0;
};

TEST(MachineClock, PolledClockTicksOnceEveryFewPolls) {
    Machine machine;
    PolledClock clock(4);
    CountingHost host;
    machine.set_clock(&clock);
    machine.set_host(&host);
    std::vector<int> seen;
    for (int poll = 0; poll < 9; ++poll)
        seen.push_back(tick_low_byte());
    // The count rises at the fourth and the eighth poll, and the poll that brings a tick already
    // reads the new value.
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2, 2}));
    // Polls 2, 3, 5, 6, 7 and 9. The first poll has no earlier value to compare with, so it is not
    // counted as a wait.
    EXPECT_EQ(host.tick_waits, 6);  // every poll that saw no change

    // The count goes from 2 to 10002h, so its high word reads 1. That read is poll 10 and the next
    // one poll 11. Had the word cost two polls, the last read would be poll 12 and would give 3.
    clock.advance(0x10000);
    EXPECT_EQ(pc::read_word(far_address(0x0040, 0x006E)), 1);  // one poll for the word
    EXPECT_EQ(pc::read_byte(far_address(0x0040, 0x006C)), 2);
}

// The count lies between the ticks surely gone by since the clock was made
// and those at most gone by: a busy machine may keep this thread waiting
// anywhere in between, so a count fixed in advance would not hold.
TEST(MachineClock, RealTimeClockCountsBiosTicksFromItsStart) {
    using std::chrono::steady_clock;
    const auto ticks_between = [](steady_clock::time_point from, steady_clock::time_point to) {
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
        // The division rounds down to whole ticks. Nanoseconds times the timer's clock rate would
        // overflow 64 bits after roughly two hours, hence the 128-bit product.
        return static_cast<uint32_t>(static_cast<__int128>(ns) * pc::PIT_CLOCK_HZ /
                                     (int64_t{pc::TIMER_COUNTS_PER_TICK} * 1000000000));
    };
    // The order of the time readings is what makes the bounds hold. The clock's start lies between
    // before and made, and its answer between asked and answered, so made to asked is the shortest
    // possible span and before to answered the longest.
    const steady_clock::time_point before = steady_clock::now();
    RealTimeClock clock;
    const steady_clock::time_point made = steady_clock::now();
    for (int sleep_ms : {0, 170}) {  // then a little over 3 ticks
        std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
        const steady_clock::time_point asked = steady_clock::now();
        const uint32_t ticks = clock.ticks();
        const steady_clock::time_point answered = steady_clock::now();
        EXPECT_GE(ticks, ticks_between(made, asked)) << sleep_ms;
        EXPECT_LE(ticks, ticks_between(before, answered)) << sleep_ms;
    }
}

TEST(MachineSpeaker, TonesAreRecordedWithTheirLengthInTicks) {
    Machine machine;
    PolledClock clock;
    CountingHost host;
    machine.set_clock(&clock);
    machine.set_host(&host);

    speaker_on(2711);
    EXPECT_TRUE(machine.speaker_sounding());
    wait_ticks(1);
    speaker_off();
    EXPECT_FALSE(machine.speaker_sounding());

    // 5965 would be 200 Hz, but 1491 replaces it before any wait, so it appears neither in the
    // machine's tones nor among those the host was told of.
    speaker_on(5965);
    speaker_on(1491);  // gate already open: only the divisor changes
    wait_ticks(5);
    speaker_off();

    speaker_on(47727);
    speaker_off();  // a tone of no ticks is still heard

    ASSERT_EQ(machine.tones().size(), 3u);
    // The timer's 1193182 Hz divided by 2711 is 440.1, recorded as 440. In the same way 1491 gives
    // 800 and 47727 gives 25.
    EXPECT_EQ(machine.tones()[0].frequency_hz, 440u);
    EXPECT_EQ(machine.tones()[0].divisor, 2711);
    EXPECT_EQ(machine.tones()[0].ticks, 1u);
    EXPECT_EQ(machine.tones()[1].frequency_hz, 800u);
    EXPECT_EQ(machine.tones()[1].ticks, 5u);
    EXPECT_EQ(machine.tones()[2].frequency_hz, 25u);
    EXPECT_EQ(machine.tones()[2].ticks, 0u);
    EXPECT_EQ(host.started, (std::vector<uint32_t>{440, 800, 25}));
}

TEST(MachineSpeaker, GateOrDivisorAloneMakesNoSound) {
    Machine machine;
    pc::out_byte(0x61, 0x03);  // gate open, channel 2 never loaded
    EXPECT_FALSE(machine.speaker_sounding());
    pc::out_byte(0x61, 0x00);
    // Now the other half alone: 97h and 0Ah load 0A97h = 2711, a divisor that sounds at 440 Hz
    // elsewhere, while the gate stays shut.
    pc::out_byte(0x43, 0xB6);
    pc::out_byte(0x42, 0x97);
    pc::out_byte(0x42, 0x0A);
    EXPECT_FALSE(machine.speaker_sounding());
    pc::out_byte(0x61, 0x01);  // gate without speaker data
    EXPECT_FALSE(machine.speaker_sounding());
    EXPECT_TRUE(machine.tones().empty());
}

// ---- BIOS video -------------------------------------------------------------------------

TEST(MachineBiosVideo, CursorModeAndEgaInformation) {
    // With no EGA answer set, the information call hands back the registers it was given, so the
    // two FFh bytes passed in below come out unchanged.
    Machine machine(Settings{.video_mode = 3, .ega_answer = std::nullopt});
    pc::bios_set_cursor_shape(0x1000);
    pc::bios_set_cursor_position(0x0C28);
    EXPECT_EQ(pc::bios_read_cursor().shape, 0x1000);
    EXPECT_EQ(pc::bios_read_cursor().position, 0x0C28);
    EXPECT_EQ(machine.cursor_position(), 0x0C28);
    // The position and the shape are also kept in the BIOS data area, at 0040:0050 and 0040:0060,
    // and must agree with what the BIOS calls return.
    EXPECT_EQ(pc::read_word(far_address(0x0040, 0x0050)), 0x0C28);
    EXPECT_EQ(pc::read_word(far_address(0x0040, 0x0060)), 0x1000);
    EXPECT_EQ(pc::bios_video_mode(), 3);
    const pc::EgaInformation none = pc::bios_ega_information({0xFF, 0xFF});
    EXPECT_EQ(none.display, 0xFF);
    EXPECT_EQ(none.switches, 0xFF);

    Machine ega(Settings{.ega_answer = pc::EgaInformation{1, 0x0B}});
    const pc::EgaInformation answer = pc::bios_ega_information({0xFF, 0xFF});
    EXPECT_EQ(answer.display, 1);
    EXPECT_EQ(answer.switches, 0x0B);
}

TEST(MachineBiosVideo, ScrollUpBlanksOrMovesTheRectangleInTheModesTextPage) {
    for (uint8_t mode : {uint8_t{3}, uint8_t{7}}) {
        SCOPED_TRACE(int{mode});
        Machine machine(Settings{.video_mode = mode});
        const uint16_t segment = machine.text_segment();
        for (uint16_t row = 0; row < 4; ++row) {
            // Adding the row to 0730h changes the character and leaves attribute 07h alone: row 2
            // is filled with 0732h, the digit '2'.
            pc::fill_far_words(far_address(segment, row * 160), 0x0730 + row,
                               80);  // "0000", "1111"...
        }
        // The corners are row and column in one word, 0001h to 0203h. Row 0 takes the '1's, row 1
        // the '2's, and row 2 is blanked in 1Fh. Column 0 and row 3 lie outside and keep their
        // digits.
        pc::bios_scroll_up(1, 0x1F, 0x0001, 0x0203);  // rows 0-2, columns 1-3 up one line
        EXPECT_EQ(machine.character_at(0, 0), '0');
        EXPECT_EQ(machine.character_at(0, 1), '1');
        EXPECT_EQ(machine.character_at(1, 3), '2');
        EXPECT_EQ(machine.character_at(2, 2), ' ');
        EXPECT_EQ(machine.attribute_at(2, 2), 0x1F);
        EXPECT_EQ(machine.character_at(3, 2), '3');

        // A line count of 0 blanks the whole rectangle instead of moving it. 184Fh is row 24,
        // column 79.
        pc::bios_scroll_up(0, 0x70, 0x0000, 0x184F);  // the whole screen
        for (int row : {0, 12, 24}) {
            for (int column : {0, 40, 79}) {
                EXPECT_EQ(machine.character_at(row, column), ' ');
                EXPECT_EQ(machine.attribute_at(row, column), 0x70);
            }
        }
        EXPECT_EQ(pc::read_byte(far_address(segment, 25 * 160)), 0x20);
        EXPECT_EQ(pc::read_byte(far_address(segment, 25 * 160 + 1)), 0x07);  // below the screen
        EXPECT_EQ(machine.video_writes(), 4u * 160);  // the BIOS's own stores are not counted
    }
}

// ---- the program's data -----------------------------------------------------------------

TEST(MachineProgramState, EveryPowerOnLoadsTheProgramAfresh) {
    {
        // The inner scope ends this machine before the second is made, which separates the two
        // moments: switching off leaves the changed values, and constructing the next machine
        // restores them.
        Machine first;
        EXPECT_EQ(reload_probe, 1234);
        reload_probe = 99;
        reload_probe_text[0] = 'F';
    }
    EXPECT_EQ(reload_probe, 99);  // a machine off leaves memory as it was
    Machine second;
    EXPECT_EQ(reload_probe, 1234);
    EXPECT_STREQ(reload_probe_text, "fresh");
    EXPECT_EQ(&Machine::current(), &second);
}

TEST(MachineProgramState, CurrentIsTheNewestLiveMachine) {
    Machine outer;
    {
        Machine inner;
        EXPECT_EQ(&Machine::current(), &inner);
    }
    EXPECT_EQ(&Machine::current(), &outer);
}

// ---- code page 437 ------------------------------------------------------------------------

TEST(CodePage437, GlyphsForEveryByte) {
    struct Case {
        uint8_t byte;
        const char* utf8;
    };
    const Case cases[] = {
        {0x00, " "},      {0x01, "\u263A"}, {0x10, "\u25BA"}, {0x11, "\u25C4"}, {0x1E, "\u25B2"},
        {0x1F, "\u25BC"}, {0x41, "A"},      {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB0, "\u2591"},
        {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xFB, "\u221A"},
        {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437_utf8(c.byte), c.utf8) << "byte " << int{c.byte};
    }
    // Apart from 00h, drawn blank like 20h, every byte has a glyph of its own.
    const std::set<char32_t> glyphs(CP437_TO_UNICODE.begin() + 1, CP437_TO_UNICODE.end());
    // The set drops duplicates, so two bytes that shared a glyph would bring the size below 255.
    EXPECT_EQ(glyphs.size(), 255u);
}

}  // namespace
