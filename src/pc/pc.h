// The machine: every BIOS and DOS service, far memory, I/O ports and the
// interrupt flag that LXCONFIG takes from the PC it runs on.
//
// Plain functions, one definition per machine, chosen at link time:
// pc/emulated for Linux and every test, pc/dos for the real thing.
// Everything above this header is freestanding and sees the machine only here.
#pragma once

#include <cstdint>

// Mutable program data: every variable the program changes at run time is
// defined with PROGRAM_STATE.  On DOS the loader brings the image in fresh for
// each run; the emulated PC does the same by putting this section back to its
// load image whenever it powers on, so every run starts from the same bytes.
#define PROGRAM_STATE __attribute__((section("lxconfig_state")))

namespace pc {

// A real-mode address: linear = segment * 16 + offset.
struct FarAddress {
    uint16_t offset;
    uint16_t segment;
};

constexpr FarAddress far_address(uint16_t segment, uint16_t offset) {
    return FarAddress{offset, segment};
}

// ---- far memory ---------------------------------------------------------
uint8_t read_byte(FarAddress at);
uint16_t read_word(FarAddress at);  // little-endian
void write_byte(FarAddress at, uint8_t value);
void write_word(FarAddress at, uint16_t value);
// One block move (rep movsb), ascending.  Pre: the runs do not wrap a segment.
void copy_far(FarAddress to, FarAddress from, uint16_t count);
// One block store of bytes (rep stosb) or of words (rep stosw).
void fill_far(FarAddress to, uint8_t value, uint16_t count);
void fill_far_words(FarAddress to, uint16_t value, uint16_t count);
// Between the program's own data and far memory, one block move each.
void copy_near_to_far(FarAddress to, const void* from, uint16_t count);
void copy_far_to_near(void* to, FarAddress from, uint16_t count);

// ---- I/O ports and the interrupt flag --------------------------------------
uint8_t in_byte(uint16_t port);
void out_byte(uint16_t port, uint8_t value);
void disable_interrupts();  // cli
void enable_interrupts();   // sti

// ---- what the PC defines ------------------------------------------------------
// A real-mode address as the 20-bit linear address it names.
constexpr uint32_t linear_address(FarAddress at) {
    return (uint32_t{at.segment} << 4) + at.offset;
}

// The BIOS data area.
constexpr FarAddress SHIFT_FLAGS = far_address(0x0040, 0x0017);        // what INT 16h 02h reads
constexpr FarAddress KEYBOARD_STATUS_3 = far_address(0x0040, 0x0096);  // bit 4: enhanced keyboard
constexpr uint8_t ENHANCED_KEYBOARD_PRESENT = 0x10;
// The bits of SHIFT_FLAGS: four keys held, then four toggles.
constexpr uint8_t FLAG_RIGHT_SHIFT = 0x01;
constexpr uint8_t FLAG_LEFT_SHIFT = 0x02;
constexpr uint8_t FLAG_CTRL = 0x04;
constexpr uint8_t FLAG_ALT = 0x08;
constexpr uint8_t FLAG_SCROLL_LOCK = 0x10;
constexpr uint8_t FLAG_NUM_LOCK = 0x20;
constexpr uint8_t FLAG_CAPS_LOCK = 0x40;
constexpr uint8_t FLAG_INSERT = 0x80;
// A double word the timer interrupt counts up once a tick (0040:006C = 0000:046C).
constexpr FarAddress TICK_COUNTER = far_address(0x0040, 0x006C);

// The timer's input clock.  The BIOS tick is one turn of channel 0's 16-bit
// count: PIT_CLOCK_HZ / TIMER_COUNTS_PER_TICK, about 18.2 a second.
constexpr uint32_t PIT_CLOCK_HZ = 1193181;
constexpr uint32_t TIMER_COUNTS_PER_TICK = 65536;

// The I/O ports the program uses.  61h's low bits gate timer channel 2 and
// let its square wave through to the speaker; 3DAh tells the CGA's vertical
// retrace, when video memory can be written without snow.
constexpr uint16_t TIMER_CHANNEL_2_PORT = 0x42;
constexpr uint16_t TIMER_MODE_PORT = 0x43;
constexpr uint16_t SYSTEM_CONTROL_PORT = 0x61;
constexpr uint8_t TIMER_2_GATE = 0x01;
constexpr uint8_t SPEAKER_DATA = 0x02;
constexpr uint16_t CGA_STATUS_PORT = 0x3DA;
constexpr uint8_t CGA_VERTICAL_RETRACE = 0x08;

// Ten bytes of the BIOS ROM where a maker's name may stand.
constexpr FarAddress ROM_SIGNATURE = far_address(0xF000, 0xFFE0);
constexpr uint16_t ROM_SIGNATURE_LENGTH = 10;

// The text screen: 25 rows of 80 cells, each a character byte then its
// attribute byte, at B000h in the monochrome adapter's mode 7, else at B800h.
constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr uint8_t MONO_TEXT_MODE = 7;
constexpr uint16_t MONO_TEXT_SEGMENT = 0xB000;
constexpr uint16_t COLOR_TEXT_SEGMENT = 0xB800;
constexpr uint16_t TEXT_PAGE_BYTES = TEXT_ROWS * TEXT_COLUMNS * 2;
// The offset of a cell's character in the text segment.
constexpr uint16_t text_cell_offset(int row, int column) {
    return static_cast<uint16_t>((row * TEXT_COLUMNS + column) * 2);
}

// ---- BIOS video, INT 10h, display page 0 -------------------------------------
void bios_set_cursor_shape(uint16_t shape);        // 01h: high byte first scan line, low byte last
void bios_set_cursor_position(uint16_t position);  // 02h: high byte row, low byte column
struct CursorReading {
    uint16_t shape;
    uint16_t position;
};
CursorReading bios_read_cursor();  // 03h
// 06h scroll window up; 0 lines blanks the window.  Corners: high byte row, low byte column.
void bios_scroll_up(uint8_t lines, uint8_t attribute, uint16_t upper_left, uint16_t lower_right);
uint8_t bios_video_mode();  // 0Fh: AL
struct EgaInformation {
    uint8_t display;   // BH: 0 colour, 1 monochrome
    uint8_t switches;  // CL: switch settings
};
// 12h, BL = 10h.  The registers enter with `preset`; without an EGA BIOS they come back unchanged.
EgaInformation bios_ega_information(EgaInformation preset);

// ---- BIOS keyboard, INT 16h ------------------------------------------------------
uint16_t bios_read_key();           // 00h: waits; high byte scan code, low byte character
uint16_t bios_read_enhanced_key();  // 10h: the same with the 101/102-key codes
uint8_t bios_shift_flags();         // 02h

// ---- DOS, INT 21h -----------------------------------------------------------------
// The registers a DOS call gives back: `error` is 0 when the carry flag came
// back clear, else the DOS error code; `value` is AX on success.
struct DosResult {
    uint16_t value;
    uint16_t error;
    constexpr bool ok() const { return error == 0; }
};

constexpr uint16_t DOS_INVALID_FUNCTION = 1;
constexpr uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr uint16_t DOS_TOO_MANY_OPEN_FILES = 4;
constexpr uint16_t DOS_ACCESS_DENIED = 5;
constexpr uint16_t DOS_INVALID_HANDLE = 6;
constexpr uint16_t DOS_INSUFFICIENT_MEMORY = 8;
constexpr uint16_t DOS_INVALID_DRIVE = 15;
constexpr uint16_t DOS_WRITE_PROTECTED = 19;
constexpr uint16_t DOS_READ_FAULT = 30;
constexpr uint16_t DOS_LOCK_VIOLATION = 33;
constexpr uint16_t DOS_DISK_FULL = 39;  // 27h, DOS 4.0: insufficient disk space
constexpr uint16_t DOS_FILE_EXISTS = 80;
// What the emulated PC's files can refuse that DOS has no code for: beyond
// every DOS error code, never given by DOS itself.
constexpr uint16_t HOST_LINK_REFUSED = 0x101;  // a symbolic link that is not followed
constexpr uint16_t HOST_OTHER_OWNER = 0x102;   // a file of another user stands in the way

// File attributes (43h, 3Ch, 5Bh).
constexpr uint16_t FILE_ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t FILE_ATTRIBUTE_DIRECTORY = 0x10;

// A DOS version as 30h gives it, major in the high byte and minor in the low
// byte, so that versions compare as numbers: 3.30 is 031Eh.
constexpr uint16_t dos_version_number(uint8_t major, uint8_t minor) {
    return static_cast<uint16_t>(major << 8 | minor);
}

// The DOS versions that brought the services a safe save needs.
constexpr uint16_t DOS_CREATE_NEW_VERSION = dos_version_number(3, 0);  // 5Bh
constexpr uint16_t DOS_COMMIT_VERSION = dos_version_number(3, 30);     // 68h

// The program segment prefix: INT 20h at 0, the command tail's length at
// 80h, then its bytes, ended by a carriage return, up to the PSP's end at 100h.
constexpr uint16_t PSP_COMMAND_TAIL_LENGTH = 0x80;
constexpr uint16_t PSP_COMMAND_TAIL = 0x81;
constexpr uint16_t PSP_SIZE = 0x100;

constexpr uint16_t STDOUT_HANDLE = 1;

uint16_t dos_version();                                       // 30h: 0 on DOS 1, which lacks it
DosResult dos_create(const char* name, uint16_t attributes);  // 3Ch: truncates an existing file
// 5Bh (DOS 3.0): creates the file only when no file of that name exists
// (DOS_FILE_EXISTS); never opens an existing file.
DosResult dos_create_new(const char* name, uint16_t attributes);
DosResult dos_get_attributes(const char* name);        // 43h, AL = 0: value = the attributes (CX)
DosResult dos_free_clusters();                         // 36h, DL = 0: value = free clusters (BX)
DosResult dos_open(const char* name, uint8_t access);  // 3Dh: 0 read only
DosResult dos_close(uint16_t handle);                  // 3Eh
DosResult dos_read(uint16_t handle, void* buffer, uint16_t count);  // 3Fh: value = bytes read
DosResult dos_write(uint16_t handle, const void* buffer,
                    uint16_t count);     // 40h: value = bytes written
DosResult dos_delete(const char* name);  // 41h
DosResult dos_commit(uint16_t handle);   // 68h (DOS 3.30): flush the file to disk
// Puts the file `from` in place of the file `to` (which need not exist).  The
// emulated DOS does it in one atomic rename, or, where `to` has several
// names, by writing over it in place; real DOS deletes `to` (41h) and then
// renames (56h), so `to` is gone only once `from` is complete.
// On failure `value` is REPLACE_FROM_KEPT when `to` may already be changed
// or gone: `from` is then the one whole copy and is left in place.
DosResult dos_replace_file(const char* from, const char* to);
constexpr uint16_t REPLACE_FROM_KEPT = 1;
DosResult dos_rename(const char* from, const char* to);  // 56h: onto a free name only
// Not DOS services: a lock that makes the programs saving the file `name`
// take turns, held until unlock_writers or the end of the run.  It does not
// wait: DOS_LOCK_VIOLATION while another program holds it, so that the
// program says what it waits for.  DOS has none to give
// (DOS_INVALID_FUNCTION).
DosResult lock_writers(const char* name);
void unlock_writers();
// Not a DOS service: creates a new private file for a save of `name`, beside
// its file, under a name that no other program can take ahead of time, and
// writes that name into `temporary` (`size` bytes).  value: the handle.
// DOS has none (DOS_INVALID_FUNCTION): the program then takes a name of its
// own series, which anyone could have taken first.
DosResult dos_create_temporary(const char* name, char* temporary, uint16_t size);
DosResult dos_allocate(uint16_t paragraphs);  // 48h: value = segment of the new block
// 0Ch: empty the type-ahead buffer, then run input function `input_function`
// (AL); any value but 01h, 06h, 07h, 08h, 0Ah asks for no input.
void dos_flush_keyboard(uint8_t input_function);
[[noreturn]] void dos_terminate(uint8_t return_code);  // 4Ch
// The program segment prefix: in a .COM program the segment it was loaded
// in (CS), which every DOS version gives without asking.
uint16_t dos_psp_segment();

}  // namespace pc
