// lxconfig --show, --check and --set on real files of a temporary directory:
// round trips through the pages, the same bytes as keys typed into them, every
// refusal with nothing written, and damaged files shown field by field.
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "app/app_fixture.h"
#include "app/config.h"
#include "app/program.h"
#include "harness/file_size_limit.h"
#include "harness/harness.h"
#include "harness/temporary_directory.h"
#include "settings/arguments.h"
#include "settings/catalogue.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using emulated::PhysicalKey;
namespace keys = emulated::keys;
using app_test::built_in_image;
using app_test::seal;
using emulated::FLAG_ALT;
using emulated::FLAG_CTRL;
using emulated::FLAG_LEFT_SHIFT;
using emulated::FLAG_RIGHT_SHIFT;

// Gives each test a directory of its own and the one path that matters in it. The member path
// comes from the harness class, whose name this struct hides inside this namespace, so the base
// has to be written out in full.
struct TemporaryDirectory : harness::TemporaryDirectory {
    TemporaryDirectory() : harness::TemporaryDirectory("lxconfig-settings") {}
    fs::path file() const { return path / "LEXIMOR.CFG"; }
};

// A file that cannot be opened gives an empty vector, the same as a file of no bytes. Tests that
// must tell the two apart use fs::exists or entries() instead.
Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and a
    // command run on the next line already sees the whole file. Opening it this way also truncates
    // what an earlier write left there.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Lists the names in a directory so that a test can show that a command left nothing else behind,
// such as a half-written file beside LEXIMOR.CFG.
std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // The order of directory_iterator is unspecified, so the names are sorted before they are
    // compared with another list.
    std::sort(names.begin(), names.end());
    return names;
}

// What one run of the command gave: its exit code and the full text of both output streams. Tests
// compare these exactly, line ends included.
struct Output {
    int code;
    std::string out;
    std::string err;
};

// The command as lxconfig reads and runs it, with -C DIR, reading `in`.
Output lxconfig_reading(std::FILE* in, const fs::path& directory,
                        const std::vector<std::string>& arguments) {
    // The vector holds borrowed pointers into the caller's strings, which outlive the call. The
    // first entry stands for the program name, as in a real argv, so the arguments proper begin at
    // index 1.
    std::vector<const char*> argv = {"lxconfig"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    const settings::Arguments read =
        settings::read_arguments(static_cast<int>(argv.size()), argv.data());
    // A command line that does not parse ends here with code 2 and its message as standard error.
    // The directory is not opened and settings::run is not called, so nothing on disk can change.
    if (read.action == settings::Arguments::Action::error) return Output{2, "", read.error};
    // This has to be an EXPECT: the ASSERT macros return without a value, which does not compile
    // in a function that returns an Output.
    EXPECT_EQ(read.action, settings::Arguments::Action::settings);
    char* out_text = nullptr;
    char* err_text = nullptr;
    size_t out_size = 0;
    size_t err_size = 0;
    // open_memstream keeps each stream's text in a buffer it allocates itself. The pointer and the
    // size are only good after a flush or a close, which is why both streams are closed before the
    // text is copied below.
    std::FILE* out = open_memstream(&out_text, &out_size);
    std::FILE* err = open_memstream(&err_text, &err_size);
    int error = 0;
    const auto folder = emulated::Folder::open(directory, error);
    const int code = settings::run(read.command, folder, "LEXIMOR.CFG", in, out, err);
    std::fclose(out);
    std::fclose(err);
    // Copying by size and not up to a NUL keeps a zero byte that the command might print. The copy
    // must come before the buffers are freed, and freeing them falls to this function.
    Output output{code, std::string(out_text, out_size), std::string(err_text, err_size)};
    std::free(out_text);
    std::free(err_text);
    return output;
}

// The same with `input` on its standard input.
Output lxconfig(const fs::path& directory, const std::vector<std::string>& arguments,
                std::string input = "") {
    // A buffer of size 0 may be refused by fmemopen, so no input is read from /dev/null, which is
    // at its end at once. The parameter is taken by value because fmemopen wants a pointer to
    // bytes that are not const, and the copy lives until the stream is closed.
    std::FILE* in =
        input.empty() ? std::fopen("/dev/null", "r") : fmemopen(input.data(), input.size(), "r");
    const Output output = lxconfig_reading(in, directory, arguments);
    std::fclose(in);
    return output;
}

// Every line --show printed, '#' lines too, as --set arguments as they stand.
std::vector<std::string> assignments(const std::string& shown) {
    // getline drops the line end and nothing else, so blanks at either end of a value survive into
    // the argument. The same split serves for the list that --values prints.
    std::vector<std::string> result;
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);)
        result.push_back(line);
    return result;
}

// ---- random sound files ------------------------------------------------------------------

const std::string PRINTABLE =
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// Makes a directory as a page could have stored it: empty one time in five, otherwise printable
// characters and a closing backslash. At its longest it has 1 blank, 77 characters and the
// backslash, 79 in all, which leaves the last of the field's 80 bytes for the terminator.
std::string random_directory(std::mt19937& random) {
    if (random() % 5 == 0) return "";
    std::string text = random() % 4 == 0 ? " " : "";  // what a blank after " = " must keep
    const size_t length = 2 + random() % 76;          // then the backslash
    for (size_t i = 0; i < length; ++i)
        text += PRINTABLE[random() % PRINTABLE.size()];
    return text + "\\";
}

// Mostly what the pages write, now and then what they never do: styles and
// indexes out of range, records no key gives, names beside them that differ,
// directories without their backslash, junk after every terminator.
Bytes random_file(std::mt19937& random) {
    // The whole image starts as noise and only chosen fields are then overwritten. Bytes behind a
    // terminator therefore stay random, and the round trip can show that a save leaves them alone.
    Bytes bytes(CONFIG_SIZE);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    // The bytes go into the struct and back by memcpy, so the layout of ConfigImage has to be that
    // of the file, byte for byte. The copy also avoids reading the vector's storage through a
    // pointer of another type.
    ConfigImage image;
    std::memcpy(&image, bytes.data(), CONFIG_SIZE);
    // One time in four the style is any byte, which may still happen to be a good one; otherwise
    // it is one of the three on the page. The next line does the same for the thirteen word
    // processors, 0 to 12.
    image.color_style = static_cast<uint8_t>(random() % 4 == 0 ? random() : random() % 3);
    image.wp_index = static_cast<uint8_t>(random() % 4 == 0 ? random() : random() % 13);
    const auto& names = settings::hot_key_catalogue().names();
    for (size_t i = 0; i < HOT_KEY_COUNT; ++i) {
        // Skipping the slot leaves its record, its name and the capacity byte of the name as
        // noise, which is the case where --show has no key to name.
        if (random() % 8 == 0) continue;  // random record and name
        const auto& name = names[random() % names.size()];
        image.hot_keys[i] = name.record;
        image.hot_key_names[i].capacity = HOT_KEY_NAME_CAPACITY;
        std::memcpy(image.hot_key_names[i].text, name.name.data(), name.name.size());
        // A name that fills all the text bytes gets no NUL inside them: writing one would land
        // past the array. Its end is marked by the separate terminator byte set below.
        if (name.name.size() < HOT_KEY_NAME_CAPACITY)
            image.hot_key_names[i].text[name.name.size()] = '\0';
        image.hot_key_names[i].terminator = 0;
        // The record still says the right key while the text beside it no longer agrees. This is
        // how the test learns that a stored name which differs is reported and kept, not silently
        // rewritten.
        if (random() % 6 == 0)
            image.hot_key_names[i].text[0] = '?';  // a name beside it that differs
        if (random() % 6 == 0)
            image.hot_keys[i].char_code ^= 0x40;  // a character code the key does not give
    }
    // One time in six the directory field stays random, so it may lack a closing backslash, hold
    // characters no key types or have no terminator at all.
    if (random() % 6 != 0) {
        const std::string directory = random_directory(random);
        // The added 1 copies the terminator as well, since the noise behind it must not become
        // part of the directory.
        std::memcpy(image.dict_dir, directory.c_str(), directory.size() + 1);
    }
    std::memcpy(bytes.data(), &image, CONFIG_SIZE);
    // The checksum has to be made to fit last, after the final field is in place. Without it the
    // commands would report the file as invalid and the round trips would not get as far as the
    // fields.
    return seal(bytes);
}

