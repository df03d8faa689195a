// The inside of the emulated PC, shared by the files that implement pc/pc.h.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define LX_ZERO_PAGES 1
#else
#define LX_ZERO_PAGES 0
#endif

#include "pc/emulated/host_files.h"
#include "pc/emulated/machine.h"

namespace emulated {

using pc::PIT_CLOCK_HZ;
constexpr uint32_t BDA_VIDEO_MODE = 0x449;
constexpr uint32_t BDA_COLUMNS = 0x44A;
constexpr uint32_t BDA_CRTC_PORT = 0x463;
constexpr uint32_t BDA_LAST_ROW = 0x484;
constexpr uint32_t BDA_EQUIPMENT = 0x410;
using pc::TEXT_COLUMNS;
using pc::TEXT_ROWS;

constexpr uint8_t SPEAKER_BITS = pc::TIMER_2_GATE | pc::SPEAKER_DATA;  // both: the speaker sounds
constexpr uint8_t STATUS_DISPLAY_INACTIVE = 0x01;
// Reads of 3DAh per half of the retrace cycle: out of retrace, then in it.
constexpr uint32_t RETRACE_HALF_CYCLE_READS = 3;

constexpr size_t DOS_HANDLES = 20;         // as FILES=20
constexpr uint16_t FIRST_FILE_HANDLE = 5;  // 0 to 4 are the standard devices

constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
    return ((uint32_t{segment} << 4) + offset) & (MEMORY_SIZE - 1);
}
constexpr uint32_t linear(pc::FarAddress at) {
    return linear(at.segment, at.offset);
}

// Memory as the system hands it out, zeroed already: a page is only touched
// once the program uses it, and the megabyte costs nothing at power-on.  A
// mapping of its own, because the C library's calloc serves a block again
// from its heap once one was freed, and must then clear it byte by byte.
template <typename T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    explicit ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(size_t count) {
#if LX_ZERO_PAGES
        void* memory = ::mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
#else
        void* memory = std::calloc(count, sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
#endif
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t count) {
#if LX_ZERO_PAGES
        ::munmap(memory, count * sizeof(T));
#else
        (void)count;
        std::free(memory);
#endif
    }
    // A value made without arguments is the zero the system left there.
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
    bool operator==(const ZeroedAllocator&) const = default;
};

struct DosHandle {
    bool open = false;
    bool device = false;  // 0 to 4: the console and the other standard devices
    int fd = -1;
    bool created = false;  // made by this open, private until it is put in place
};

struct Machine::Impl {
    explicit Impl(Machine& machine, Settings machine_settings);

    Machine& self;
    Settings settings;
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> memory;
    Host* host = nullptr;
    RealTimeClock real_time_clock;
    Clock* clock = &real_time_clock;

    // ---- keyboard
    std::deque<Keystroke> type_ahead;

    // ---- timer channel 2 and the speaker
    uint8_t system_control = 0;  // what was last written to 61h
    uint8_t timer_access = 3;    // 43h bits 5-4: 1 low byte, 2 high byte, 3 low then high
    bool timer_high_next = false;
    uint8_t timer_low = 0;
    uint16_t divisor = 0;
    bool count_loaded = false;  // a count was loaded since channel 2's mode was last set
    // The speaker turns on while the PIT is still being programmed, so a
    // tone is only made known once the program does something else.
    enum class Speaker { silent, pending, sounding } speaker = Speaker::silent;
    uint16_t tone_divisor = 0;
    uint32_t tone_start_ticks = 0;
    std::vector<ToneRecord> tones;

    // ---- tick counter
    std::optional<uint32_t> last_tick_poll;

    // ---- CGA status register
    uint32_t status_reads = 0;
    bool last_status_in_retrace = false;
    uint32_t retrace_waits = 0;

    // ---- records
    std::vector<uint32_t, ZeroedAllocator<uint32_t>> video_write_counts;
    uint64_t video_writes = 0;
    uint32_t video_block_moves = 0;
    bool interrupts_enabled = true;
    std::string standard_output;
    std::optional<int> return_code;
    bool terminated_by_program = false;

    // ---- DOS
    std::array<DosHandle, DOS_HANDLES> handles;
    std::array<int, FILE_SERVICE_COUNT> service_calls = {};  // by FileService
    FolderRef folder;  // the current directory, opened at power-on
    std::unique_ptr<WriterLock> writer_lock;
    // The access of each file as it was when last opened for reading, by its
    // name in lower case: a file removed since is put back with it.
    std::map<std::string, Access> read_access;
    // The host error (errno) behind the last DOS error code of each number.
    std::map<uint16_t, int> host_errors;
    uint32_t next_paragraph = ARENA_SEGMENT;
    uint32_t free_paragraphs = 0;

    // Memory access that keeps the records and the tick counter right.
    void before_read(uint32_t from, uint32_t count);
    void note_write(uint32_t at);
    void tick_counter_poll();

    void speaker_update();
    void tone_commit();
    void tone_stop();

    Keystroke take_keystroke();
    ~Impl();
};

Machine::Impl& machine_impl();  // of Machine::current()

}  // namespace emulated
