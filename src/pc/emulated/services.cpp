// Far memory, I/O ports and the BIOS video and keyboard services of the
// emulated PC: the pc.h functions that are not DOS.
#include <stdexcept>

#include "pc/emulated/keyboard.h"
#include "pc/emulated/machine_impl.h"
#include "pc/pc.h"

namespace emulated {

namespace {

constexpr bool is_video(uint32_t at) {
    return at >= VIDEO_MEMORY && at < VIDEO_MEMORY + VIDEO_MEMORY_SIZE;
}

constexpr uint32_t tone_frequency_hz(uint16_t divisor) {
    return PIT_CLOCK_HZ / (divisor == 0 ? 0x10000 : divisor);
}

uint32_t tick_counter(const Machine::Impl& pc) {
    const uint8_t* counter = pc.memory.data() + BDA_TICK_COUNTER;
    return uint32_t{counter[0]} | uint32_t{counter[1]} << 8 | uint32_t{counter[2]} << 16 |
           uint32_t{counter[3]} << 24;
}

}  // namespace

void Machine::Impl::before_read(uint32_t from, uint32_t count) {
    if (from < BDA_TICK_COUNTER + 4 && from + count > BDA_TICK_COUNTER) tick_counter_poll();
}

// The timer interrupt keeps 0000:046C current; here the counter catches up
// with the clock whenever the program looks at it.
void Machine::Impl::tick_counter_poll() {
    const uint32_t now = clock->ticks();
    const bool unchanged = last_tick_poll.has_value() && *last_tick_poll == now;
    last_tick_poll = now;
    for (int byte = 0; byte < 4; ++byte) {
        memory[BDA_TICK_COUNTER + byte] = static_cast<uint8_t>(now >> (8 * byte));
    }
    if (speaker == Speaker::pending) tone_commit();
    if (unchanged && host != nullptr) host->tick_wait(self);
}

void Machine::Impl::note_write(uint32_t at) {
    if (!is_video(at)) return;
    ++video_write_counts[at - VIDEO_MEMORY];
    ++video_writes;
}

// ---- the speaker ---------------------------------------------------------------------
// It sounds while both 61h bits are set and timer channel 2 holds a count.
// A tone becomes known (recorded, host told) at the program's next step that
// is not programming the timer, so that setting the gate before the divisor
// does not count as a blip of the previous frequency.

void Machine::Impl::tone_commit() {
    speaker = Speaker::sounding;
    tone_divisor = divisor;
    tone_start_ticks = tick_counter(*this);
    if (host != nullptr) host->tone_started(self, tone_frequency_hz(tone_divisor));
}

void Machine::Impl::tone_stop() {
    tones.push_back(ToneRecord{.frequency_hz = tone_frequency_hz(tone_divisor),
                               .divisor = tone_divisor,
                               .ticks = tick_counter(*this) - tone_start_ticks});
    speaker = Speaker::silent;
}

namespace {

void write_system_control(Machine::Impl& pc, uint8_t value) {
    pc.system_control = value;
    const bool gate_open = (value & SPEAKER_BITS) == SPEAKER_BITS;
    switch (pc.speaker) {
        case Machine::Impl::Speaker::silent:
            if (gate_open && pc.count_loaded) pc.speaker = Machine::Impl::Speaker::pending;
            break;
        case Machine::Impl::Speaker::pending:
            if (!gate_open) {  // too short to wait on, still heard
                pc.tone_commit();
                pc.tone_stop();
            }
            break;
        case Machine::Impl::Speaker::sounding:
            if (!gate_open) pc.tone_stop();
            break;
    }
}

void write_timer_mode(Machine::Impl& pc, uint8_t value) {
    if ((value >> 6) != 2) return;  // only channel 2 drives the speaker
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) return;  // counter latch: the count stays
    pc.timer_access = access;
    pc.timer_high_next = access == 2;
    // A mode word stops the channel until a new count arrives.
    pc.count_loaded = false;
    if (pc.speaker == Machine::Impl::Speaker::pending) pc.speaker = Machine::Impl::Speaker::silent;
    if (pc.speaker == Machine::Impl::Speaker::sounding) pc.tone_stop();
}

void write_timer_2(Machine::Impl& pc, uint8_t value) {
    switch (pc.timer_access) {
        case 1:
            pc.divisor = value;
            break;
        case 2:
            pc.divisor = static_cast<uint16_t>(value << 8);
            break;
        default:
            if (!pc.timer_high_next) {
                pc.timer_low = value;
                pc.timer_high_next = true;
                return;
            }
            pc.divisor = static_cast<uint16_t>(pc.timer_low | value << 8);
            pc.timer_high_next = false;
            break;
    }
    pc.count_loaded = true;
    const bool gate_open = (pc.system_control & SPEAKER_BITS) == SPEAKER_BITS;
    if (!gate_open) return;
    if (pc.speaker == Machine::Impl::Speaker::silent) pc.speaker = Machine::Impl::Speaker::pending;
    if (pc.speaker == Machine::Impl::Speaker::sounding && pc.divisor != pc.tone_divisor) {
        pc.tone_stop();
        pc.speaker = Machine::Impl::Speaker::pending;
    }
}

// Vertical retrace comes and goes every few reads of the status register.
uint8_t read_cga_status(Machine::Impl& pc) {
    const uint32_t phase = pc.status_reads++ % (2 * RETRACE_HALF_CYCLE_READS);
    const bool in_retrace = phase >= RETRACE_HALF_CYCLE_READS;
    if (in_retrace && !pc.last_status_in_retrace) ++pc.retrace_waits;
    pc.last_status_in_retrace = in_retrace;
    return in_retrace ? pc::CGA_VERTICAL_RETRACE | STATUS_DISPLAY_INACTIVE : 0;
}

}  // namespace