// Finds the value that --show printed for one setting. A '#' line cannot match, because the name
// must stand at the very start of the line, so a setting that is only remarked upon gives
// \"(none)\". An empty directory gives an empty string, which is a different answer.
std::string shown_value(const std::string& shown, const std::string& name) {
    const std::string prefix = name + " = ";
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return "(none)";
}

// A page whose three keys are not all different cannot be left by Escape;
// a key --show does not name keeps the built-in one.
bool hot_keys_differ(const std::string& shown) {
    // The keys stand in the order of the two loops below, first the three of the primary page and
    // then the three of the alternate one, because the counter runs through them in step with page
    // and slot.
    const char* const built_in_keys[] = {"Alt-D", "Alt-W", "Alt-M", "Ctrl-D", "Ctrl-B", "Ctrl-A"};
    size_t at = 0;
    for (const char* page : {"primary.", "alternate."}) {
        std::set<std::string> keys;
        for (const char* slot : {"word-definition", "phrase-capture", "options-menu"}) {
            const std::string value = shown_value(shown, std::string(page) + slot);
            // Example: if primary.word-definition has no name and primary.phrase-capture is shown
            // as Alt-D, the first slot falls back to the built-in Alt-D. The set then holds two
            // keys instead of three, and the answer is false.
            keys.insert(value == "(none)" ? built_in_keys[at] : value);
            ++at;
        }
        // Each page is judged alone: the set is made anew for every page, so the same key on both
        // pages does not count as a repetition.
        if (keys.size() != 3) return false;
    }
    return true;
}

// The arguments are the file's own values, so a --set that does its work through the pages has to
// end with the bytes it began with. That covers noise behind terminators, fields no value names
// and characters codes that differ from what the key gives.
TEST(Settings, ShowThenSetOntoACopyGivesTheSameBytes) {
    std::mt19937 random(13);
    for (int round = 0; round < 60; ++round) {
        // The first round takes the built-in image, so the plain case is tried whatever the
        // generator yields. The fixed seed makes a failing round number enough to repeat the
        // failure.
        const Bytes original = round == 0 ? built_in_image() : random_file(random);
        TemporaryDirectory directory;
        write_bytes(directory.file(), original);
        const Output shown = lxconfig(directory.path, {"--show"});
        ASSERT_EQ(shown.code, 0) << shown.err;

        std::vector<std::string> arguments = {"--set"};
        // The '#' lines are passed on with the rest, so this also shows that --set accepts a
        // remark as an argument and does nothing for it.
        for (const std::string& assignment : assignments(shown.out))
            arguments.push_back(assignment);
        const Output set = lxconfig(directory.path, arguments);
        EXPECT_EQ(set.code, 0) << "round " << round << "\n" << shown.out << set.err;
        EXPECT_EQ(read_bytes(directory.file()), original) << "round " << round << "\n" << shown.out;
    }
}

// Unlike the round trip onto the same file, the values here land on the built-in settings. Bytes
// that no value describes are lost on the way, so what is compared is the text of --show and not
// the file.
TEST(Settings, EveryShownValueTypedIntoTheDefaultsShowsTheSame) {
    std::mt19937 random(1313);
    for (int round = 0; round < 40; ++round) {
        TemporaryDirectory source;
        write_bytes(source.file(), random_file(random));
        const Output shown = lxconfig(source.path, {"--show"});
        ASSERT_EQ(shown.code, 0) << shown.err;

        TemporaryDirectory fresh;
        std::vector<std::string> arguments = {"--set", "--create"};
        for (const std::string& assignment : assignments(shown.out))
            arguments.push_back(assignment);
        const Output set = lxconfig(fresh.path, arguments);
        // Typing these values would leave a page with two equal keys, which it refuses. The
        // command must then exit with 2 and create no file, although --create was given.
        if (!hot_keys_differ(shown.out)) {
            EXPECT_EQ(set.code, 2) << shown.out;
            EXPECT_TRUE(entries(fresh.path).empty());
            continue;
        }
        ASSERT_EQ(set.code, 0) << shown.out << set.err;
        const Output again = lxconfig(fresh.path, {"--show"});
        for (const settings::Setting& setting : settings::SETTINGS) {
            const std::string value = shown_value(shown.out, setting.name);
            // Where the source had no value to show, nothing was set, so the new file holds the
            // built-in value and there is nothing to compare.
            if (value != "(none)") {
                EXPECT_EQ(shown_value(again.out, setting.name), value) << setting.name;
            }
        }
    }
}

// ---- --set and the keys typed into the pages -------------------------------------------------

struct NamedPress {
    // A borrowed pointer, so the text has to outlive every copy of the struct. named_presses()
    // makes sure of that by keeping its names in a static vector.
    const char* name;
    PhysicalKey key;
    uint8_t shift_flags;
};

// Hot keys by the name the page shows and the key a user presses for it.
std::vector<NamedPress> named_presses() {
    // Static and const: the presses keep pointers into these strings, so the vector must neither
    // be destroyed when the function returns nor grow after the first pointer is taken. The names
    // are made in exactly the order in which the presses are paired with them below.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        // These letters must stay in the order of letter_keys below. Swapping two in one list only
        // would pair a name with the wrong key, and the comparison with the typed pages would
        // fail.
        const char* letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
        for (const char* c = letters; *c != '\0'; ++c) {
            all.push_back(std::string("Ctrl-") + *c);
            all.push_back(std::string("Alt-") + *c);
        }
        for (int f = 1; f <= 12; ++f) {
            for (const char* prefix : {"Ctrl-F", "Alt-F", "LShift-F", "RShift-F"})
                all.push_back(prefix + std::to_string(f));
        }
        // The digits run from 1 to 9 with 0 at the end, which is the order of digit_keys.
        for (int d = 1; d <= 9; ++d)
            all.push_back("Alt-" + std::to_string(d));
        all.push_back("Alt-0");
        all.push_back("LShift-pad-5");
        all.push_back("RShift-pad-5");
        all.push_back("Ctrl-Home");
        return all;
    }();
    const PhysicalKey letter_keys[] = {
        keys::Q, keys::W, keys::E, keys::R, keys::T, keys::Y, keys::U, keys::I, keys::O,
        keys::P, keys::A, keys::S, keys::D, keys::F, keys::G, keys::H, keys::J, keys::K,
        keys::L, keys::Z, keys::X, keys::C, keys::V, keys::B, keys::N, keys::M};
    const PhysicalKey function_keys[] = {keys::F1, keys::F2,  keys::F3,  keys::F4,
                                         keys::F5, keys::F6,  keys::F7,  keys::F8,
                                         keys::F9, keys::F10, keys::F11, keys::F12};
    const PhysicalKey digit_keys[] = {keys::N1, keys::N2, keys::N3, keys::N4, keys::N5,
                                      keys::N6, keys::N7, keys::N8, keys::N9, keys::N0};
    // Walks the keys with one running index into the names. Both sides come to 113 entries: 52 for
    // the letters, 48 for the function keys, 10 for the digits and 3 single ones. A name added
    // above needs its press at the same place here.
    std::vector<NamedPress> presses;
    size_t at = 0;
    for (PhysicalKey key : letter_keys) {
        // Two names are used up for each letter, Ctrl before Alt, as they were pushed above.
        presses.push_back({names[at++].c_str(), key, FLAG_CTRL});
        presses.push_back({names[at++].c_str(), key, FLAG_ALT});
    }
    for (PhysicalKey key : function_keys) {
        // The flags follow the order of the name prefixes above: Ctrl, Alt, left Shift, right
        // Shift.
        for (uint8_t flags : {FLAG_CTRL, FLAG_ALT, FLAG_LEFT_SHIFT, FLAG_RIGHT_SHIFT})
            presses.push_back({names[at++].c_str(), key, flags});
    }
    for (PhysicalKey key : digit_keys)
        presses.push_back({names[at++].c_str(), key, FLAG_ALT});
    presses.push_back({names[at++].c_str(), keys::PAD_5, FLAG_LEFT_SHIFT});
    presses.push_back({names[at++].c_str(), keys::PAD_5, FLAG_RIGHT_SHIFT});
    // The page names this press Ctrl-Home, although the key pressed is the 7 of the keypad.
    presses.push_back({names[at++].c_str(), keys::PAD_7, FLAG_CTRL});
    return presses;
}

