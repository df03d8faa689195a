// The emulated PC: an IBM PC-compatible in our own process, written from what
// LXCONFIG expects of each BIOS and DOS service.  It implements pc/pc.h for
// the Linux program and for every test.
//
// One Machine is powered on at a time; the pc.h functions act on it.  Its
// state lives where a PC keeps it: the BIOS data area, the program segment
// prefix and the text pages are bytes of the 1 MiB image at their real
// addresses.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace emulated {

// ---- addresses --------------------------------------------------------------------
constexpr uint32_t MEMORY_SIZE = 0x100000;
constexpr uint32_t BDA_SHIFT_FLAGS = pc::linear_address(pc::SHIFT_FLAGS);
constexpr uint32_t BDA_CURSOR_POSITION = 0x450;  // 0040:0050, page 0
constexpr uint32_t BDA_CURSOR_SHAPE = 0x460;     // 0040:0060
constexpr uint32_t BDA_TICK_COUNTER = pc::linear_address(pc::TICK_COUNTER);
constexpr uint32_t BDA_KEYBOARD_STATUS_3 = pc::linear_address(pc::KEYBOARD_STATUS_3);
using pc::ENHANCED_KEYBOARD_PRESENT;
constexpr uint32_t ROM_SIGNATURE = pc::linear_address(pc::ROM_SIGNATURE);
constexpr uint16_t PSP_SEGMENT = 0x1000;
using pc::COLOR_TEXT_SEGMENT;
using pc::MONO_TEXT_SEGMENT;
constexpr uint16_t ARENA_SEGMENT = 0x2000;  // first paragraph DOS hands out
// The bytes counted as video memory: 64 KiB from B000:0000, both text segments.
constexpr uint32_t VIDEO_MEMORY = pc::linear_address(pc::far_address(pc::MONO_TEXT_SEGMENT, 0));
constexpr uint32_t VIDEO_MEMORY_SIZE = 0x10000;

// Terminating the process (DOS 4Ch) unwinds the program with this.
struct Terminated {
    int return_code;
};

// The BIOS type-ahead buffer holds 16 words and keeps one free to tell full
// from empty: 15 keystrokes.  A key pressed while it is full is lost.
constexpr size_t TYPE_AHEAD_CAPACITY = 15;

// A keystroke in the BIOS type-ahead buffer: the word as the enhanced service
// (10h) delivers it, and the shift flags (0040:0017) held when it was pressed.
struct Keystroke {
    uint16_t code = 0;
    uint8_t shift_flags = 0;
};

// The BIOS shift-flag bits, for the hosts and tests that press keys.
using pc::FLAG_ALT;
using pc::FLAG_CAPS_LOCK;
using pc::FLAG_CTRL;
using pc::FLAG_INSERT;
using pc::FLAG_LEFT_SHIFT;
using pc::FLAG_NUM_LOCK;
using pc::FLAG_RIGHT_SHIFT;
using pc::FLAG_SCROLL_LOCK;

// A physical key of the 101/102-key keyboard, named by its set-1 make code;
// keys sent with an E0h prefix (the grey cursor block, keypad Enter and /,
// right Ctrl and Alt) carry GREY_KEY on top.
using PhysicalKey = uint8_t;
constexpr PhysicalKey GREY_KEY = 0x80;

class Machine;
class Folder;

// What stands around the PC: the keyboard that a person or a test types on,
// the monitor and the speaker.  Every hook runs on the program's thread.
class Host {
public:
    virtual ~Host() = default;
    // The program waits for a key and the type-ahead buffer is empty: show the
    // screen, then queue at least one keystroke, or end the run by throwing
    // (Terminated, or an exception of the host's own).
    virtual void wait_for_key(Machine& machine) = 0;
    // The speaker has just been turned on.
    virtual void tone_started(Machine& machine, uint32_t frequency_hz);
    // The program polls the tick counter and it has not moved since the last
    // poll: a real-time host sleeps until the next tick instead of spinning.
    virtual void tick_wait(Machine& machine);
    // The program has terminated (not called when a host exception ends the run).
    virtual void program_ended(Machine& machine, int return_code);
    // The program has emptied the type-ahead buffer (DOS 0Ch): keys the host
    // holds that were typed by now belong to the type-ahead and are thrown
    // away too.  Keys typed later are not.
    virtual void type_ahead_flushed(Machine& machine);
};