// ---- the keyboard --------------------------------------------------------------------

Keystroke Machine::Impl::take_keystroke() {
    while (type_ahead.empty()) {
        if (speaker == Speaker::pending) tone_commit();
        if (host == nullptr) {
            throw std::logic_error("the program waits for a key and no keyboard is attached");
        }
        host->wait_for_key(self);
    }
    const Keystroke keystroke = type_ahead.front();
    type_ahead.pop_front();
    memory[BDA_SHIFT_FLAGS] = keystroke.shift_flags;
    return keystroke;
}

bool Machine::press(PhysicalKey key, uint8_t shift_flags) {
    const uint16_t word = enhanced_keystroke(key, shift_flags);
    if (word == 0) return false;
    return queue(Keystroke{.code = word, .shift_flags = shift_flags});
}

}  // namespace emulated

namespace pc {

using emulated::linear;
using emulated::machine_impl;

// ---- far memory ------------------------------------------------------------------------

uint8_t read_byte(FarAddress at) {
    auto& pc = machine_impl();
    const uint32_t from = linear(at);
    pc.before_read(from, 1);
    return pc.memory[from];
}

uint16_t read_word(FarAddress at) {
    auto& pc = machine_impl();
    const uint32_t low = linear(at);
    const uint32_t high = linear(at.segment, static_cast<uint16_t>(at.offset + 1));
    pc.before_read(low, 2);
    return static_cast<uint16_t>(pc.memory[low] | pc.memory[high] << 8);
}

void write_byte(FarAddress at, uint8_t value) {
    auto& pc = machine_impl();
    const uint32_t to = linear(at);
    pc.memory[to] = value;
    pc.note_write(to);
}

void write_word(FarAddress at, uint16_t value) {
    write_byte(at, static_cast<uint8_t>(value));
    write_byte(far_address(at.segment, static_cast<uint16_t>(at.offset + 1)),
               static_cast<uint8_t>(value >> 8));
}

namespace {

// One string instruction's worth of stores: offsets wrap inside the segment
// as the 8086's do, and a move that touched video memory counts once.
template <typename Byte>
void store_run(FarAddress to, uint16_t count, Byte&& byte) {
    auto& pc = machine_impl();
    bool wrote_video = false;
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t at = linear(to.segment, static_cast<uint16_t>(to.offset + i));
        pc.memory[at] = byte(i);
        if (emulated::is_video(at)) {
            pc.note_write(at);
            wrote_video = true;
        }
    }
    if (wrote_video) ++pc.video_block_moves;
}

}  // namespace

void copy_far(FarAddress to, FarAddress from, uint16_t count) {
    auto& pc = machine_impl();
    pc.before_read(linear(from), count);
    store_run(to, count, [&](uint16_t i) {
        return pc.memory[linear(from.segment, static_cast<uint16_t>(from.offset + i))];
    });
}

void fill_far(FarAddress to, uint8_t value, uint16_t count) {
    store_run(to, count, [&](uint16_t) { return value; });
}

void fill_far_words(FarAddress to, uint16_t value, uint16_t count) {
    // A run of words may be 128 KiB long in principle; the program's are short.
    store_run(to, static_cast<uint16_t>(count * 2),
              [&](uint16_t i) { return static_cast<uint8_t>(i % 2 == 0 ? value : value >> 8); });
}