// One set of answers to all the pages, in a form that can be turned both into --set arguments and
// into key presses. The style and the word processor are positions counted from 0, and hot key
// number page * 3 + slot belongs to that slot of that page.
struct Choices {
    uint8_t color_style;
    uint8_t wp_index;
    NamedPress hot_keys[HOT_KEY_COUNT];
    std::string directory;  // as typed
};

// Picks only answers that the pages accept, so that neither way of entering them may end in a
// refusal.
Choices random_choices(std::mt19937& random) {
    const std::vector<NamedPress> presses = named_presses();
    Choices choices{
        static_cast<uint8_t>(random() % 3), static_cast<uint8_t>(random() % 13), {}, {}};
    for (size_t page = 0; page < 2; ++page) {
        for (size_t slot = 0; slot < 3; ++slot) {
            NamedPress pick;
            bool repeated = true;
            // Draws again until the key differs from those already in the same page, since a page
            // with a repeated key cannot be left. At most 2 of the 113 presses are ruled out, so
            // the loop soon ends. The other page is not looked at.
            while (repeated) {
                pick = presses[random() % presses.size()];
                repeated = false;
                for (size_t other = 0; other < slot; ++other)
                    repeated |= std::string(choices.hot_keys[page * 3 + other].name) == pick.name;
            }
            choices.hot_keys[page * 3 + slot] = pick;
        }
    }
    // Gives 0 or 3 to 78 characters, the lengths the page takes: 3 + 75 is 78, and a text of 1 or
    // 2 characters would be refused as too short.
    const size_t length = random() % 4 == 0 ? 0 : 3 + random() % 76;
    for (size_t i = 0; i < length; ++i)
        choices.directory += PRINTABLE[random() % PRINTABLE.size()];
    return choices;
}

// The pages as a user goes through them from the built-in settings, each key pressed.
Bytes typed_into_the_pages(const Choices& choices) {
    // Builds the key presses for the whole visit first and runs the program on them afterwards,
    // starting from a built-in file in the emulated PC. The result is the reference that --set has
    // to match byte for byte.
    harness::TestPc pc;
    pc.write_file("LEXIMOR.CFG", built_in_image());
    const char* defaults[HOT_KEY_COUNT] = {"Alt-D", "Alt-W", "Alt-M", "Ctrl-D", "Ctrl-B", "Ctrl-A"};
    pc.key(keys::ENTER);  // colours
    // The highlight is moved from the first entry, so the number of Downs is the style itself.
    // Enter is pressed only for a style that differs from the built-in one; style 2 gives Down,
    // Down, Enter.
    for (int i = 0; i < choices.color_style; ++i)
        pc.key(keys::DOWN);
    if (choices.color_style != BUILT_IN_CONFIG.color_style) pc.key(keys::ENTER);
    pc.key(keys::ESC).key(keys::ENTER);  // word processor
    // The same count from the top of the list. Index 12 is the built-in Other, so it takes twelve
    // Downs and no Enter, while index 2 takes two Downs and an Enter.
    for (int i = 0; i < choices.wp_index; ++i)
        pc.key(keys::DOWN);
    if (choices.wp_index != BUILT_IN_CONFIG.wp_index) pc.key(keys::ENTER);
    pc.key(keys::ESC);
    // The two hot-key pages work alike: Enter opens the page, three answers follow and Escape
    // leaves it. Escape works because random_choices() gives each page three different keys.
    for (size_t page = 0; page < 2; ++page) {
        pc.key(keys::ENTER);
        for (size_t slot = 0; slot < 3; ++slot) {
            const NamedPress& press = choices.hot_keys[page * 3 + slot];
            // A key the slot holds already is not pressed again.
            if (std::string(press.name) == defaults[page * 3 + slot]) {
                // Down passes over the slot and keeps its key.
                pc.key(keys::DOWN);
            } else {
                // No Down follows the press: the script counts on the page moving to the next slot
                // by itself once it has taken a key.
                pc.key(press.key, press.shift_flags);
            }
        }
        pc.key(keys::ESC);
    }
    // Typing goes between two presses of Enter, one to begin and one to accept. For an empty
    // directory Down steps past the field, and both ways end on Save for the Enter that follows.
    if (!choices.directory.empty()) {
        pc.key(keys::ENTER).text(choices.directory).key(keys::ENTER);
    } else {
        pc.key(keys::DOWN);
    }
    pc.key(keys::ENTER);  // Save, then exit
    // A tone is how a page refuses a press. Without this check a refused key would show up only as
    // a difference in the bytes, far from its cause.
    pc.on_tone([](harness::TestPc&) { ADD_FAILURE() << "a tone"; });
    const harness::RunResult result = pc.run(run_program);
    // The program has to end by itself with code 0, which shows that the keys led all the way
    // through the pages to the exit and that the file read next is the one it saved.
    EXPECT_EQ(result.ending, harness::Ending::terminated);
    EXPECT_EQ(result.return_code, 0);
    return pc.read_file("LEXIMOR.CFG");
}

// Holds --set to the program's own behaviour: the same answers go in once as arguments and once as
// key presses, and both files must agree in every byte, the checksum and the bytes behind the
// terminators included.
TEST(Settings, SetGivesTheBytesOfTheSameChoicesTypedIntoThePages) {
    std::mt19937 random(2026);
    for (int round = 0; round < 40; ++round) {
        const Choices choices = random_choices(random);
        TemporaryDirectory directory;
        write_bytes(directory.file(), built_in_image());
        std::vector<std::string> arguments = {
            "--set", "color-style=" + std::string(1, static_cast<char>('a' + choices.color_style)),
            "word-processor=" + std::to_string(choices.wp_index), "directory=" + choices.directory};
        // The hot keys begin at index 2 of SETTINGS, after the colour style and the word
        // processor, and stand in the order of Choices::hot_keys.
        for (size_t i = 0; i < HOT_KEY_COUNT; ++i)
            arguments.push_back(std::string(settings::SETTINGS[2 + i].name) + "=" +
                                choices.hot_keys[i].name);
        const Output set = lxconfig(directory.path, arguments);
        ASSERT_EQ(set.code, 0) << set.err;
        EXPECT_EQ(read_bytes(directory.file()), typed_into_the_pages(choices)) << "round " << round;
        // Besides the bytes, the directory must hold no other file once the save is done.
        EXPECT_EQ(entries(directory.path), std::vector<std::string>{"LEXIMOR.CFG"});
    }
}

// Shows how freely a value may be written and what is stored for it. Names and texts match in any
// case, while a directory keeps the case and the blanks it was given, and gets a closing backslash
// only if it lacks one.
TEST(Settings, ValuesByLetterNumberOrTextInAnyCase) {
    struct Case {
        std::string assignment;
        std::string shown;
    };
    const Case cases[] = {
        {"color-style=b", "color-style = B: black on white"},
        {"color-style=2", "color-style = C: white on black"},
        {"COLOR-STYLE= White On Blue ", "color-style = A: white on blue"},
        {"color-style=b: black on white", "color-style = B: black on white"},
        {"word-processor=wordperfect 5.x", "word-processor = WordPerfect 5.x"},
        {"word-processor=0", "word-processor = Display Write 4"},
        {"primary.options-menu=alt-hyphen", "primary.options-menu = Alt-hyphen"},
        {"primary.options-menu=rshift-f12", "primary.options-menu = RShift-F12"},
        {"alternate.word-definition=Ctrl-Space", "alternate.word-definition = Ctrl-Space"},
        {"alternate.word-definition=Ctrl-[", "alternate.word-definition = Ctrl-["},
        {"directory=d:\\words", "directory = d:\\words\\"},
        {"directory=C:\\", "directory = C:\\"},
        {"directory=   ", "directory =    \\"},
        {"directory=", "directory = "},
        // As --show prints them: the value is what follows "NAME = ", exactly.
        {"directory = ", "directory = "},
        {"directory = C:\\X\\", "directory = C:\\X\\"},
        {"directory =  C:\\X", "directory =  C:\\X\\"},
        {"directory=  ab", "directory =   ab\\"},
        {"word-processor = Microsoft Word", "word-processor = Microsoft Word"},
        {"directory=" + std::string(78, 'x'), "directory = " + std::string(78, 'x') + "\\"},
        {"directory=" + std::string(78, 'y') + "\\", "directory = " + std::string(78, 'y') + "\\"},
    };
    // Each case gets a new file with the built-in settings, so a value set by one case cannot help
    // the next to pass.
    for (const Case& c : cases) {
        TemporaryDirectory directory;
        write_bytes(directory.file(), built_in_image());
        const Output set = lxconfig(directory.path, {"--set", c.assignment});
        EXPECT_EQ(set.code, 0) << c.assignment << ": " << set.err;
        const Output shown = lxconfig(directory.path, {"--show"});
        // The line end belongs to what is searched for: without it \"directory = \" would also be
        // found in front of a longer directory, and the cases with an empty value would prove
        // nothing.
        EXPECT_NE(shown.out.find(c.shown + "\n"), std::string::npos) << c.assignment << "\n"
                                                                     << shown.out;
    }
}