// Where the tick counter gets its time from.
class Clock {
public:
    virtual ~Clock() = default;
    // The BIOS tick count now (about 18.2 a second), read on every poll of 0000:046C.
    virtual uint32_t ticks() = 0;
};

// Real time since the clock was made.
class RealTimeClock : public Clock {
public:
    RealTimeClock();
    uint32_t ticks() override;
    // Nanoseconds since the clock was made.
    int64_t elapsed_ns() const;
    // Nanoseconds from now until tick `tick` begins (0 if it has), for a host
    // that sleeps through a tick wait.
    int64_t ns_until(uint32_t tick) const;

private:
    int64_t start_ns_;
};

// Time given by the test: one tick every `polls_per_tick` polls of the
// counter, so that each pass of a tick wait sees exactly one tick go by.
class PolledClock : public Clock {
public:
    explicit PolledClock(uint32_t polls_per_tick = 4) : polls_per_tick_(polls_per_tick) {}
    uint32_t ticks() override;
    void advance(uint32_t ticks) { base_ += ticks; }

private:
    uint32_t polls_per_tick_;
    uint32_t polls_ = 0;
    uint32_t base_ = 0;
};

// The DOS file services a test can make fail.
enum class FileService { create, open, read, write, close, commit, replace, remove, rename };
constexpr size_t FILE_SERVICE_COUNT = 9;

// What a faulty write stores while it reports the whole count as written (a
// drive that accepts bytes it cannot keep).
enum class Stored : uint8_t {
    as_reported,  // the fault is told: an error, or a short count
    fewer,        // only the first `short_count` bytes reach the file
    different,    // every byte reaches the file, the one at `short_count` inverted
};

struct FileFault {
    FileService service;
    uint16_t error = pc::DOS_ACCESS_DENIED;  // 0: the call succeeds but moves
                                             // at most `short_count` bytes
    uint16_t short_count = 0;
    int skip = 0;                         // calls of this service that still succeed first
    Stored stored = Stored::as_reported;  // write with error 0: what reaches the file
    // replace: the failure comes after the old file is gone, as when DOS
    // deleted it and then could not rename.
    bool after_delete = false;
};

struct Settings {
    uint8_t video_mode = 3;  // or pc::MONO_TEXT_MODE
    // What INT 10h 12h/10h answers; none: no EGA BIOS, the registers come back unchanged.
    std::optional<pc::EgaInformation> ega_answer = pc::EgaInformation{0, 9};
    std::array<uint8_t, pc::ROM_SIGNATURE_LENGTH> rom_signature = {};
    bool enhanced_keyboard = true;
    uint8_t lock_flags = 0;                 // FLAG_NUM_LOCK and so on, held from power on
    uint32_t free_paragraphs = 0x7000;      // the DOS memory arena
    std::string command_tail = {};          // without the closing carriage return
    std::filesystem::path directory = ".";  // the current directory of DOS
    // The same folder held open by the host, resolved once for all the runs
    // it makes; when set, `directory` is not looked up at all.
    std::shared_ptr<const Folder> folder = {};
    // The host holds the lock of LEXIMOR.CFG's writers for this run (--set,
    // from its read of the file to the end of the run).
    bool writers_locked = false;
    // The temporary file of a save gets a name no other program can take
    // ahead of time (dos_create_temporary); false: none is offered, as on
    // DOS, and the program takes a name of its own series.
    bool unguessable_temporary_names = true;
    uint16_t cursor_position = 0x1800;  // where DOS left the cursor: row 24, column 0
    uint16_t cursor_shape = 0x0607;
    std::vector<FileFault> faults = {};
    // What 30h answers.  Below pc::DOS_CREATE_NEW_VERSION there is no 5Bh,
    // below pc::DOS_COMMIT_VERSION no 68h: they fail with DOS_INVALID_FUNCTION.
    uint16_t dos_version = pc::dos_version_number(5, 0);
    // What 36h reports as free clusters; none: the free blocks of the file
    // system that holds the directory.
    std::optional<uint16_t> free_clusters = {};
};

