// Types a key script into the emulated PC, runs LXCONFIG on it to its end
// and writes the LEXIMOR.CFG it leaves: what the DOS program must write for
// the same keys.  It can also write the screens the DOS program must show.
//
//   reference_keys [OPTIONS] KEY_SCRIPT OUTPUT_FILE
//     --initial FILE   the LEXIMOR.CFG that lies in the current directory at the start
//     --adapter KIND   vga (the default), ega, cga or mono: the PC set up as that adapter
//     --tail TEXT      the command tail, as DOS hands it over (" /L")
//     --screens FILE   the text page before each keystroke and at the end, each as
//                      4000 bytes of video memory, the cursor position and shape (words)
//     --json FILE      the same screens as the page's scripting hook shows them: a JSON
//                      list of {screen, attributes, cursor}
//     --save-fails     the disk takes no byte of the save: return code 1 is expected
//     --at-prompt      the PC as the Linux program and the web page start it, the
//                      cursor where a prompt on the last row left it; without it the
//                      screen was cleared first, as the DOSBox runs do
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "harness/harness.h"
#include "pc/emulated/display.h"

namespace {

using harness::PhysicalKey;
namespace keys = harness::keys;

// X key names, as the DOSBox run types them.
const std::map<std::string, PhysicalKey>& key_names() {
    static const std::map<std::string, PhysicalKey> names = [] {
        std::map<std::string, PhysicalKey> table = {
            {"Return", keys::ENTER},
            {"Escape", keys::ESC},
            {"Up", keys::UP},
            {"Down", keys::DOWN},
            {"Left", keys::LEFT},
            {"Right", keys::RIGHT},
            {"Home", keys::HOME},
            {"End", keys::END},
            {"Tab", keys::TAB},
            {"space", keys::SPACE},
            {"BackSpace", keys::BACKSPACE},
            {"Delete", keys::DELETE},
            {"Insert", keys::INSERT},
        };
        const PhysicalKey function_keys[] = {keys::F1, keys::F2,  keys::F3,  keys::F4,
                                             keys::F5, keys::F6,  keys::F7,  keys::F8,
                                             keys::F9, keys::F10, keys::F11, keys::F12};
        for (int i = 0; i < 12; ++i)
            table[std::string("F") + std::to_string(i + 1)] = function_keys[i];
        const PhysicalKey letters[] = {
            keys::A, keys::B, keys::C, keys::D, keys::E, keys::F, keys::G, keys::H, keys::I,
            keys::J, keys::K, keys::L, keys::M, keys::N, keys::O, keys::P, keys::Q, keys::R,
            keys::S, keys::T, keys::U, keys::V, keys::W, keys::X, keys::Y, keys::Z};
        for (int i = 0; i < 26; ++i)
            table[std::string(1, static_cast<char>('a' + i))] = letters[i];
        return table;
    }();
    return names;
}

const std::map<std::string, uint8_t> MODIFIERS = {
    {"alt", harness::FLAG_ALT},
    {"ctrl", harness::FLAG_CTRL},
    {"shift", harness::FLAG_LEFT_SHIFT},
    {"rshift", harness::FLAG_RIGHT_SHIFT},
};

// Adds `alt+x` and the like to the script; false for a name it does not know.
bool add_key(harness::TestPc& pc, const std::string& combination) {
    uint8_t flags = 0;
    std::string rest = combination;
    for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
        const auto modifier = MODIFIERS.find(rest.substr(0, plus));
        if (modifier == MODIFIERS.end()) return false;
        flags |= modifier->second;
        rest = rest.substr(plus + 1);
    }
    const auto key = key_names().find(rest);
    if (key == key_names().end()) return false;
    pc.key(key->second, flags);
    return true;
}

// A screen record: the text page, then the cursor position and shape.
void append_screen(std::vector<uint8_t>& screens, const harness::TestPc& pc) {
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            screens.push_back(pc.character_at(row, column));
            screens.push_back(pc.attribute_at(row, column));
        }
    }
    for (uint16_t word : {pc.cursor_position(), pc.cursor_shape()}) {
        screens.push_back(static_cast<uint8_t>(word));
        screens.push_back(static_cast<uint8_t>(word >> 8));
    }
}

// A screen record as JSON: the rows as the hosts show them (UTF-8), the
// attribute bytes, and the cursor.
void append_json(std::string& json, harness::TestPc& pc) {
    json += json.empty() ? "[\n" : ",\n";
    json += "{\"screen\": [";
    for (int row = 0; row < 25; ++row) {
        json += row == 0 ? "\"" : ", \"";
        for (int column = 0; column < 80; ++column) {
            const char32_t c = emulated::shown_character(pc.character_at(row, column));
            if (c == U'"' || c == U'\\') json += '\\';
            json += c < 0x80 ? std::string(1, static_cast<char>(c))
                             : emulated::cp437_utf8(pc.character_at(row, column));
        }
        json += '"';
    }
    json += "], \"attributes\": [";
    for (int row = 0; row < 25; ++row) {
        json += row == 0 ? "[" : ", [";
        for (int column = 0; column < 80; ++column) {
            if (column > 0) json += ',';
            json += std::to_string(pc.attribute_at(row, column));
        }
        json += ']';
    }
    const uint16_t position = pc.cursor_position();
    const int row = position >> 8, column = position & 0xFF;
    const bool visible =
        emulated::cursor_look(pc.cursor_shape(), emulated::cell_height(pc.machine())) !=
            emulated::CursorLook::hidden &&
        row < 25 && column < 80;
    json += "], \"cursor\": {\"row\": ";
    json += std::to_string(row);
    json += ", \"column\": ";
    json += std::to_string(column);
    json += visible ? ", \"visible\": true}}" : ", \"visible\": false}}";
}

