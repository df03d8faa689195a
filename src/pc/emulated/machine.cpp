// Power on, the program's load image, the clocks and the records of the emulated PC.
#include "pc/emulated/machine.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "pc/emulated/machine_impl.h"

// The linker bounds the program's mutable data with these; weak, so that a
// program without any PROGRAM_STATE variable still links.
extern "C" {
extern char __start_lxconfig_state[] __attribute__((weak));
extern char __stop_lxconfig_state[] __attribute__((weak));
}
#ifdef _WIN32
// The Windows linker bounds only a section that is there, weak or not: one
// byte of the PC's own keeps it in a program without the core (a test).
[[maybe_unused]] PROGRAM_STATE __attribute__((used)) char state_section_kept = 0;
#endif

namespace emulated {

namespace {

// The program's data as loaded, taken before main runs and before any
// program code can change it.  The copies below work byte by byte outside
// the sanitizer: the section is a run of unrelated variables.
__attribute__((no_sanitize_address)) std::vector<char> take_load_image() {
    std::vector<char> image;
    // Weak symbols that nothing defines have a null address. The image then stays empty and
    // load_program_state copies nothing.
    if (__start_lxconfig_state == nullptr || __stop_lxconfig_state == nullptr) return image;
    // The volatile access keeps the compiler from merging the loop into a memcpy, which the
    // address sanitizer would check even though this function is exempt.
    for (volatile char* byte = __start_lxconfig_state; byte < __stop_lxconfig_state; ++byte) {
        const char value = *byte;
        image.push_back(value);
    }
    return image;
}

// A function-local static is filled on the first call, so the order in which source files are
// initialised does not matter. Later calls return the same bytes, whatever the program has changed
// since.
const std::vector<char>& load_image() {
    static const std::vector<char> image = take_load_image();
    return image;
}

// Taken during static initialisation, whichever comes first: this or a Machine.
[[maybe_unused]] const bool load_image_taken = !load_image().empty();

// Writes the image back over the live variables. The image holds exactly one byte per byte of the
// section, so its length is the only bound needed.
__attribute__((no_sanitize_address)) void load_program_state() {
    volatile char* byte = __start_lxconfig_state;
    for (char value : load_image())
        *byte++ = value;
}

// Machines in order of construction; the last entry is the current one.
std::vector<Machine*>& live_machines() {
    static std::vector<Machine*> machines;
    return machines;
}

void power_on(Machine::Impl& pc) {
    uint8_t* memory = pc.memory.data();
    // Both text pages blank, as the adapters' BIOS leaves them.
    for (uint32_t at = VIDEO_MEMORY; at < VIDEO_MEMORY + VIDEO_MEMORY_SIZE; at += 2) {
        // A text cell is two bytes, character then attribute: a space, then 07h, light grey on
        // black.
        memory[at] = 0x20;
        memory[at + 1] = 0x07;
    }
    const Settings& settings = pc.settings;
    const bool mono = settings.video_mode == pc::MONO_TEXT_MODE;
    memory[BDA_EQUIPMENT] = mono ? 0x30 : 0x20;  // initial video: 80x25 mono or colour
    memory[BDA_VIDEO_MODE] = settings.video_mode;
    memory[BDA_COLUMNS] = TEXT_COLUMNS;
    // The CRTC port is a word stored low byte first: 03B4h for mono, 03D4h for colour. Only the
    // low byte differs.
    memory[BDA_CRTC_PORT] = mono ? 0xB4 : 0xD4;
    memory[BDA_CRTC_PORT + 1] = 0x03;
    // The BIOS keeps the number of the last row here, counted from 0, not the number of rows.
    memory[BDA_LAST_ROW] = TEXT_ROWS - 1;
    // Low byte first, column below row: the default 1800h puts 00h (column 0) at 450h and 18h (row
    // 24) at 451h.
    memory[BDA_CURSOR_POSITION] = settings.cursor_position & 0xFF;
    memory[BDA_CURSOR_POSITION + 1] = settings.cursor_position >> 8;
    memory[BDA_CURSOR_SHAPE] = settings.cursor_shape & 0xFF;
    memory[BDA_CURSOR_SHAPE + 1] = settings.cursor_shape >> 8;
    memory[BDA_SHIFT_FLAGS] = settings.lock_flags;
    if (settings.enhanced_keyboard) memory[BDA_KEYBOARD_STATUS_3] |= ENHANCED_KEYBOARD_PRESENT;
    std::copy(settings.rom_signature.begin(), settings.rom_signature.end(), memory + ROM_SIGNATURE);

    // The program segment prefix.  The tail and its carriage return fill the
    // PSP at most.
    const uint32_t psp = linear(PSP_SEGMENT, 0);
    memory[psp] = 0xCD;  // INT 20h
    memory[psp + 1] = 0x20;
    // The 1 taken off leaves room for the carriage return. With a 256-byte PSP and the tail at
    // offset 81h, at most 126 characters fit and the return lands on FFh. A longer tail is cut
    // without an error.
    const size_t tail_length =
        std::min<size_t>(settings.command_tail.size(), pc::PSP_SIZE - pc::PSP_COMMAND_TAIL - 1);
    // The stored length does not count the carriage return.
    memory[psp + pc::PSP_COMMAND_TAIL_LENGTH] = static_cast<uint8_t>(tail_length);
    std::memcpy(memory + psp + pc::PSP_COMMAND_TAIL, settings.command_tail.data(), tail_length);
    memory[psp + pc::PSP_COMMAND_TAIL + tail_length] = 0x0D;

    pc.free_paragraphs = settings.free_paragraphs;
}

}  // namespace

// ---- hosts and clocks ------------------------------------------------------------

void Host::tone_started(Machine&, uint32_t) {}
// Doing nothing suits PolledClock, which moves on only when it is polled again. With a real-time
// clock the program then spins until the tick changes.
void Host::tick_wait(Machine&) {}
void Host::program_ended(Machine&, int) {}
void Host::type_ahead_flushed(Machine&) {}

namespace {
// The steady clock is not set back when the system time is changed, so tick counts made from it do
// not run backwards.
int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// A tick lasts NS_PER_TICK_NUMERATOR / PIT_CLOCK_HZ nanoseconds.
constexpr int64_t NS_PER_TICK_NUMERATOR = int64_t{pc::TIMER_COUNTS_PER_TICK} * 1000000000;
}  // namespace

RealTimeClock::RealTimeClock() : start_ns_(monotonic_ns()) {}

uint32_t RealTimeClock::ticks() {
    // The product needs 128 bits: at the timer's 1,193,182 Hz it would overflow 64 bits after a
    // little over two hours. One second gives 18.2 ticks, cut to 18.
    const __int128 elapsed_ns = monotonic_ns() - start_ns_;
    return static_cast<uint32_t>(elapsed_ns * PIT_CLOCK_HZ / NS_PER_TICK_NUMERATOR);
}

// The poll is counted before the division: at 4 polls per tick the first three return the base and
// the fourth returns one more. polls_per_tick_ must not be 0.
uint32_t PolledClock::ticks() {
    ++polls_;
    return base_ + polls_ / polls_per_tick_;
}

int64_t RealTimeClock::elapsed_ns() const {
    return monotonic_ns() - start_ns_;
}

// Rounded up because ticks() rounds down. A tick lasts about 54,925,401.15 ns, so tick 1 begins at
// 54,925,402; a host that slept one nanosecond less would still read tick 0.
int64_t RealTimeClock::ns_until(uint32_t tick) const {
    // The first nanosecond at which ticks() gives `tick`.
    const __int128 start =
        (static_cast<__int128>(tick) * NS_PER_TICK_NUMERATOR + PIT_CLOCK_HZ - 1) / PIT_CLOCK_HZ;
    const int64_t left = static_cast<int64_t>(start) - elapsed_ns();
    return left > 0 ? left : 0;
}

// ---- the machine ---------------------------------------------------------------------

Machine::Impl::Impl(Machine& machine, Settings machine_settings)
    : self(machine),
      settings(std::move(machine_settings)),
      memory(MEMORY_SIZE),
      video_write_counts(VIDEO_MEMORY_SIZE) {
    // A directory that cannot be opened leaves no folder: every file service fails.
    int error = 0;
    folder = settings.folder ? settings.folder : Folder::open(settings.directory, error);
    for (size_t handle = 0; handle < FIRST_FILE_HANDLE; ++handle) {
        // The standard handles have no host descriptor behind them. The device flag keeps the
        // destructor from closing -1 and open_files() from counting them.
        handles[handle] = DosHandle{.open = true, .device = true, .fd = -1};
    }
}

// Closes the files the program left open, so that runs in one process do not use up descriptors.
Machine::Impl::~Impl() {
    for (DosHandle& handle : handles) {
        if (handle.open && !handle.device) ::close(handle.fd);
    }
}

// The machine is listed last, so current() does not find it before it is powered on. The program's
// variables are shared by the whole process: powering on a second machine resets them for the
// first as well.
Machine::Machine(Settings settings) : impl_(std::make_unique<Impl>(*this, std::move(settings))) {
    load_program_state();
    power_on(*impl_);
    live_machines().push_back(this);
}

Machine::~Machine() {
    auto& machines = live_machines();
    // Removed by address, not from the end, so machines may go in any order; the newest one left
    // becomes current.
    machines.erase(std::remove(machines.begin(), machines.end(), this), machines.end());
}

Machine& Machine::current() {
    auto& machines = live_machines();
    if (machines.empty()) throw std::logic_error("no emulated PC is powered on");
    return *machines.back();
}

Machine::Impl& machine_impl() {
    return Machine::current().impl();
}

std::optional<int> Machine::run(const std::function<void()>& program) {
    // Cleared so that an earlier run's exit does not count for this one. A Terminated that arrives
    // with the flag still false ends the run with its code, but program_ended is not called.
    impl_->terminated_by_program = false;
    try {
        program();
    } catch (const Terminated& terminated) {
        // The tone is committed before the host hears of the end.
        if (impl_->speaker != Impl::Speaker::silent) impl_->tone_commit();
        if (impl_->terminated_by_program && impl_->host != nullptr) {
            impl_->host->program_ended(*this, terminated.return_code);
        }
        return terminated.return_code;
    }
    // A plain return commits only a pending tone. Any other speaker state is left alone, so
    // speaker_sounding() can still be true afterwards.
    if (impl_->speaker == Impl::Speaker::pending) impl_->tone_commit();
    return std::nullopt;
}

// The host is not owned and must outlive its use here. With null, run() skips program_ended.
void Machine::set_host(Host* host) {
    impl_->host = host;
}
void Machine::set_clock(Clock* clock) {
    impl_->clock = clock != nullptr ? clock : &impl_->real_time_clock;
    // A count polled from the old clock says nothing about the new one, so the next poll starts
    // without a predecessor.
    impl_->last_tick_poll.reset();
}
const Settings& Machine::settings() const {
    return impl_->settings;
}

// Bytes stored through this pointer bypass the video write records.
uint8_t* Machine::memory() {
    return impl_->memory.data();
}
const uint8_t* Machine::memory() const {
    return impl_->memory.data();
}

uint16_t Machine::text_segment() const {
    return impl_->settings.video_mode == pc::MONO_TEXT_MODE ? MONO_TEXT_SEGMENT
                                                            : COLOR_TEXT_SEGMENT;
}

uint8_t Machine::character_at(int row, int column) const {
    return impl_->memory[linear(text_segment(), pc::text_cell_offset(row, column))];
}

uint8_t Machine::attribute_at(int row, int column) const {
    // The attribute follows its character; the cast brings the int sum back to a 16-bit offset.
    return impl_->memory[linear(text_segment(),
                                static_cast<uint16_t>(pc::text_cell_offset(row, column) + 1))];
}

uint16_t Machine::cursor_position() const {
    return static_cast<uint16_t>(impl_->memory[BDA_CURSOR_POSITION] |
                                 impl_->memory[BDA_CURSOR_POSITION + 1] << 8);
}

uint16_t Machine::cursor_shape() const {
    return static_cast<uint16_t>(impl_->memory[BDA_CURSOR_SHAPE] |
                                 impl_->memory[BDA_CURSOR_SHAPE + 1] << 8);
}

// The sixteenth waiting keystroke is refused and the queue stays as it was. The shift flags in the
// BIOS data area are not touched.
bool Machine::queue(Keystroke keystroke) {
    if (impl_->type_ahead.size() >= TYPE_AHEAD_CAPACITY) return false;
    impl_->type_ahead.push_back(keystroke);
    return true;
}
size_t Machine::queued_keys() const {
    return impl_->type_ahead.size();
}
// Replaces the whole byte, so lock flags that should stay on must be passed in again.
void Machine::set_shift_flags(uint8_t flags) {
    impl_->memory[BDA_SHIFT_FLAGS] = flags;
}

const std::vector<ToneRecord>& Machine::tones() const {
    return impl_->tones;
}
// A pending tone counts as sounding too.
bool Machine::speaker_sounding() const {
    return impl_->speaker != Impl::Speaker::silent;
}
uint32_t Machine::retrace_waits() const {
    return impl_->retrace_waits;
}
uint64_t Machine::video_writes() const {
    return impl_->video_writes;
}
uint32_t Machine::video_block_moves() const {
    return impl_->video_block_moves;
}
// A view into the machine's own counters, not a copy: it shows later writes and resets, and must
// not outlive the machine.
std::span<const uint32_t> Machine::video_write_counts() const {
    return impl_->video_write_counts;
}

void Machine::reset_video_records() {
    std::fill(impl_->video_write_counts.begin(), impl_->video_write_counts.end(), 0);
    impl_->video_writes = 0;
    impl_->video_block_moves = 0;
    impl_->retrace_waits = 0;
}

bool Machine::interrupts_enabled() const {
    return impl_->interrupts_enabled;
}
std::string Machine::standard_output() const {
    return impl_->standard_output;
}
std::optional<int> Machine::return_code() const {
    return impl_->return_code;
}
uint32_t Machine::free_paragraphs() const {
    return impl_->free_paragraphs;
}

// 0 can stand for "none" because no errno error has that value.
int Machine::host_error(uint16_t dos_error) const {
    const auto found = impl_->host_errors.find(dos_error);
    return found == impl_->host_errors.end() ? 0 : found->second;
}

size_t Machine::open_files() const {
    return static_cast<size_t>(
        std::count_if(impl_->handles.begin(), impl_->handles.end(),
                      [](const DosHandle& handle) { return handle.open && !handle.device; }));
}

}  // namespace emulated
