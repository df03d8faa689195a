// The machine on a real PC: BIOS and DOS through their software interrupts,
// far memory through FS (or DS and ES for block moves), ports through in/out.
//
// The compiler keeps ES equal to DS (its inlined string moves go through
// ES), so every block below that loads DS or ES puts it back before it ends.
// Offsets are handed over zero-extended to 32 bits: the string instructions
// and the FS accesses then see the same address whichever address size the
// assembler gives them.
#include <cstdint>

#include "pc/pc.h"

namespace pc {
namespace {

// The registers a service takes and gives back; the rest are kept.
struct Registers {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    uint16_t di = 0;
};

constexpr uint8_t BIOS_VIDEO = 0x10;
constexpr uint8_t BIOS_KEYBOARD = 0x16;
constexpr uint8_t DOS = 0x21;

// True when the service came back with the carry flag set.
//
// BIOSes, DOS and the resident programs hooked into them keep far less than
// the compiled code relies on: some lose BP or SI when they scroll, use the
// 32-bit registers without saving their upper halves, or come back with DS
// or ES changed or the direction flag set.  So everything the compiler may
// hold across the call is saved on the stack here and put back, the four
// registers of the call go in and out as whole 32-bit registers (the compiler
// expects nothing of their upper halves), and nothing is addressed through a
// register between the INT and the restores.  Carry is cleared first: a
// function that this DOS lacks returns with it as it was, and must not read
// as a failure or success left over from the caller.
template <uint8_t VECTOR>
bool interrupt(Registers& r) {
    uint32_t ax = r.ax;
    uint32_t bx = r.bx;
    uint32_t cx = r.cx;
    uint32_t dx = r.dx;
    bool carry;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl %%esi\n\t"
        "pushl %%edi\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "pushw %%fs\n\t"
        "clc\n\t"
        "int %[vector]\n\t"
        "popw %%fs\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%edi\n\t"
        "popl %%esi\n\t"
        "popl %%ebp\n\t"
        // Neither changes the carry flag.
        "movzwl %%sp, %%esp\n\t"
        "cld"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)
        : [vector] "i"(VECTOR), "D"(uint32_t{r.di})
        : "memory");
    r.ax = static_cast<uint16_t>(ax);
    r.bx = static_cast<uint16_t>(bx);
    r.cx = static_cast<uint16_t>(cx);
    r.dx = static_cast<uint16_t>(dx);
    return carry;
}

constexpr uint16_t function(uint8_t ah, uint8_t al = 0) {
    return static_cast<uint16_t>(ah << 8 | al);
}

uint32_t offset_of(const void* near_pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(near_pointer));
}

uint16_t near_address(const void* near_pointer) {
    return static_cast<uint16_t>(offset_of(near_pointer));
}

DosResult dos(Registers r) {
    if (interrupt<DOS>(r)) return DosResult{0, r.ax};
    return DosResult{r.ax, 0};
}

}  // namespace

// ---- far memory ------------------------------------------------------------------

uint8_t read_byte(FarAddress at) {
    uint8_t value;
    asm volatile(
        "movw %w[segment], %%fs\n\t"
        "movb %%fs:(%[offset]), %[value]"
        : [value] "=q"(value)
        : [segment] "r"(at.segment), [offset] "r"(static_cast<uint32_t>(at.offset))
        : "memory");
    return value;
}

uint16_t read_word(FarAddress at) {
    uint16_t value;
    asm volatile(
        "movw %w[segment], %%fs\n\t"
        "movw %%fs:(%[offset]), %[value]"
        : [value] "=r"(value)
        : [segment] "r"(at.segment), [offset] "r"(static_cast<uint32_t>(at.offset))
        : "memory");
    return value;
}

void write_byte(FarAddress at, uint8_t value) {
    asm volatile(
        "movw %w[segment], %%fs\n\t"
        "movb %[value], %%fs:(%[offset])"
        :
        : [value] "q"(value), [segment] "r"(at.segment),
          [offset] "r"(static_cast<uint32_t>(at.offset))
        : "memory");
}

void write_word(FarAddress at, uint16_t value) {
    asm volatile(
        "movw %w[segment], %%fs\n\t"
        "movw %[value], %%fs:(%[offset])"
        :
        : [value] "r"(value), [segment] "r"(at.segment),
          [offset] "r"(static_cast<uint32_t>(at.offset))
        : "memory");
}

void copy_far(FarAddress to, FarAddress from, uint16_t count) {
    uint32_t source = from.offset;
    uint32_t destination = to.offset;
    uint32_t remaining = count;
    asm volatile(
        "pushl %%ds\n\t"
        "movw %w[to_segment], %%es\n\t"
        "movw %w[from_segment], %%ds\n\t"
        "rep movsb\n\t"
        "popl %%ds\n\t"
        "pushl %%ds\n\t"
        "popl %%es"
        : "+S"(source), "+D"(destination), "+c"(remaining)
        : [to_segment] "r"(to.segment), [from_segment] "r"(from.segment)
        : "memory");
}

