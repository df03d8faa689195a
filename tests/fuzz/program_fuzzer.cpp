// The whole program, from start-up to exit, on an arbitrary LEXIMOR.CFG
// followed by arbitrary keys; built a second time (LX_FUZZ_FILE_FAULT) with a
// fault of the DOS file services at an arbitrary call.
//
// Whenever the program waits for a key the window stack is whole, the cursor
// stack within its depth, and the main menu stands on the same windows and
// cursors each time.  At the end nothing was written into video memory
// outside the text page, the file is the old one, an empty new one or a
// sound record, and no other file (a temporary one) is left.
//
// The input: a settings byte, [a fault: service, error, calls let through
// and what a faulty write keeps,]
// the file's length (two bytes, little-endian) and bytes, then the keys, two
// bytes each: a physical key and the shift flags held, or key 00h and a
// BIOS word in the next two bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/program.h"
#include "app/run_checks.h"
#include "harness/harness.h"
#include "screen/cursor.h"

namespace {

using namespace app_test;

constexpr size_t MAX_FILE_BYTES = 600;
constexpr size_t MAX_KEYS = 500;

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ == size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "invariant broken: %s\n", problem.c_str());
    std::abort();
}

void check_between_keys(TestPc& pc, std::optional<Depth>& menu_depth) {
    if (std::string stacks = stacks_problem(pc.machine()); !stacks.empty()) fail(stacks);
    if (!at_main_menu(pc)) return;
    const Depth now = depth_of(pc.machine());
    if (!menu_depth) menu_depth = now;
    if (!(now == *menu_depth)) {
        fail("the main menu came back on " + depth_text(now) + ", first seen on " +
             depth_text(*menu_depth) + ":\n" + pc.screen_text());
    }
}

void check_end(TestPc& pc, const RunResult& result, const std::optional<Bytes>& original,
               bool faults) {
    if (result.ending == Ending::returned) fail("run_program returned");
    if (result.ending == Ending::terminated && result.return_code != 0 &&
        !(faults && result.return_code == 1)) {
        fail("return code " + std::to_string(result.return_code));
    }
    if (written_outside_page(pc.machine())) fail("video memory written outside the text page");
    std::optional<Bytes> saved;
    if (std::string file = file_left_problem(pc, result, original, saved); !file.empty()) {
        fail(file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    const uint8_t setup = input.byte();
    emulated::Settings settings;
    settings.video_mode = (setup & 0x01) ? pc::MONO_TEXT_MODE : 3;
    settings.command_tail = (setup & 0x02) ? "/L" : "";
    settings.enhanced_keyboard = (setup & 0x04) == 0;
    const uint8_t locks[] = {0, harness::FLAG_NUM_LOCK, harness::FLAG_CAPS_LOCK,
                             harness::FLAG_NUM_LOCK | harness::FLAG_CAPS_LOCK};
    settings.lock_flags = locks[(setup >> 3) & 3];
    bool faults = false;
#ifdef LX_FUZZ_FILE_FAULT
    {
        constexpr int SERVICES = static_cast<int>(emulated::FileService::remove) + 1;
        const uint8_t service = input.byte();
        const uint8_t error = input.byte();
        const uint16_t errors[] = {0,
                                   pc::DOS_FILE_NOT_FOUND,
                                   pc::DOS_PATH_NOT_FOUND,
                                   pc::DOS_TOO_MANY_OPEN_FILES,
                                   pc::DOS_ACCESS_DENIED,
                                   pc::DOS_WRITE_PROTECTED,
                                   pc::DOS_READ_FAULT};
        // A write with error 0 may also report every byte written and keep
        // fewer, or other ones: the read-back must catch it.
        const emulated::Stored stored[] = {emulated::Stored::as_reported, emulated::Stored::fewer,
                                           emulated::Stored::different};
        const uint8_t skip = input.byte();
        emulated::FileFault fault{.service = static_cast<emulated::FileService>(service % SERVICES),
                                  .error = errors[error % std::size(errors)],
                                  .short_count = static_cast<uint16_t>(error >> 3),
                                  .skip = skip % 4,
                                  .stored = stored[(skip >> 2) % std::size(stored)]};
        settings.faults.push_back(fault);
        faults = true;
    }
#endif
    // 0 no file; 1 the bytes as given; 2 the same with a checksum that fits.
    const int file_kind = (setup >> 5) % 3;
    std::optional<Bytes> original;
    if (file_kind != 0) {
        const size_t length = input.word() % (MAX_FILE_BYTES + 1);
        Bytes bytes;
        for (size_t i = 0; i < length; ++i)
            bytes.push_back(input.byte());
        if (file_kind == 2 && bytes.size() >= IMAGE_SIZE) seal(bytes);
        original = bytes;
    }

    TestPc pc(settings);
    if (original) pc.write_file(NAME, *original);
    std::optional<Depth> menu_depth;
    auto between_keys = [&menu_depth](TestPc& p) { check_between_keys(p, menu_depth); };
    pc.check(between_keys);
    for (size_t keys = 0; keys < MAX_KEYS && !input.empty(); ++keys) {
        const uint8_t key = input.byte();
        if (key == 0) {
            pc.code(input.word());
        } else {
            pc.key(key, input.byte());
        }
        pc.check(between_keys);
    }
    const RunResult result = pc.run(run_program);
    check_end(pc, result, original, faults);
    return 0;
}