void copy_near_to_far(FarAddress to, const void* from, uint16_t count) {
    const auto* source = static_cast<const uint8_t*>(from);
    store_run(to, count, [&](uint16_t i) { return source[i]; });
}

void copy_far_to_near(void* to, FarAddress from, uint16_t count) {
    auto& pc = machine_impl();
    pc.before_read(linear(from), count);
    auto* target = static_cast<uint8_t*>(to);
    for (uint16_t i = 0; i < count; ++i) {
        target[i] = pc.memory[linear(from.segment, static_cast<uint16_t>(from.offset + i))];
    }
}

// ---- I/O ports and the interrupt flag --------------------------------------------------

uint8_t in_byte(uint16_t port) {
    auto& pc = machine_impl();
    switch (port) {
        case SYSTEM_CONTROL_PORT:
            return pc.system_control;
        case CGA_STATUS_PORT:
            return emulated::read_cga_status(pc);
        case TIMER_CHANNEL_2_PORT:
            return 0;
        default:
            return 0xFF;  // nothing answers
    }
}

void out_byte(uint16_t port, uint8_t value) {
    auto& pc = machine_impl();
    switch (port) {
        case SYSTEM_CONTROL_PORT:
            emulated::write_system_control(pc, value);
            break;
        case TIMER_MODE_PORT:
            emulated::write_timer_mode(pc, value);
            break;
        case TIMER_CHANNEL_2_PORT:
            emulated::write_timer_2(pc, value);
            break;
        default:
            break;
    }
}

void disable_interrupts() {
    machine_impl().interrupts_enabled = false;
}
void enable_interrupts() {
    machine_impl().interrupts_enabled = true;
}

// ---- BIOS video, INT 10h ---------------------------------------------------------------

namespace {

void write_bda_word(uint32_t at, uint16_t value) {
    auto& pc = machine_impl();
    pc.memory[at] = static_cast<uint8_t>(value);
    pc.memory[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// 01h set cursor shape
void bios_set_cursor_shape(uint16_t shape) {
    write_bda_word(emulated::BDA_CURSOR_SHAPE, shape);
}

// 02h set cursor position
void bios_set_cursor_position(uint16_t position) {
    write_bda_word(emulated::BDA_CURSOR_POSITION, position);
}

// 03h read cursor position and shape
CursorReading bios_read_cursor() {
    const auto& machine = emulated::Machine::current();
    return CursorReading{.shape = machine.cursor_shape(), .position = machine.cursor_position()};
}

// 06h scroll window up.  The BIOS writes video memory itself: its stores are
// not the program's and are not counted as video writes.
void bios_scroll_up(uint8_t lines, uint8_t attribute, uint16_t upper_left, uint16_t lower_right) {
    auto& machine = emulated::Machine::current();
    uint8_t* memory = machine.memory();
    const int top = upper_left >> 8;
    const int left = upper_left & 0xFF;
    const int bottom = std::min(lower_right >> 8, pc::TEXT_ROWS - 1);
    const int right = std::min(lower_right & 0xFF, pc::TEXT_COLUMNS - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    const int shift = lines == 0 || lines >= height ? height : lines;
    const uint16_t segment = machine.text_segment();
    auto cell = [&](int row, int column) {
        return memory + linear(segment, pc::text_cell_offset(row, column));
    };
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            uint8_t* target = cell(row, column);
            if (row + shift <= bottom) {
                const uint8_t* source = cell(row + shift, column);
                target[0] = source[0];
                target[1] = source[1];
            } else {
                target[0] = ' ';
                target[1] = attribute;
            }
        }
    }
}

// 0Fh get current video mode
uint8_t bios_video_mode() {
    return machine_impl().settings.video_mode;
}

// 12h, BL = 10h: get EGA information
EgaInformation bios_ega_information(EgaInformation preset) {
    const auto& answer = machine_impl().settings.ega_answer;
    return answer.has_value() ? *answer : preset;
}

// ---- BIOS keyboard, INT 16h ------------------------------------------------------------

// 00h read keystroke: the standard service of an enhanced BIOS
uint16_t bios_read_key() {
    auto& pc = machine_impl();
    for (;;) {
        const uint16_t word = pc.take_keystroke().code;
        if (!emulated::enhanced_only(word)) return emulated::standard_form(word);
    }
}

// 10h read extended keystroke
uint16_t bios_read_enhanced_key() {
    return machine_impl().take_keystroke().code;
}

// 02h read shift flags
uint8_t bios_shift_flags() {
    return machine_impl().memory[emulated::BDA_SHIFT_FLAGS];
}

}  // namespace pc
