// The test harness: a TestPc is a Machine with a controlled clock, a keyboard
// that types a script, and a temporary current directory.
#include "harness/harness.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <variant>

#include "harness/temporary_directory.h"
#include "pc/emulated/typing.h"

namespace harness {

namespace {

// The flags already include the lock flags, since key() merges them before it queues the step.
struct Press {
    PhysicalKey key;
    uint8_t shift_flags;
};
struct TypeAhead {
    std::vector<Keystroke> keystrokes;
};
// Gives the program no key, so the wait that runs it goes straight on to the next step.
struct Checkpoint {
    std::function<void(TestPc&)> run;
};
using Step = std::variant<Press, TypeAhead, Checkpoint>;

// Takes the settings by value so that the directory is filled in inside Impl's initializer list,
// before the machine is built from them.
emulated::Settings in_directory(emulated::Settings settings,
                                const std::filesystem::path& directory) {
    settings.directory = directory;
    return settings;
}

}  // namespace

struct TestPc::Impl : emulated::Host {
    Impl(TestPc& owner, emulated::Settings settings)
        : pc(owner),
          owned_directory("lxconfig-test"),
          directory(owned_directory.path),
          machine(in_directory(std::move(settings), directory)) {
        machine.set_clock(&clock);
        machine.set_host(this);
    }

    // Plays steps until one leaves the program something to read. Script [check, Shift alone, 'a']
    // is used up in a single wait: the checkpoint runs, the flags are set, and the press of 'a'
    // returns.
    void wait_for_key(emulated::Machine&) override {
        while (!steps.empty()) {
            Step step = std::move(steps.front());
            // Popped before it runs, so a checkpoint can add steps at the back, and steps_left()
            // does not count the one running.
            steps.pop_front();
            if (auto* checkpoint = std::get_if<Checkpoint>(&step)) {
                checkpoint->run(pc);
            } else if (auto* press = std::get_if<Press>(&step)) {
                // A key that gives no keystroke (a shift key alone) only
                // leaves its flags behind.
                if (machine.press(press->key, press->shift_flags)) return;
                machine.set_shift_flags(press->shift_flags);
            } else {
                for (const Keystroke& keystroke : std::get<TypeAhead>(step).keystrokes) {
                    machine.queue(keystroke);
                }
                // An empty list queues nothing; returning then could leave the program without a
                // key, so the loop takes the next step instead.
                if (machine.queued_keys() > 0) return;
            }
        }
        // Unwinds out of the waiting program; TestPc::run turns it into Ending::script_ended.
        throw ScriptEnded{};
    }

    // Hooks stay registered and run in the order added, at each tone. A hook must not call
    // on_tone(), which may reallocate the vector being walked.
    void tone_started(emulated::Machine&, uint32_t) override {
        for (auto& hook : tone_hooks)
            hook(pc);
    }

    uint8_t held(uint8_t shift_flags) const {
        return static_cast<uint8_t>(shift_flags | machine.settings().lock_flags);
    }