void fill_far(FarAddress to, uint8_t value, uint16_t count) {
    uint32_t destination = to.offset;
    uint32_t remaining = count;
    asm volatile(
        "movw %w[segment], %%es\n\t"
        "rep stosb\n\t"
        "pushl %%ds\n\t"
        "popl %%es"
        : "+D"(destination), "+c"(remaining)
        : "a"(value), [segment] "r"(to.segment)
        : "memory");
}

void fill_far_words(FarAddress to, uint16_t value, uint16_t count) {
    uint32_t destination = to.offset;
    uint32_t remaining = count;
    asm volatile(
        "movw %w[segment], %%es\n\t"
        "rep stosw\n\t"
        "pushl %%ds\n\t"
        "popl %%es"
        : "+D"(destination), "+c"(remaining)
        : "a"(value), [segment] "r"(to.segment)
        : "memory");
}

void copy_near_to_far(FarAddress to, const void* from, uint16_t count) {
    uint32_t source = offset_of(from);
    uint32_t destination = to.offset;
    uint32_t remaining = count;
    asm volatile(
        "movw %w[segment], %%es\n\t"
        "rep movsb\n\t"
        "pushl %%ds\n\t"
        "popl %%es"
        : "+S"(source), "+D"(destination), "+c"(remaining)
        : [segment] "r"(to.segment)
        : "memory");
}

void copy_far_to_near(void* to, FarAddress from, uint16_t count) {
    uint32_t source = from.offset;
    uint32_t destination = offset_of(to);
    uint32_t remaining = count;
    asm volatile(
        "pushl %%ds\n\t"
        "movw %w[segment], %%ds\n\t"
        "rep movsb\n\t"
        "popl %%ds"
        : "+S"(source), "+D"(destination), "+c"(remaining)
        : [segment] "r"(from.segment)
        : "memory");
}

// ---- I/O ports and the interrupt flag ----------------------------------------------

uint8_t in_byte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w[port], %[value]" : [value] "=a"(value) : [port] "Nd"(port));
    return value;
}

void out_byte(uint16_t port, uint8_t value) {
    asm volatile("outb %[value], %w[port]" : : [value] "a"(value), [port] "Nd"(port));
}

void disable_interrupts() {
    asm volatile("cli" : : : "memory");
}

void enable_interrupts() {
    asm volatile("sti" : : : "memory");
}

// ---- BIOS video, INT 10h ------------------------------------------------------------

uint8_t bios_video_mode() {
    Registers r = {.ax = function(0x0F)};  // 0Fh get video mode
    interrupt<BIOS_VIDEO>(r);
    return static_cast<uint8_t>(r.ax);
}

void bios_set_cursor_shape(uint16_t shape) {
    // Several BIOSes of the 386 era hang in 01h unless AL holds the current
    // video mode, as 0Fh reports it.
    Registers r = {.ax = function(0x01, bios_video_mode()), .cx = shape};  // 01h set cursor shape
    interrupt<BIOS_VIDEO>(r);
}

void bios_set_cursor_position(uint16_t position) {
    Registers r = {.ax = function(0x02), .bx = 0, .dx = position};  // 02h set cursor position
    interrupt<BIOS_VIDEO>(r);
}

CursorReading bios_read_cursor() {
    Registers r = {.ax = function(0x03), .bx = 0};  // 03h read cursor position and shape
    interrupt<BIOS_VIDEO>(r);
    return CursorReading{.shape = r.cx, .position = r.dx};
}

void bios_scroll_up(uint8_t lines, uint8_t attribute, uint16_t upper_left, uint16_t lower_right) {
    Registers r = {.ax = function(0x06, lines),  // 06h scroll window up
                   .bx = function(attribute),
                   .cx = upper_left,
                   .dx = lower_right};
    interrupt<BIOS_VIDEO>(r);
}

EgaInformation bios_ega_information(EgaInformation preset) {
    constexpr uint8_t EGA_INFORMATION = 0x10;
    Registers r = {.ax = function(0x12),  // 12h alternate select, BL = 10h EGA information
                   .bx = function(preset.display, EGA_INFORMATION),
                   .cx = function(0xFF, preset.switches)};
    interrupt<BIOS_VIDEO>(r);
    return EgaInformation{.display = static_cast<uint8_t>(r.bx >> 8),
                          .switches = static_cast<uint8_t>(r.cx)};
}

// ---- BIOS keyboard, INT 16h -------------------------------------------------------------

uint16_t bios_read_key() {
    Registers r = {.ax = function(0x00)};  // 00h read keystroke
    interrupt<BIOS_KEYBOARD>(r);
    return r.ax;
}