// ---- refusals ----------------------------------------------------------------------------

TEST(Settings, EveryRefusalNamesTheSettingExitsWith2AndWritesNothing) {
    // The message need only occur somewhere in standard error, so a case can quote the part that
    // matters and leave out the lists that follow it.
    struct Case {
        std::vector<std::string> assignments;
        const char* message;
    };
    const Case cases[] = {
        {{"colour=A"},
         "lxconfig: colour: no such setting; the settings are color-style, word-processor, "},
        {{"color-style"}, "lxconfig: color-style: not NAME=VALUE; nothing written\n"},
        {{"color-style=D"},
         "lxconfig: color-style: 'D' is no colour style; the page offers A, B or C"},
        {{"color-style=3"}, "lxconfig: color-style: '3' is no colour style"},
        {{"word-processor=13"},
         "lxconfig: word-processor: '13' is not on the page; it offers a number (0 to 12)"},
        {{"word-processor=Word"}, "lxconfig: word-processor: 'Word' is not on the page"},
        // The page's tone, or what else it did with the press.
        {{"primary.word-definition=D"},
         "lxconfig: primary.word-definition: the page refuses D as a hot key (it beeps); a hot "
         "key"},
        {{"primary.word-definition=Ctrl-Alt-D"},
         "lxconfig: primary.word-definition: the page refuses Ctrl-Alt-D as a hot key (it beeps);"},
        {{"primary.word-definition=Shift-D"}, "the page refuses Shift-D as a hot key (it beeps)"},
        {{"primary.phrase-capture=Escape"}, "the page refuses Escape as a hot key; a hot key is"},
        {{"primary.phrase-capture=Ctrl-Enter"}, "the page refuses Ctrl-Enter as a hot key; a hot"},
        {{"primary.phrase-capture=up"}, "the page refuses up as a hot key; a hot key is"},
        {{"primary.word-definition=Ctrl-Alt-F1"},
         "the page takes Ctrl-Alt-F1 as Alt-F1: ask for that"},
        {{"primary.word-definition=Shift-F1"},
         "the page takes Shift-F1 as LShift-F1: ask for that"},
        // Keys the PC makes no keystroke of: the page never sees them.
        {{"primary.word-definition=Ctrl-4"},
         "lxconfig: primary.word-definition: the PC gives no keystroke for Ctrl-4, so the page "
         "never sees it; a hot key is"},
        {{"alternate.phrase-capture=Ctrl-="}, "the PC gives no keystroke for Ctrl-="},
        {{"primary.options-menu=Alt-pad-5"}, "the PC gives no keystroke for Alt-pad-5"},
        {{"alternate.options-menu=Hyper-Q"},
         "lxconfig: alternate.options-menu: no key is named Hyper-Q"},
        {{"primary.word-definition=Alt-W"},
         "lxconfig: primary.word-definition and primary.phrase-capture: both would be Alt-W; the "
         "three hot keys"},
        {{"alternate.phrase-capture=Alt-X", "alternate.options-menu=Alt-X"},
         "lxconfig: alternate.phrase-capture and alternate.options-menu: both would be Alt-X"},
        {{"directory=C:"},
         "lxconfig: directory: \"C:\" is too short: the page takes no directory (empty) or 3 to "
         "78"},
        {{"directory=A"}, "lxconfig: directory: \"A\" is too short"},
        {{"directory=" + std::string(79, 'x')},
         "lxconfig: directory: the page takes at most 78 characters"},
        {{"directory=C:\tWORDS"},
         "lxconfig: directory: only the characters a key types, blank to ~,"},
        {{"directory=C:\\W\xC3\xB6RDS"}, "lxconfig: directory: only the characters a key types"},
        {{"color-style=B", "color-style=C"},
         "lxconfig: color-style: given twice; nothing written\n"},
        // A refusal late in the script: the pages before it changed nothing on disk.
        {{"color-style=C", "word-processor=2", "alternate.options-menu=F1"},
         "the page refuses F1 as a hot key (it beeps)"},
        {{"color-style=C", "primary.options-menu=Alt-X", "directory=ab"}, "\"ab\" is too short"},
    };
    // Each case runs twice, over an existing file and with --create in an empty directory. The
    // first shows that a refusal leaves the bytes alone, the second that it does not leave a new
    // file behind.
    for (bool create : {false, true}) {
        for (const Case& c : cases) {
            TemporaryDirectory directory;
            if (!create) write_bytes(directory.file(), built_in_image());
            std::vector<std::string> arguments = {"--set"};
            if (create) arguments.push_back("--create");
            // The assignments come after --create, so the option is read before the values it
            // applies to.
            arguments.insert(arguments.end(), c.assignments.begin(), c.assignments.end());
            const Output set = lxconfig(directory.path, arguments);
            EXPECT_EQ(set.code, 2) << c.message;
            EXPECT_NE(set.err.find(c.message), std::string::npos) << set.err;
            // The ending is the same for all these refusals, whatever was wrong and however many
            // values before it were good.
            EXPECT_TRUE(set.err.ends_with("; nothing written\n")) << set.err;
            if (create) {
                EXPECT_TRUE(entries(directory.path).empty()) << c.message;
            } else {
                EXPECT_EQ(entries(directory.path), std::vector<std::string>{"LEXIMOR.CFG"});
                EXPECT_EQ(read_bytes(directory.file()), built_in_image()) << c.message;
            }
        }
    }
}

TEST(Settings, AMissingOrInvalidFileIsReplacedOnlyWithCreate) {
    Bytes bad_sum = built_in_image();
    // Flipping the lowest bit of one byte raises the sum of the bytes by 1, from 1D6Bh to 1D6Ch,
    // while the stored checksum stays. Those are the two numbers in the message expected below.
    bad_sum[40] ^= 1;
    struct Case {
        // No value means that there is no file at all, and empty Bytes mean a file of length 0.
        // The command tells them apart: the first is missing, the second is invalid because it is
        // too short.
        std::optional<Bytes> file;
        const char* message;
        int code;
    };
    const Case cases[] = {
        {std::nullopt, "lxconfig: LEXIMOR.CFG: missing", settings::EXIT_MISSING},
        {Bytes{}, "lxconfig: LEXIMOR.CFG is invalid: too short (0 of 252 bytes)",
         settings::EXIT_INVALID},
        {Bytes(251, 0), "lxconfig: LEXIMOR.CFG is invalid: too short (251 of 252 bytes)",
         settings::EXIT_INVALID},
        {bad_sum, "lxconfig: LEXIMOR.CFG is invalid: checksum 1D6Bh stored, the bytes sum to 1D6Ch",
         settings::EXIT_INVALID},
    };
    for (const Case& c : cases) {
        TemporaryDirectory directory;
        if (c.file) write_bytes(directory.file(), *c.file);
        // First without --create: the exit code names the problem, the message points to the
        // option, and the bad file must stay as it is.
        const Output refused = lxconfig(directory.path, {"--set", "color-style=B"});
        EXPECT_EQ(refused.code, c.code);
        EXPECT_EQ(refused.err,
                  std::string(c.message) +
                      "; nothing written (--create starts from the built-in settings)\n");
        // A refused --set must not bring a missing file into being, nor remove one that is
        // damaged.
        EXPECT_EQ(fs::exists(directory.file()), c.file.has_value());
        if (c.file) {
            EXPECT_EQ(read_bytes(directory.file()), *c.file);
        }

        // The same assignment with --create succeeds over every one of these files, because it
        // starts from the built-in settings and not from the damaged bytes.
        const Output created = lxconfig(directory.path, {"--set", "--create", "color-style=B"});
        EXPECT_EQ(created.code, 0) << created.err;
        Bytes expected = built_in_image();
        // Style 1 is B. The rest of the expected file is the built-in image with its checksum made
        // to fit again, so nothing of the damaged file may have come through.
        expected[offsetof(ConfigImage, color_style)] = 1;
        EXPECT_EQ(read_bytes(directory.file()), seal(expected));
        EXPECT_EQ(entries(directory.path), std::vector<std::string>{"LEXIMOR.CFG"});
    }
    // --create alone writes the built-in image.
    TemporaryDirectory empty;
    EXPECT_EQ(lxconfig(empty.path, {"--set", "--create"}).code, 0);
    EXPECT_EQ(read_bytes(empty.file()), built_in_image());
}

