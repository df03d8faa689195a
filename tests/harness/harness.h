// The test harness: a fresh emulated PC in a temporary directory, a keyboard
// that types a script of keystrokes and checkpoints, and the screen read back
// as pictures.
//
//   TestPc pc;
//   pc.key(keys::DOWN).check([](TestPc& pc) { EXPECT_EQ(pc.row_text(5), "..."); })
//     .key(keys::ESC);
//   RunResult result = pc.run(run_program);
//
// Time is the PolledClock's: one tick every four polls of the tick counter.
// Every press is made with the settings' lock flags held as well.  A program
// that waits for a key after the last step ends the run (Ending::script_ended);
// called outside run(), that wait throws ScriptEnded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/emulated/keys.h"
#include "pc/emulated/machine.h"

namespace harness {

using emulated::Keystroke;
using emulated::PhysicalKey;
namespace keys = emulated::keys;
using emulated::FLAG_ALT;
using emulated::FLAG_CAPS_LOCK;
using emulated::FLAG_CTRL;
using emulated::FLAG_LEFT_SHIFT;
using emulated::FLAG_NUM_LOCK;
using emulated::FLAG_RIGHT_SHIFT;

enum class Ending {
    returned,      // the function under test returned
    terminated,    // the program ended through DOS (return_code)
    script_ended,  // the program waited for a key after the script's last step
};

// The program waited for a key after the script's last step.
struct ScriptEnded : std::runtime_error {
    ScriptEnded()
        : std::runtime_error("the program waits for a key after the script's last step") {}
};

struct RunResult {
    Ending ending;
    int return_code;  // terminated only
};

class TestPc {
public:
    explicit TestPc(emulated::Settings settings = {});  // directory: a fresh temporary one
    ~TestPc();
    TestPc(const TestPc&) = delete;
    TestPc& operator=(const TestPc&) = delete;

    emulated::Machine& machine();
    const std::filesystem::path& directory() const;

    // ---- the script: each step is taken when the program waits for a key ----
    TestPc& key(PhysicalKey key, uint8_t shift_flags = 0);  // one press
    // Printable ASCII, one press a character, typed as given whatever the lock flags.
    TestPc& text(std::string_view ascii);
    TestPc& code(uint16_t bios_word, uint8_t shift_flags = 0);  // a raw word into the buffer
    // Several keystrokes queued at once, as if typed ahead.
    TestPc& type_ahead(const std::vector<Keystroke>& keystrokes);
    // Runs when the program next waits for a key (after the keys before it were read).
    TestPc& check(std::function<void(TestPc&)> checkpoint);
    // Runs each time the speaker turns on (for keys typed during a tone).
    TestPc& on_tone(std::function<void(TestPc&)> hook);
    size_t steps_left() const;

    // Runs `program` on this PC until it returns, terminates or outruns the script.
    RunResult run(const std::function<void()>& program);

    // ---- the screen ------------------------------------------------------------------
    // A row as UTF-8 (code page 437 glyphs), trailing blanks and NULs dropped.
    std::string row_text(int row) const;
    // Cells [column, column + width) of a row, nothing dropped.
    std::string cells_text(int row, int column, int width) const;
    // The whole screen, rows joined by '\n', each as row_text.
    std::string screen_text() const;
    // One character a cell from `legend` (attribute to character), '?' for
    // any other attribute; rows joined by '\n', never trimmed.
    std::string attribute_picture(const std::map<uint8_t, char>& legend) const;
    // The same for a rectangle.
    std::string attribute_picture(const std::map<uint8_t, char>& legend, int top, int left,
                                  int height, int width) const;
    uint8_t character_at(int row, int column) const;
    uint8_t attribute_at(int row, int column) const;
    uint16_t cursor_position() const;
    uint16_t cursor_shape() const;

    // ---- files in the PC's current directory --------------------------------------------
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> read_file(const std::string& name) const;
    bool file_exists(const std::string& name) const;
    std::vector<std::string> file_names() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace harness