uint16_t bios_read_enhanced_key() {
    Registers r = {.ax = function(0x10)};  // 10h read enhanced keystroke
    interrupt<BIOS_KEYBOARD>(r);
    return r.ax;
}

uint8_t bios_shift_flags() {
    Registers r = {.ax = function(0x02)};  // 02h read shift flags
    interrupt<BIOS_KEYBOARD>(r);
    return static_cast<uint8_t>(r.ax);
}

// ---- DOS, INT 21h --------------------------------------------------------------------------

uint16_t dos_version() {
    Registers r = {.ax = function(0x30)};  // 30h get DOS version: AL major, AH minor
    interrupt<DOS>(r);
    return dos_version_number(static_cast<uint8_t>(r.ax), static_cast<uint8_t>(r.ax >> 8));
}

DosResult dos_create(const char* name, uint16_t attributes) {
    // 3Ch create or truncate file
    return dos({.ax = function(0x3C), .cx = attributes, .dx = near_address(name)});
}

DosResult dos_create_new(const char* name, uint16_t attributes) {
    // 5Bh create new file
    return dos({.ax = function(0x5B), .cx = attributes, .dx = near_address(name)});
}

DosResult dos_get_attributes(const char* name) {
    // 43h, AL = 0: get file attributes, in CX
    Registers r = {.ax = function(0x43, 0x00), .dx = near_address(name)};
    if (interrupt<DOS>(r)) return DosResult{0, r.ax};
    return DosResult{r.cx, 0};
}

DosResult dos_free_clusters() {
    // 36h get disk free space, DL = 0 the current drive: AX = FFFFh for no such drive
    Registers r = {.ax = function(0x36), .dx = 0};
    interrupt<DOS>(r);
    if (r.ax == 0xFFFF) return DosResult{0, DOS_INVALID_DRIVE};
    return DosResult{r.bx, 0};
}

DosResult dos_open(const char* name, uint8_t access) {
    return dos({.ax = function(0x3D, access), .dx = near_address(name)});  // 3Dh open file
}

DosResult dos_close(uint16_t handle) {
    return dos({.ax = function(0x3E), .bx = handle});  // 3Eh close handle
}

DosResult dos_read(uint16_t handle, void* buffer, uint16_t count) {
    // 3Fh read from handle
    return dos({.ax = function(0x3F), .bx = handle, .cx = count, .dx = near_address(buffer)});
}

DosResult dos_write(uint16_t handle, const void* buffer, uint16_t count) {
    // 40h write to handle
    return dos({.ax = function(0x40), .bx = handle, .cx = count, .dx = near_address(buffer)});
}

DosResult dos_delete(const char* name) {
    return dos({.ax = function(0x41), .dx = near_address(name)});  // 41h delete file
}

DosResult dos_commit(uint16_t handle) {
    return dos({.ax = function(0x68), .bx = handle});  // 68h commit file
}

DosResult dos_replace_file(const char* from, const char* to) {
    // DOS renames only onto a free name.  Deleting first leaves a moment with
    // no file of that name, but never one with a half-written file.
    DosResult deleted = dos_delete(to);
    if (!deleted.ok() && deleted.error != DOS_FILE_NOT_FOUND) return deleted;
    DosResult renamed = dos_rename(from, to);
    if (!renamed.ok() && deleted.ok()) renamed.value = REPLACE_FROM_KEPT;
    return renamed;
}

DosResult dos_rename(const char* from, const char* to) {
    // 56h rename file: the new name is at ES:DI, and ES is DS here.
    return dos({.ax = function(0x56), .dx = near_address(from), .di = near_address(to)});
}

// DOS has no lock for a program's writers to take turns by.
DosResult lock_writers(const char*) {
    return DosResult{0, DOS_INVALID_FUNCTION};
}

void unlock_writers() {}

// Nor any temporary file beyond 5Ah's, whose names tell nobody which save
// left them.
DosResult dos_create_temporary(const char*, char*, uint16_t) {
    return DosResult{0, DOS_INVALID_FUNCTION};
}

DosResult dos_allocate(uint16_t paragraphs) {
    return dos({.ax = function(0x48), .bx = paragraphs});  // 48h allocate memory
}

void dos_flush_keyboard(uint8_t input_function) {
    // 0Ch flush buffer, then run an input function
    dos({.ax = function(0x0C, input_function)});
}

void dos_terminate(uint8_t return_code) {
    Registers r = {.ax = function(0x4C, return_code)};  // 4Ch terminate with return code
    interrupt<DOS>(r);
    __builtin_unreachable();
}

uint16_t dos_psp_segment() {
    uint16_t segment;
    asm("movw %%cs, %w[segment]" : [segment] "=r"(segment));
    return segment;
}

}  // namespace pc