TEST(Settings, AFailedSaveExitsWith1AndLeavesTheFile) {
    TemporaryDirectory directory;
    write_bytes(directory.file(), built_in_image());
    // A read-only file is never saved over (root included).
    fs::permissions(directory.file(), fs::perms(0444));
    const Output set = lxconfig(directory.path, {"--set", "color-style=C"});
    EXPECT_EQ(set.code, 1);
    EXPECT_EQ(set.err,
              "lxconfig: LEXIMOR.CFG: the save failed: the file is read-only; the file is as it "
              "was\n");
    EXPECT_EQ(read_bytes(directory.file()), built_in_image());
}

// A save that fails says the cause and what the system said: here a limit
// on the size of files, which the write meets after 100 bytes (as any user).
TEST(Settings, AFailedSaveSaysWhatTheSystemSaid) {
    TemporaryDirectory directory;
    write_bytes(directory.file(), built_in_image());
    // The limit holds while the lambda runs, and the command's Output is handed back through it.
    // The file has 252 bytes, so a write that stops at 100 fails part of the way.
    const Output set = harness::with_file_size_limit(100, [&] {
        return lxconfig(directory.path, {"--set", "color-style=C"});
    });
    EXPECT_EQ(set.code, settings::EXIT_FAILED);
    // The wording comes from strerror and not from a literal, since the text for EFBIG differs
    // between systems.
    EXPECT_EQ(set.err, "lxconfig: LEXIMOR.CFG: the save failed: the disk is full (" +
                           std::string(std::strerror(EFBIG)) + "); the file is as it was\n");
    EXPECT_EQ(read_bytes(directory.file()), built_in_image());
    // The part that was written before the limit must be gone too, not left beside the old file.
    EXPECT_EQ(entries(directory.path), std::vector<std::string>{"LEXIMOR.CFG"});
}

// ---- what a script expects: standard input, several names, the built-in
// values, a dry run, a rule for a value ----------------------------------------------------------

TEST(Settings, WhatAScriptExpects) {
    // One command line each, with what it reads and what it must give. Standard output is compared
    // exactly and standard error by its beginning, except that an empty err demands an empty
    // stream.
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int code;
        std::string out;
        std::string err;                // how standard error starts
        std::vector<std::string> file;  // lines --show then prints; none: the file unchanged
    };
    using settings::EXIT_FAILED, settings::EXIT_REFUSED;
    const std::string rule = "# " + std::string(settings::DIRECTORY_RULE) + "\n";
    const Case cases[] = {
        // --set -: the lines of standard input, as --show prints them; '#'
        // and empty lines passed over, a line end of CR LF too.
        {{"--set", "-"},
         "color-style = B: black on white\n# color-style: a note\n\ndirectory = \r\n",
         0,
         "",
         "",
         {"color-style = B: black on white\n", "directory = \n"}},
        {{"--set", "-", "word-processor=2"},
         "directory = D:\\W\\",
         0,
         "",
         "",
         {"word-processor = Microsoft Word\n", "directory = D:\\W\\\n"}},
        {{"--set", "-"}, "", 0, "", "", {}},
        {{"--set", "-", "-"},
         "",
         EXIT_REFUSED,
         "",
         "lxconfig: '-' (standard input) given twice; nothing written\n",
         {}},
        {{"--set", "-"},
         "color-style=B\ncolour=A\n",
         EXIT_REFUSED,
         "",
         "lxconfig: colour: no such setting",
         {}},
        {{"--set", "-", "color-style=A"},
         "color-style=B\n",
         EXIT_REFUSED,
         "",
         "lxconfig: color-style: given twice; nothing written\n",
         {}},
        {{"--set", ""},
         "",
         EXIT_REFUSED,
         "",
         "lxconfig: an empty argument is no NAME=VALUE; nothing written\n",
         {}},
        // --get of several: one value a line, in the order asked; all or none.
        {{"--get", "directory", "color-style", "primary.word-definition"},
         "",
         0,
         "C:\\X\\\nC: white on black\nAlt-X\n",
         "",
         {}},
        {{"--get", "directory", "directory"}, "", 0, "C:\\X\\\nC:\\X\\\n", "", {}},
        {{"--get", "color-style", "colour"},
         "",
         EXIT_REFUSED,
         "",
         "lxconfig: colour: no such setting",
         {}},
        // Back to the built-in values, typed into the pages.
        {{"--unset", "color-style", "directory"},
         "",
         0,
         "",
         "",
         {"color-style = A: white on blue\n", "directory = \n"}},
        {{"--unset", "primary.word-definition"},
         "",
         0,
         "",
         "",
         {"primary.word-definition = Alt-D\n"}},
        {{"--unset", "primary.phrase-capture"}, "", 0, "", "", {}},
        {{"--unset", "colour"}, "", EXIT_REFUSED, "", "lxconfig: colour: no such setting", {}},
        // A dry run: what would change, as --show prints it; nothing written.
        {{"--set", "--dry-run", "color-style=a", "directory=c:\\w", "word-processor=12"},
         "",
         0,
         "color-style = A: white on blue\ndirectory = c:\\w\\\n",
         "",
         {}},
        {{"--set", "--dry-run", "color-style=C"}, "", 0, "", "", {}},
        {{"--set", "--dry-run", "primary.word-definition=D"},
         "",
         EXIT_REFUSED,
         "",
         "lxconfig: primary.word-definition: the page refuses D as a hot key",
         {}},
        {{"--set", "--dry-run", "alternate.options-menu=Ctrl-D"},
         "",
         EXIT_REFUSED,
         "",
         "lxconfig: alternate.word-definition and alternate.options-menu: both would be Ctrl-D",
         {}},
        {{"--unset", "--dry-run", "primary.word-definition"},
         "",
         0,
         "primary.word-definition = Alt-D\n",
         "",
         {}},
        {{"--set", "--dry-run", "-"}, "directory = C:\\Y\\\n", 0, "directory = C:\\Y\\\n", "", {}},
        // Where a rule says it, the rule as a line no value is.
        {{"--values", "directory"}, "", 0, rule, "", {}},
    };
    // The cases are independent, since each one starts from the same newly made file.
    for (const Case& c : cases) {
        std::string line;
        // Builds the command line with each word in brackets, so that a failure shows an empty
        // argument or a blank inside one.
        for (const std::string& word : c.arguments)
            line += " [" + word + "]";
        TemporaryDirectory directory;
        ASSERT_EQ(lxconfig(directory.path, {"--set", "--create", "color-style=C", "directory=C:\\X",
                                            "primary.word-definition=Alt-X"})
                      .code,
                  0);
        const Bytes before = read_bytes(directory.file());
        const Output got = lxconfig(directory.path, c.arguments, c.input);
        EXPECT_EQ(got.code, c.code) << line << "\n" << got.err;
        EXPECT_EQ(got.out, c.out) << line;
        if (c.err.empty()) {
            EXPECT_EQ(got.err, "") << line;
        } else {
            EXPECT_TRUE(got.err.starts_with(c.err)) << line << "\n" << got.err;
        }
        // No expected lines means that the file must be the same byte for byte, which is what
        // holds for refusals, dry runs and commands that only read.
        if (c.file.empty()) {
            EXPECT_EQ(read_bytes(directory.file()), before) << line;
        } else {
            const std::string shown = lxconfig(directory.path, {"--show"}).out;
            for (const std::string& expected : c.file)
                EXPECT_NE(shown.find(expected), std::string::npos)
                    << line << ": " << expected << "\n"
                    << shown;
        }
        EXPECT_EQ(entries(directory.path), std::vector<std::string>{"LEXIMOR.CFG"}) << line;
    }
}