    TestPc& pc;
    // Removed after the machine is gone: on Windows the folder it holds open
    // cannot be removed before.
    TemporaryDirectory owned_directory;
    std::filesystem::path directory;
    // Declared before the machine, which is given its address, so it is destroyed after it.
    emulated::PolledClock clock;
    emulated::Machine machine;
    std::deque<Step> steps;
    std::vector<std::function<void(TestPc&)>> tone_hooks;
};

// Impl keeps a reference to this object, so a TestPc must stay at one address; copying is deleted.
TestPc::TestPc(emulated::Settings settings)
    : impl_(std::make_unique<Impl>(*this, std::move(settings))) {}
// Defined here because unique_ptr can delete Impl only where its type is complete.
TestPc::~TestPc() = default;

emulated::Machine& TestPc::machine() {
    return impl_->machine;
}
const std::filesystem::path& TestPc::directory() const {
    return impl_->directory;
}

TestPc& TestPc::key(PhysicalKey key, uint8_t shift_flags) {
    impl_->steps.emplace_back(Press{key, impl_->held(shift_flags)});
    return *this;
}

// Characters before a refused one are already in the script when the exception leaves: "a\n"
// queues the press of 'a', then throws.
TestPc& TestPc::text(std::string_view ascii) {
    // Caps Lock held from power on turns the case of letters: Shift undoes it.
    const uint8_t lock_flags = machine().settings().lock_flags;
    for (char c : ascii) {
        // Where char is signed, bytes from 80h up are negative and fail the first comparison;
        // where it is unsigned, the second.
        if (c < ' ' || c > '~')
            throw std::invalid_argument(std::string("TestPc::text: no key types '") + c + "'");
        const emulated::HostKey typed = emulated::typed_key(static_cast<char32_t>(c), lock_flags);
        key(typed.key, typed.shift_flags);
    }
    return *this;
}

TestPc& TestPc::code(uint16_t bios_word, uint8_t shift_flags) {
    impl_->steps.emplace_back(TypeAhead{{Keystroke{bios_word, impl_->held(shift_flags)}}});
    return *this;
}

// The keystrokes go in as they stand; unlike code(), no lock flags are added.
TestPc& TestPc::type_ahead(const std::vector<Keystroke>& keystrokes) {
    impl_->steps.emplace_back(TypeAhead{keystrokes});
    return *this;
}

TestPc& TestPc::check(std::function<void(TestPc&)> checkpoint) {
    impl_->steps.emplace_back(Checkpoint{std::move(checkpoint)});
    return *this;
}

TestPc& TestPc::on_tone(std::function<void(TestPc&)> hook) {
    impl_->tone_hooks.push_back(std::move(hook));
    return *this;
}

// Above zero after a run, it shows that the program ended before it had read the whole script.
size_t TestPc::steps_left() const {
    return impl_->steps.size();
}

// The machine reports an exit code, or nullopt when `program` simply returned. Steps not yet taken
// stay queued for a later run, and exceptions other than ScriptEnded pass through.
RunResult TestPc::run(const std::function<void()>& program) {
    try {
        const std::optional<int> code = impl_->machine.run(program);
        if (code.has_value()) return RunResult{Ending::terminated, *code};
        return RunResult{Ending::returned, 0};
    } catch (const ScriptEnded&) {
        return RunResult{Ending::script_ended, 0};
    }
}

// ---- the screen ------------------------------------------------------------------------

std::string TestPc::cells_text(int row, int column, int width) const {
    std::string text;
    for (int i = 0; i < width; ++i)
        text += emulated::cp437_utf8(character_at(row, column + i));
    return text;
}

// Looks for the last cell that is neither blank nor NUL, so such cells before it are kept: 'A',
// NUL, 'B' and then blanks gives width 3. An empty row gives an empty string.
std::string TestPc::row_text(int row) const {
    int width = 80;
    while (width > 0) {
        const uint8_t c = character_at(row, width - 1);
        if (c != ' ' && c != 0) break;
        --width;
    }
    return cells_text(row, 0, width);
}

std::string TestPc::screen_text() const {
    std::string text;
    for (int row = 0; row < pc::TEXT_ROWS; ++row) {
        if (row > 0) text += '\n';
        text += row_text(row);
    }
    return text;
}

std::string TestPc::attribute_picture(const std::map<uint8_t, char>& legend) const {
    return attribute_picture(legend, 0, 0, pc::TEXT_ROWS, pc::TEXT_COLUMNS);
}

std::string TestPc::attribute_picture(const std::map<uint8_t, char>& legend, int top, int left,
                                      int height, int width) const {
    std::string picture;
    for (int row = top; row < top + height; ++row) {
        if (row > top) picture += '\n';
        for (int column = left; column < left + width; ++column) {
            // find() because the map is const and an attribute outside the legend must not be
            // added to it.
            const auto found = legend.find(attribute_at(row, column));
            picture += found != legend.end() ? found->second : '?';
        }
    }
    return picture;
}

uint8_t TestPc::character_at(int row, int column) const {
    return impl_->machine.character_at(row, column);
}
uint8_t TestPc::attribute_at(int row, int column) const {
    return impl_->machine.attribute_at(row, column);
}
// Row in the high byte, column in the low one: row 12, column 20 reads 0C14h.
uint16_t TestPc::cursor_position() const {
    return impl_->machine.cursor_position();
}
uint16_t TestPc::cursor_shape() const {
    return impl_->machine.cursor_shape();
}

// ---- files -----------------------------------------------------------------------------

void TestPc::write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream file(impl_->directory / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed too, so this one test covers both opening and
    // writing.
    if (!file) throw std::runtime_error("TestPc::write_file: cannot write " + name);
}

std::vector<uint8_t> TestPc::read_file(const std::string& name) const {
    std::ifstream file(impl_->directory / name, std::ios::binary);
    if (!file) throw std::runtime_error("TestPc::read_file: no file " + name);
    // Stream buffer iterators take the bytes raw, without skipping white space; an empty file
    // gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Looks at the name itself without following a link, so a dangling link still counts as existing.
// A missing name gives false, not an exception.
bool TestPc::file_exists(const std::string& name) const {
    std::error_code ignored;
    return std::filesystem::exists(
        std::filesystem::symlink_status(impl_->directory / name, ignored));
}

std::vector<std::string> TestPc::file_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(impl_->directory)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace harness