// The records of one run, in both forms.
struct Records {
    std::vector<uint8_t> screens;
    std::string json;
    void add(harness::TestPc& pc) {
        append_screen(screens, pc);
        append_json(json, pc);
    }
};

bool load_script(harness::TestPc& pc, const char* path, Records* screens) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    auto record = [screens](harness::TestPc& at) { screens->add(at); };
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        const size_t blank = line.find(' ');
        const std::string verb = line.substr(0, blank);
        const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
        bool ok = false;
        if (verb == "point") {
            ok = !argument.empty();  // a name for the DOSBox run's record; no key
        } else if (verb == "key") {
            if (screens) pc.check(record);
            ok = add_key(pc, argument);
        } else if (verb == "text") {
            ok = !argument.empty();
            for (char character : argument) {
                if (screens) pc.check(record);
                pc.text(std::string(1, character));
            }
        }
        if (!ok) {
            std::fprintf(stderr, "%s:%d: cannot type '%s'\n", path, number, line.c_str());
            return false;
        }
    }
    return true;
}

std::optional<std::vector<uint8_t>> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// What a PC with this adapter answers: DOSBox's machine types as the program
// sees them (its VGA answers the EGA query as an EGA does).
std::optional<emulated::Settings> adapter_settings(const std::string& kind) {
    emulated::Settings settings;
    if (kind == "vga" || kind == "ega") return settings;
    if (kind == "cga") {
        settings.ega_answer = std::nullopt;
        return settings;
    }
    if (kind == "mono") {
        settings.video_mode = pc::MONO_TEXT_MODE;
        settings.ega_answer = std::nullopt;
        settings.cursor_shape = 0x0B0C;
        return settings;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string initial, adapter = "vga", tail, screens_path, json_path;
    bool has_tail = false;
    bool save_fails = false;
    bool at_prompt = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--save-fails" || argument == "--at-prompt") {
            (argument == "--save-fails" ? save_fails : at_prompt) = true;
            continue;
        }
        std::string* option = argument == "--initial"   ? &initial
                              : argument == "--adapter" ? &adapter
                              : argument == "--tail"    ? &tail
                              : argument == "--screens" ? &screens_path
                              : argument == "--json"    ? &json_path
                                                        : nullptr;
        if (option == nullptr) {
            positional.push_back(argument);
            continue;
        }
        if (++i == argc) positional.clear();
        if (i == argc) break;
        *option = argv[i];
        has_tail |= option == &tail;
    }
    std::optional<emulated::Settings> settings = adapter_settings(adapter);
    if (positional.size() != 2 || !settings) {
        std::fprintf(
            stderr,
            "usage: %s [--initial FILE] [--adapter vga|ega|cga|mono] [--tail TEXT] "
            "[--screens FILE] [--json FILE] [--save-fails] [--at-prompt] KEY_SCRIPT OUTPUT_FILE\n",
            argv[0]);
        return 2;
    }
    if (has_tail) settings->command_tail = tail;
    // The DOSBox runs clear the screen before the program starts: the cursor
    // stands at the top left.
    if (!at_prompt) settings->cursor_position = 0x0000;
    if (save_fails) settings->faults.push_back({emulated::FileService::write, 0, 0});
    harness::TestPc pc(*settings);
    Records screens;
    const bool recording = !screens_path.empty() || !json_path.empty();
    if (!load_script(pc, positional[0].c_str(), recording ? &screens : nullptr)) return 2;
    if (!initial.empty()) {
        std::optional<std::vector<uint8_t>> bytes = read_bytes(initial);
        if (!bytes) {
            std::fprintf(stderr, "cannot read %s\n", initial.c_str());
            return 2;
        }
        pc.write_file("LEXIMOR.CFG", *bytes);
    }
    const harness::RunResult result = pc.run(run_program);
    const int return_code = save_fails ? 1 : 0;
    if (result.ending != harness::Ending::terminated || result.return_code != return_code) {
        std::fprintf(stderr, "LXCONFIG did not end with return code %d after the script\n%s\n",
                     return_code, pc.screen_text().c_str());
        return 1;
    }
    if (pc.steps_left() != 0) {
        std::fprintf(stderr, "LXCONFIG ended with %zu steps of the script left\n", pc.steps_left());
        return 1;
    }
    if (!pc.file_exists("LEXIMOR.CFG")) {
        std::fprintf(stderr, "LXCONFIG left no LEXIMOR.CFG\n");
        return 1;
    }
    screens.add(pc);  // the exit
    if (!screens_path.empty() && !write_bytes(screens_path, screens.screens)) return 1;
    screens.json += "\n]\n";
    if (!json_path.empty() &&
        !write_bytes(json_path, std::vector<uint8_t>(screens.json.begin(), screens.json.end())))
        return 1;
    return write_bytes(positional[1], pc.read_file("LEXIMOR.CFG")) ? 0 : 1;
}