// --get: what no name says leaves the others unprinted too, so that no line
// stands in another's place.
TEST(Settings, GetOfSeveralPrintsAllOrNone) {
    TemporaryDirectory directory;
    Bytes bytes = built_in_image();
    // Style 7 is not on the page, but the checksum is made to fit, so the file is valid and only
    // this one value has no name. That gives EXIT_FAILED and not the code of an invalid file.
    bytes[offsetof(ConfigImage, color_style)] = 7;
    write_bytes(directory.file(), seal(bytes));
    // The directory is asked for first and could be printed, yet standard output must stay empty.
    // This shows that all the values are found before the first one is written.
    const Output got = lxconfig(directory.path, {"--get", "directory", "color-style"});
    EXPECT_EQ(got.code, settings::EXIT_FAILED);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "lxconfig: color-style: stored 7, no style of the page (A, B or C)\n");
    // With two values that can be named, the empty directory still takes up a line of its own, so
    // a script can count on the second line being the word processor.
    EXPECT_EQ(lxconfig(directory.path, {"--get", "directory", "word-processor"}).out, "\nOther\n");
}

// The round trip a script makes: what --show printed, given back on standard
// input after other changes, gives the settings back as --show says them.
TEST(Settings, ShowSavedAndSetFromStandardInputRestoresTheSettings) {
    std::mt19937 random(25);
    for (int round = 0; round < 20; ++round) {
        const Choices choices = random_choices(random);
        TemporaryDirectory directory;
        std::vector<std::string> arguments = {
            "--set", "--create",
            "color-style=" + std::string(1, static_cast<char>('a' + choices.color_style)),
            "word-processor=" + std::to_string(choices.wp_index), "directory=" + choices.directory};
        for (size_t i = 0; i < HOT_KEY_COUNT; ++i)
            arguments.push_back(std::string(settings::SETTINGS[2 + i].name) + "=" +
                                choices.hot_keys[i].name);
        ASSERT_EQ(lxconfig(directory.path, arguments).code, 0);
        const Output saved = lxconfig(directory.path, {"--show"});
        ASSERT_EQ(saved.code, 0) << saved.err;

        // Puts all the settings back first. Otherwise a --set from standard input that did nothing
        // would pass, because the file would still hold the saved values.
        std::vector<std::string> every_setting = {"--unset"};
        for (const settings::Setting& setting : settings::SETTINGS)
            every_setting.push_back(setting.name);
        ASSERT_EQ(lxconfig(directory.path, every_setting).code, 0);
        // The saved text goes in unchanged as standard input, in the form \"NAME = VALUE\" with
        // blanks around the sign.
        const Output restored = lxconfig(directory.path, {"--set", "-"}, saved.out);
        EXPECT_EQ(restored.code, 0) << saved.out << restored.err;
        EXPECT_EQ(lxconfig(directory.path, {"--show"}).out, saved.out) << "round " << round;
    }
}

// Each problem of the file has an exit code of its own, the same for every
// command that reads the file; a dry run of --create makes no file.
TEST(Settings, EachProblemOfTheFileHasItsOwnExitCode) {
    Bytes bad_sum = built_in_image();
    // The same damage as a single flipped bit elsewhere in these tests: the length is right, and
    // only the sum no longer fits.
    bad_sum[40] ^= 1;
    struct File {
        const char* what;
        // Brings about the problem at the path it is given. For a missing file it does nothing,
        // since each directory starts out empty.
        std::function<void(const fs::path&)> make;
        int code;
    };
    const File files[] = {
        {"missing", [](const fs::path&) {}, settings::EXIT_MISSING},
        {"invalid", [&](const fs::path& file) { write_bytes(file, bad_sum); },
         settings::EXIT_INVALID},
        {"too short", [](const fs::path& file) { write_bytes(file, Bytes(10, 1)); },
         settings::EXIT_INVALID},
        // A folder of that name may not be opened as a file, by root either.
        {"a folder", [](const fs::path& file) { fs::create_directory(file); },
         settings::EXIT_ACCESS_DENIED},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"--check"},
        {"--show"},
        {"--show", "--json"},
        {"--get", "directory"},
        {"--set", "color-style=B"},
        {"--unset", "color-style"},
        {"--set", "--dry-run", "color-style=B"},
    };
    // Every problem is tried with every command. A command that reads the file in a way of its
    // own, and so gives another code, is caught here.
    for (const File& file : files) {
        for (const std::vector<std::string>& command : commands) {
            TemporaryDirectory directory;
            file.make(directory.file());
            // Taken after the problem is made, because the list differs from one to the next:
            // nothing for a missing file, one name for the others.
            const std::vector<std::string> before = entries(directory.path);
            const Output got = lxconfig(directory.path, command);
            EXPECT_EQ(got.code, file.code) << file.what << " " << command.front() << got.err;
            EXPECT_EQ(entries(directory.path), before) << file.what << " " << command.front();
        }
    }
    TemporaryDirectory directory;
    // Nothing is on disk to compare with, so the dry run lists all nine settings and not just the
    // one that was asked for.
    const Output dry =
        lxconfig(directory.path, {"--set", "--create", "--dry-run", "color-style=B"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(dry.out,
              "color-style = B: black on white\n"
              "word-processor = Other\n"
              "primary.word-definition = Alt-D\n"
              "primary.phrase-capture = Alt-W\n"
              "primary.options-menu = Alt-M\n"
              "alternate.word-definition = Ctrl-D\n"
              "alternate.phrase-capture = Ctrl-B\n"
              "alternate.options-menu = Ctrl-A\n"
              "directory = \n");
    EXPECT_TRUE(entries(directory.path).empty());
    // Standard input that cannot be read.
    std::FILE* folder = std::fopen("/", "r");
    ASSERT_NE(folder, nullptr);
    // Calls the inner function directly, because the wrapper can only make an input out of a
    // string.
    const Output unread = lxconfig_reading(folder, directory.path, {"--set", "--create", "-"});
    std::fclose(folder);
    EXPECT_EQ(unread.code, settings::EXIT_UNREADABLE);
    EXPECT_TRUE(unread.err.starts_with("lxconfig: cannot read standard input: ")) << unread.err;
    EXPECT_TRUE(entries(directory.path).empty());
}

// ---- --show and --check of damaged files ------------------------------------------------------

TEST(Settings, ShowAndCheckOfASoundFile) {
    // Fixes the exact text for a sound file: one line for each setting in the order of the table,
    // no '#' lines, and a blank left after the sign when the directory is empty.
    TemporaryDirectory directory;
    write_bytes(directory.file(), built_in_image());
    const Output shown = lxconfig(directory.path, {"--show"});
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out,
              "color-style = A: white on blue\n"
              "word-processor = Other\n"
              "primary.word-definition = Alt-D\n"
              "primary.phrase-capture = Alt-W\n"
              "primary.options-menu = Alt-M\n"
              "alternate.word-definition = Ctrl-D\n"
              "alternate.phrase-capture = Ctrl-B\n"
              "alternate.options-menu = Ctrl-A\n"
              "directory = \n");
    EXPECT_EQ(lxconfig(directory.path, {"--show", "--json"}).out,
              "{\n"
              "  \"format\": 1,\n"
              "  \"valid\": true,\n"
              "  \"color-style\": \"A: white on blue\",\n"
              "  \"word-processor\": \"Other\",\n"
              "  \"primary.word-definition\": \"Alt-D\",\n"
              "  \"primary.phrase-capture\": \"Alt-W\",\n"
              "  \"primary.options-menu\": \"Alt-M\",\n"
              "  \"alternate.word-definition\": \"Ctrl-D\",\n"
              "  \"alternate.phrase-capture\": \"Ctrl-B\",\n"
              "  \"alternate.options-menu\": \"Ctrl-A\",\n"
              "  \"directory\": \"\",\n"
              "  \"notes\": []\n"
              "}\n");
    // For a sound file --check says nothing on either stream, so a script needs only its exit
    // code.
    const Output checked = lxconfig(directory.path, {"--check"});
    EXPECT_EQ(checked.code, 0);
    EXPECT_EQ(checked.out + checked.err, "");
}