struct ToneRecord {
    uint32_t frequency_hz = 0;  // pc::PIT_CLOCK_HZ / divisor
    uint16_t divisor = 0;
    uint32_t ticks = 0;  // tick counter change between speaker on and off
};

class Machine {
public:
    explicit Machine(Settings settings = {});  // powers on; the program's data is loaded afresh
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine& current();  // the machine pc.h acts on

    // Runs `program` until it terminates (its return code) or returns
    // (nullopt).  Host exceptions other than Terminated pass through.
    std::optional<int> run(const std::function<void()>& program);

    void set_host(Host* host);
    void set_clock(Clock* clock);
    const Settings& settings() const;

    // ---- memory -------------------------------------------------------------------
    uint8_t* memory();  // MEMORY_SIZE bytes
    const uint8_t* memory() const;
    uint16_t text_segment() const;  // MONO_TEXT_SEGMENT in pc::MONO_TEXT_MODE
    uint8_t character_at(int row, int column) const;
    uint8_t attribute_at(int row, int column) const;
    uint16_t cursor_position() const;  // 0040:0050
    uint16_t cursor_shape() const;     // 0040:0060

    // ---- keyboard -----------------------------------------------------------------
    // Presses a physical key with these shift flags held (lock flags
    // included) and queues what the BIOS makes of it; false when the
    // combination gives no keystroke or the buffer is full (the key is lost).
    bool press(PhysicalKey key, uint8_t shift_flags);
    // A word the BIOS would have queued; false when the buffer is full.
    bool queue(Keystroke keystroke);
    size_t queued_keys() const;
    // The shift flags now (0040:0017), for keys released between strokes.
    void set_shift_flags(uint8_t flags);

    // ---- records ------------------------------------------------------------------
    const std::vector<ToneRecord>& tones() const;
    bool speaker_sounding() const;
    uint32_t retrace_waits() const;  // times a read of 3DAh saw the retrace begin
    // The program's own writes: the BIOS's scroll (06h) stores are not counted.
    uint64_t video_writes() const;       // bytes written into B000:0000 to B000:FFFF and B800:...
    uint32_t video_block_moves() const;  // copy_far and fill_far calls that wrote video memory
    std::span<const uint32_t> video_write_counts() const;  // per byte from VIDEO_MEMORY
    void reset_video_records();                            // and the retrace waits
    bool interrupts_enabled() const;
    std::string standard_output() const;  // what the program wrote to handle 1
    std::optional<int> return_code() const;
    // DOS memory: paragraphs still free.
    uint32_t free_paragraphs() const;
    // File handles the program holds open (standard devices not counted).
    size_t open_files() const;
    // The host error (errno) that last gave the program this DOS error code;
    // 0 where none did (an injected fault, a short write).
    int host_error(uint16_t dos_error) const;

    struct Impl;
    Impl& impl() { return *impl_; }  // the pc.h services work on this

private:
    std::unique_ptr<Impl> impl_;
};

// The character set of the PC's video adapter, code page 437, as Unicode.
extern const std::array<char32_t, 256> CP437_TO_UNICODE;
// One cell as UTF-8.
std::string cp437_utf8(uint8_t character);
// The character code whose glyph is this Unicode character, if any.
std::optional<uint8_t> cp437_from_unicode(char32_t character);

}  // namespace emulated
