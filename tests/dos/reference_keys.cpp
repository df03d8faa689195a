// Types a key script into the emulated PC, runs LXCONFIG on it to its end
// and writes the LEXIMOR.CFG it leaves: what the DOS program must write for
// the same keys.
//
//   reference_keys KEY_SCRIPT OUTPUT_FILE [INITIAL_FILE]
//
// INITIAL_FILE: the LEXIMOR.CFG that lies in the current directory at the start.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/program.h"
#include "harness/harness.h"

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

bool load_script(harness::TestPc& pc, const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        const size_t blank = line.find(' ');
        const std::string verb = line.substr(0, blank);
        const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
        bool ok = false;
        if (verb == "key") {
            ok = add_key(pc, argument);
        } else if (verb == "text") {
            ok = !argument.empty();
            if (ok) pc.text(argument);
        }
        if (!ok) {
            std::fprintf(stderr, "%s:%d: cannot type '%s'\n", path, number, line.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s KEY_SCRIPT OUTPUT_FILE [INITIAL_FILE]\n", argv[0]);
        return 2;
    }
    harness::TestPc pc;
    if (!load_script(pc, argv[1])) return 2;
    if (argc == 4) {
        std::ifstream initial(argv[3], std::ios::binary);
        if (!initial) {
            std::fprintf(stderr, "cannot read %s\n", argv[3]);
            return 2;
        }
        pc.write_file("LEXIMOR.CFG", std::vector<uint8_t>(std::istreambuf_iterator<char>(initial),
                                                          std::istreambuf_iterator<char>()));
    }
    const harness::RunResult result = pc.run(run_program);
    if (result.ending != harness::Ending::terminated || result.return_code != 0) {
        std::fprintf(stderr, "LXCONFIG did not end with return code 0 after the script\n%s\n",
                     pc.screen_text().c_str());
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
    const std::vector<uint8_t> bytes = pc.read_file("LEXIMOR.CFG");
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