TEST(Settings, ShowOfDamagedFilesSaysWhatIsThereWithoutReadingPastAField) {
    struct Case {
        const char* what;
        // Changes the built-in image in place before it is written. It may also change the length,
        // to make a file that is too long or too short.
        std::function<void(Bytes&)> damage;
        // If set, the checksum is made to fit after the damage, so the file passes as valid and
        // the fields are judged one by one. If not, the damage must be reported as an invalid
        // file.
        bool checksum_fixed;
        int code;
        std::vector<std::string> out_has;
        std::vector<std::string> out_lacks;
        const char* err;
    };
    // A name field is 14 bytes long: a capacity byte, 12 bytes of text and a terminator. The first
    // text byte is thus at name1 + 1, the terminator at name1 + 13 and the next field's capacity
    // byte at name1 + 14.
    const size_t name1 = offsetof(ConfigImage, hot_key_names);
    const size_t dir = offsetof(ConfigImage, dict_dir);
    const Case cases[] = {
        {"style and index out of range",
         [](Bytes& b) { b[33] = 17, b[34] = 13; },
         true,
         0,
         {"# color-style: stored 17, no style of the page (A, B or C)\n",
          "# word-processor: stored 13, no word processor of the page (0 to 12)\n"},
         {"color-style =", "word-processor ="},
         ""},
        {"a name without a terminator",
         [&](Bytes& b) {
             // Twelve letters fill the text with no NUL among them. The X then overwrites the
             // terminator, and the name must still be shown as twelve letters: a reader that ran
             // on to the next NUL would print the X, which out_lacks rules out.
             std::memcpy(&b[name1 + 1], "ABCDEFGHIJKL", 12);
             b[name1 + 13] = 'X';
             // The character Y has the code 89, which is the number the remark about the next
             // field has to give in place of 12.
             b[name1 + 14] = 'Y';  // the next field's capacity byte
         },
         true,
         0,
         {"primary.word-definition = Alt-D\n",
          "# primary.word-definition: its name \"ABCDEFGHIJKL\" has no terminator\n",
          "# primary.word-definition: the name stored beside it is \"ABCDEFGHIJKL\"\n",
          "# primary.phrase-capture: its name field's capacity byte is 89, not 12\n"},
         {"ABCDEFGHIJKLX"},
         ""},
        {"a directory without a terminator",
         [&](Bytes& b) { std::memset(&b[dir], 'Q', DICT_DIR_SIZE); },
         true,
         0,
         {"# directory: stored \"" + std::string(80, 'Q') +
          "\" without a terminator in its 80 bytes\n"},
         {"directory =", std::string(80, 'Q') + "\\x0C"},
         ""},
        {"directories the page never stores",
         [&](Bytes& b) { std::memcpy(&b[dir], "C:\\WORDS", 9); },
         true,
         0,
         {"# directory: stored \"C:\\\\WORDS\" without the closing backslash the page adds\n"},
         {"directory ="},
         ""},
        {"a key no press gives",
         [](Bytes& b) { b[232] = 0x10, b[233] = 0x20; },
         true,
         0,
         {"# primary.word-definition: stored key 10h 20h 00h (shift mask, scan code, character "
          "code), which no "
          "key gives on the page\n"},
         {"primary.word-definition ="},
         ""},
        {"a foreign header",
         [](Bytes& b) { b[0] = 2, b[2] = 'K'; },
         true,
         0,
         {"# header: word 0002h, text \"Konfig file for Definitions.\\x0D\\x0A\\x1A\"\n",
          "color-style = A"},
         {},
         ""},
        {"a 300-byte file",
         [](Bytes& b) { b.resize(300, 'Z'); },
         true,
         0,
         {"# the file is longer than 252 bytes: only the first 252 count, and a save writes 252\n"},
         {"Z"},
         ""},
        {"a wrong checksum",
         [](Bytes& b) { b[33] = 2; },
         false,
         settings::EXIT_INVALID,
         {"color-style = C: white on black\n"},
         {},
         "lxconfig: LEXIMOR.CFG is invalid: checksum 1D6Bh stored, the bytes sum to 1D6Dh\n"},
        {"a file of 40 bytes",
         [](Bytes& b) { b.resize(40); },
         false,
         settings::EXIT_INVALID,
         {"color-style = A: white on blue\nword-processor = Other\n"},
         {"directory", "primary"},
         "lxconfig: LEXIMOR.CFG is invalid: too short (40 of 252 bytes)\n"},
    };
    for (const Case& c : cases) {
        Bytes bytes = built_in_image();
        c.damage(bytes);
        if (c.checksum_fixed) {
            // The checksum covers the first 252 bytes only, so it is worked out on a copy cut to
            // that length. In the file of 300 bytes the 48 behind them stay as they are.
            Bytes head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), CONFIG_SIZE));
            seal(head);
            // Copies the head back over the front of the file; seal has changed it in place.
            std::copy(head.begin(), head.end(), bytes.begin());
        }
        TemporaryDirectory directory;
        write_bytes(directory.file(), bytes);
        const Output shown = lxconfig(directory.path, {"--show"});
        EXPECT_EQ(shown.code, c.code) << c.what;
        // An exact comparison: for a file that is valid, the remarks about its fields belong to
        // standard output and standard error stays empty.
        EXPECT_EQ(shown.err, c.err) << c.what;
        for (const std::string& text : c.out_has)
            EXPECT_NE(shown.out.find(text), std::string::npos) << c.what << ": " << text << "\n"
                                                               << shown.out;
        // Texts that must not appear, such as a NAME = VALUE line for a field that only gets a
        // remark, since --set would take such a line for a real value.
        for (const std::string& text : c.out_lacks)
            EXPECT_EQ(shown.out.find(text), std::string::npos) << c.what << ": " << text << "\n"
                                                               << shown.out;
        // --check has to agree with --show on the code and the message, but prints none of the
        // remarks.
        const Output checked = lxconfig(directory.path, {"--check"});
        EXPECT_EQ(checked.code, c.code) << c.what;
        EXPECT_EQ(checked.out, "");
        EXPECT_EQ(checked.err, c.err) << c.what;
        // Reading a damaged file must not mend it, whichever of the two commands was used.
        EXPECT_EQ(read_bytes(directory.file()), bytes) << c.what;
    }
    TemporaryDirectory empty;
    const Output missing = lxconfig(empty.path, {"--show"});
    EXPECT_EQ(missing.code, settings::EXIT_MISSING);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "lxconfig: LEXIMOR.CFG: missing\n");
}

// JSON says whether the file is valid, a missing one included, and carries
// what the bytes of an invalid one say.
TEST(Settings, JsonSaysWhetherTheFileIsValid) {
    TemporaryDirectory directory;
    // A missing file still gives a JSON object, with null for its settings, while the message goes
    // to standard error as usual. A program can therefore parse standard output without looking at
    // the code first.
    const Output missing = lxconfig(directory.path, {"--show", "--json"});
    EXPECT_EQ(missing.code, settings::EXIT_MISSING);
    EXPECT_EQ(missing.err, "lxconfig: LEXIMOR.CFG: missing\n");
    EXPECT_NE(missing.out.find(
                  "  \"valid\": false,\n  \"reason\": \"missing\",\n  \"color-style\": null,\n"),
              std::string::npos)
        << missing.out;

    Bytes bad_sum = built_in_image();
    // The style goes from 0 to 2 and the checksum is left alone, so the sum rises by 2, from 1D6Bh
    // to 1D6Dh. The object must say that the file is invalid and still show style C, which is what
    // its bytes hold.
    bad_sum[offsetof(ConfigImage, color_style)] = 2;
    write_bytes(directory.file(), bad_sum);
    const Output invalid = lxconfig(directory.path, {"--show", "--json"});
    EXPECT_EQ(invalid.code, settings::EXIT_INVALID);
    // The reason --check gives.
    EXPECT_NE(invalid.out.find("  \"valid\": false,\n"
                               "  \"reason\": \"checksum 1D6Bh stored, the bytes sum to 1D6Dh\",\n"
                               "  \"color-style\": \"C: white on black\",\n"),
              std::string::npos)
        << invalid.out;
}

// The manual page shows the JSON of the built-in settings: it must be what
// --show --json prints.
TEST(Settings, TheManualPageShowsTheJsonAsPrinted) {
    // The path comes from a macro given to the compiler by the build, so the test reads the page's
    // source and not an installed copy.
    std::ifstream page(LX_MANUAL_PAGE);
    ASSERT_TRUE(page) << LX_MANUAL_PAGE;
    std::string documented;
    bool in_section = false;
    bool in_example = false;
    for (std::string line; std::getline(page, line);) {
        // Each heading line switches the section on or off, so an example under another heading is
        // passed over.
        if (line.starts_with(".SH")) in_section = line == ".SH JSON";
        if (!in_section) continue;
        // The order of these three tests keeps the markers out of the text. The end marker is
        // looked for before a line is added, and the start marker after, so neither .EX nor .EE is
        // taken. The break ends the search after the first example of the section.
        if (line == ".EE" && in_example) break;
        if (in_example) documented += line + "\n";  // it holds no roff escapes
        if (line == ".EX") in_example = true;
    }
    TemporaryDirectory directory;
    write_bytes(directory.file(), built_in_image());
    EXPECT_EQ(lxconfig(directory.path, {"--show", "--json"}).out, documented);
}

TEST(Settings, GetPrintsTheValueAlone) {
    TemporaryDirectory directory;
    Bytes bytes = built_in_image();
    // Six characters and the terminator make 7 bytes. The directory begins with a blank, which a
    // --get that trimmed its values would lose.
    std::memcpy(&bytes[offsetof(ConfigImage, dict_dir)], " C:\\X\\", 7);
    write_bytes(directory.file(), seal(bytes));
    struct Case {
        const char* name;
        // The code and standard output have to match exactly, whereas err gives only the beginning
        // of the message, so the long list of settings need not be repeated.
        Output expected;
    };
    const Case cases[] = {
        {"color-style", {0, "A: white on blue\n", ""}},
        {"Primary.Options-Menu", {0, "Alt-M\n", ""}},
        {"directory", {0, " C:\\X\\\n", ""}},
        {"colour", {2, "", "lxconfig: colour: no such setting; the settings are color-style, "}},
    };
    for (const Case& c : cases) {
        const Output got = lxconfig(directory.path, {"--get", c.name});
        EXPECT_EQ(got.code, c.expected.code) << c.name;
        EXPECT_EQ(got.out, c.expected.out) << c.name;
        EXPECT_TRUE(got.err.starts_with(c.expected.err)) << c.name << ": " << got.err;
    }
    // What --get prints, --set takes back without changing a byte.
    const Output directory_value = lxconfig(directory.path, {"--get", "directory"});
    // Cuts off just the line end that --get adds. The leading blank stays, and since the argument
    // is built with a bare '=', --set takes that blank as part of the value.
    const std::string value = directory_value.out.substr(0, directory_value.out.size() - 1);
    EXPECT_EQ(lxconfig(directory.path, {"--set", "directory=" + value}).code, 0);
    EXPECT_EQ(read_bytes(directory.file()), seal(bytes));

    // A value no name says, and a file that is not sound: nothing on standard output.
    bytes[offsetof(ConfigImage, color_style)] = 7;
    write_bytes(directory.file(), seal(bytes));
    const Output unnamed = lxconfig(directory.path, {"--get", "color-style"});
    EXPECT_EQ(unnamed.code, 1);
    EXPECT_EQ(unnamed.out, "");
    EXPECT_EQ(unnamed.err, "lxconfig: color-style: stored 7, no style of the page (A, B or C)\n");
    bytes[250] ^= 0xFF;  // its checksum no longer fits
    write_bytes(directory.file(), bytes);
    // The setting asked for is undamaged, but the file as a whole is invalid, so --get refuses to
    // print any value from it.
    const Output invalid = lxconfig(directory.path, {"--get", "word-processor"});
    EXPECT_EQ(invalid.code, settings::EXIT_INVALID);
    EXPECT_EQ(invalid.out, "");
    EXPECT_TRUE(invalid.err.starts_with("lxconfig: LEXIMOR.CFG is invalid: checksum"))
        << invalid.err;
    fs::remove(directory.file());
    EXPECT_EQ(lxconfig(directory.path, {"--get", "word-processor"}).code, settings::EXIT_MISSING);
}

// Every value --values lists, --set takes, and --get then gives it back.
TEST(Settings, EveryListedValueIsTakenBySet) {
    TemporaryDirectory directory;
    // Keeps the list printed for the first hot key. It is empty until then, which is how the loop
    // knows whether the names have been tried already.
    std::string hot_keys_listed;
    for (const settings::Setting& setting : settings::SETTINGS) {
        const Output listed = lxconfig(directory.path, {"--values", setting.name});
        ASSERT_EQ(listed.code, 0) << setting.name << listed.err;
        // A directory has no list of values, only a rule on a line that starts with '#', so there
        // is nothing to feed to --set.
        if (setting.kind == settings::Kind::directory) {
            EXPECT_EQ(listed.out, "# " + std::string(settings::DIRECTORY_RULE) + "\n");
            continue;
        }
        // The six hot keys take the same names: each is tried once.
        if (setting.kind == settings::Kind::hot_key && !hot_keys_listed.empty()) {
            EXPECT_EQ(listed.out, hot_keys_listed) << setting.name;
            continue;
        }
        if (setting.kind == settings::Kind::hot_key) hot_keys_listed = listed.out;
        const std::vector<std::string> values = assignments(listed.out);
        // At least three values are needed by the step below, which takes the first three to fill
        // the other slots of a page.
        EXPECT_GE(values.size(), 3u) << setting.name;
        for (const std::string& value : values) {
            // Each value starts from the built-in file, so the keys set for the value before
            // cannot clash with this one.
            write_bytes(directory.file(), built_in_image());
            std::vector<std::string> arguments = {"--set", std::string(setting.name) + "=" + value};
            // The page's other two keys made different from this one.
            if (setting.kind == settings::Kind::hot_key) {
                // The division drops the remainder and so finds the first slot of the page. Hot
                // key 4 gives 4 / 3 * 3 = 3 and index 5 of SETTINGS, so the alternate page is at
                // indexes 5 to 7.
                const size_t first = 2 + setting.hot_key / 3 * 3;
                std::vector<std::string> others = {values[0], values[1], values[2]};
                // If the value under test is one of the three it is taken out, and two are left;
                // if not, all three stay. Either way there are enough for the two other slots, and
                // none equals the value.
                std::erase(others, value);
                for (size_t slot = first, taken = 0; slot < first + 3; ++slot) {
                    // Comparing addresses works because the loop variable is a reference into
                    // SETTINGS itself; a copy of the element would never match. The counter moves
                    // on only for the slots that get another key.
                    if (&settings::SETTINGS[slot] != &setting)
                        arguments.push_back(std::string(settings::SETTINGS[slot].name) + "=" +
                                            others[taken++]);
                }
            }
            const Output set = lxconfig(directory.path, arguments);
            ASSERT_EQ(set.code, 0) << value << ": " << set.err;
            // The listed text must come back unchanged, so a name that --set accepts but stores as
            // some other key is caught here.
            EXPECT_EQ(lxconfig(directory.path, {"--get", setting.name}).out, value + "\n");
        }
    }
    EXPECT_EQ(lxconfig(directory.path, {"--values", "colour"}).code, 2);
}

}  // namespace
