// Runs lxconfig.exe in a console of its own, as a user would in a console
// window, and plays a script against it: key events written into the
// console's input (with their scan codes and modifier bits, modifier keys
// pressed and released around them), the console's cells read back.
//
//   console_driver [OPTIONS] SCRIPT -- PROGRAM [ARGUMENT...]
//     --directory DIR   the program's current directory
//     --size COLSxROWS  the console's size (80x25)
//     --screens FILE    reference_keys' screens for SCRIPT (--json): before each
//                       keystroke the console must show that screen, cell
//                       for cell, attributes and cursor included
//
// SCRIPT lines (blank lines and # comments skipped):
//   key [alt+|ctrl+|rctrl+|shift+|rshift+|ralt+]...NAME   a key pressed and released
//   text CHARACTERS        each typed on its key of the US layout
//   point NAME             nothing (a name for other runs of the same script)
//   wait TEXT              until TEXT stands somewhere on the screen
//   row N TEXT             row N reads TEXT (trailing blanks dropped)
//   attribute ROW COLUMN HEX   that cell's attribute
//   cursor ROW COLUMN | cursor hidden
//   window COLUMNS ROWS    the program's window sized so, as a user drags it
//   close                  the console closed, as a user closes its window
//   ends                   the program ends, whatever its code
//   exit CODE              the program ends with that code (after the script
//                          it must end with 0), and the console shows the
//                          user's screen again exactly as it was before
//                          (unless it was closed)
//
// Every wait is a poll of the cells with a deadline, never a fixed sleep.
// (console_driver --hold is the driver's own process that holds the console.)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int POLL_MS = 10;
constexpr int DEADLINE_MS = 20000;

class Session;
void abandon_session();

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "console_driver: %s\n", why.c_str());
    std::fflush(stderr);
    abandon_session();
    std::exit(1);
}

std::wstring wide(const std::string& text) {
    std::wstring out(text.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           out.data(), static_cast<int>(out.size()));
    out.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return out;
}

std::string utf8(const std::wstring& text) {
    std::string out(text.size() * 4 + 1, '\0');
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return out;
}

// A key of the PC keyboard as the console reports it.
struct Key {
    WORD virtual_key;
    WORD scan;
    bool enhanced;
    wchar_t unshifted;  // what it types alone (0: nothing)
    wchar_t shifted;    // with Shift
};

const std::map<std::string, Key>& named_keys() {
    static const std::map<std::string, Key> keys = [] {
        std::map<std::string, Key> table = {
            {"Return", {VK_RETURN, 0x1C, false, L'\r', L'\r'}},
            {"Escape", {VK_ESCAPE, 0x01, false, 0x1B, 0x1B}},
            {"Tab", {VK_TAB, 0x0F, false, L'\t', 0}},
            {"space", {VK_SPACE, 0x39, false, L' ', L' '}},
            {"BackSpace", {VK_BACK, 0x0E, false, 0x08, 0x08}},
            {"Up", {VK_UP, 0x48, true, 0, 0}},
            {"Down", {VK_DOWN, 0x50, true, 0, 0}},
            {"Left", {VK_LEFT, 0x4B, true, 0, 0}},
            {"Right", {VK_RIGHT, 0x4D, true, 0, 0}},
            {"Home", {VK_HOME, 0x47, true, 0, 0}},
            {"End", {VK_END, 0x4F, true, 0, 0}},
            {"Prior", {VK_PRIOR, 0x49, true, 0, 0}},
            {"Next", {VK_NEXT, 0x51, true, 0, 0}},
            {"Insert", {VK_INSERT, 0x52, true, 0, 0}},
            {"Delete", {VK_DELETE, 0x53, true, 0, 0}},
            {"F11", {VK_F11, 0x57, false, 0, 0}},
            {"F12", {VK_F12, 0x58, false, 0, 0}},
        };
        for (int i = 0; i < 10; ++i) {
            std::string name = "F";
            name += std::to_string(i + 1);
            table[name] =
                Key{static_cast<WORD>(VK_F1 + i), static_cast<WORD>(0x3B + i), false, 0, 0};
        }
        // The US layout's typing keys: letters, digits and the punctuation.
        const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
        const char* shifted_rows[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                      "|ZXCVBNM<>?"};
        const WORD first_scans[] = {0x02, 0x10, 0x1E, 0x2B};
        for (int row = 0; row < 4; ++row) {
            for (size_t i = 0; rows[row][i] != '\0'; ++i) {
                const char c = rows[row][i];
                WORD vk = 0;
                if (c >= 'a' && c <= 'z') vk = static_cast<WORD>(c - 'a' + 'A');
                if (c >= '0' && c <= '9') vk = static_cast<WORD>(c);
                table[std::string(1, c)] = Key{
                    vk == 0 ? static_cast<WORD>(VkKeyScanW(static_cast<wchar_t>(c)) & 0xFF) : vk,
                    static_cast<WORD>(first_scans[row] + i), false, static_cast<wchar_t>(c),
                    static_cast<wchar_t>(shifted_rows[row][i])};
            }
        }
        return table;
    }();
    return keys;
}

// The key that types `c` on the US layout, and whether it needs Shift.
std::optional<std::pair<Key, bool>> key_for(char c) {
    for (const auto& [name, key] : named_keys()) {
        if (name.size() != 1 && name != "space") continue;
        if (key.unshifted == static_cast<wchar_t>(c)) return std::make_pair(key, false);
        if (key.shifted == static_cast<wchar_t>(c) && name != "space")
            return std::make_pair(key, true);
    }
    return std::nullopt;
}

// The modifier keys, as the script names them.
struct Modifier {
    WORD virtual_key;
    WORD scan;
    bool enhanced;
    DWORD state;  // what dwControlKeyState says while it is held
};
const std::map<std::string, Modifier> MODIFIERS = {
    {"shift", {VK_SHIFT, 0x2A, false, SHIFT_PRESSED}},
    {"rshift", {VK_SHIFT, 0x36, false, SHIFT_PRESSED}},
    {"ctrl", {VK_CONTROL, 0x1D, false, LEFT_CTRL_PRESSED}},
    {"rctrl", {VK_CONTROL, 0x1D, true, RIGHT_CTRL_PRESSED}},
    {"alt", {VK_MENU, 0x38, false, LEFT_ALT_PRESSED}},
    {"ralt", {VK_MENU, 0x38, true, RIGHT_ALT_PRESSED}},
};

INPUT_RECORD key_record(bool down, WORD vk, WORD scan, wchar_t character, DWORD state) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = vk;
    record.Event.KeyEvent.wVirtualScanCode = scan;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = state;
    return record;
}

// The events of one combination: the modifiers down, the key down and up,
// the modifiers up.
std::vector<INPUT_RECORD> combination_records(const std::string& combination) {
    std::vector<Modifier> held;
    std::string rest = combination;
    for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
        const auto modifier = MODIFIERS.find(rest.substr(0, plus));
        if (modifier == MODIFIERS.end()) fail("no modifier '" + rest.substr(0, plus) + "'");
        held.push_back(modifier->second);
        rest = rest.substr(plus + 1);
    }
    const auto found = named_keys().find(rest);
    if (found == named_keys().end()) fail("no key '" + rest + "'");
    const Key& key = found->second;
    std::vector<INPUT_RECORD> records;
    DWORD state = NUMLOCK_ON;
    bool shift = false, ctrl = false;
    for (const Modifier& modifier : held) {
        state |= modifier.state;
        records.push_back(key_record(true, modifier.virtual_key, modifier.scan, 0,
                                     state | (modifier.enhanced ? ENHANCED_KEY : 0)));
        shift = shift || modifier.virtual_key == VK_SHIFT;
        ctrl = ctrl || modifier.virtual_key == VK_CONTROL;
    }
    // What the console gives as the character: Ctrl makes a letter its
    // control code; Alt leaves it as typed.
    wchar_t character = shift ? key.shifted : key.unshifted;
    if (ctrl) {
        character = (key.unshifted >= L'a' && key.unshifted <= L'z')
                        ? static_cast<wchar_t>(key.unshifted - L'a' + 1)
                        : 0;
    }
    const DWORD key_state = state | (key.enhanced ? ENHANCED_KEY : 0);
    records.push_back(key_record(true, key.virtual_key, key.scan, character, key_state));
    records.push_back(key_record(false, key.virtual_key, key.scan, character, key_state));
    for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier) {
        state &= ~modifier->state;
        records.push_back(key_record(false, modifier->virtual_key, modifier->scan, 0,
                                     state | (modifier->enhanced ? ENHANCED_KEY : 0)));
    }
    return records;
}

std::vector<INPUT_RECORD> character_records(char c) {
    const auto key = key_for(c);
    if (!key) fail(std::string("no key types '") + c + "'");
    const std::string name =
        c == ' ' ? "space" : std::string(1, static_cast<char>(key->first.unshifted));
    return combination_records(key->second ? "shift+" + name : name);
}

std::wstring own_path() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

class Session {
public:
    Session(const std::wstring& command, const std::wstring& directory, COORD size) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE input_read = nullptr, output_write = nullptr;
        if (!CreatePipe(&input_read, &input_write_, &inherit, 0) ||
            !CreatePipe(&output_read_, &output_write, &inherit, 0)) {
            fail("no pipes");
        }
        if (CreatePseudoConsole(size, input_read, output_write, 0, &console_) != S_OK)
            fail("no pseudo console");
        CloseHandle(input_read);
        CloseHandle(output_write);
        // The console's output as a terminal would get it: read, and dropped.
        drain_ = std::thread([this] {
            char bytes[4096];
            DWORD got = 0;
            while (ReadFile(output_read_, bytes, sizeof bytes, &got, nullptr) && got > 0) {
            }
        });
        SIZE_T list_size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
        attributes_.resize(list_size);
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList =
            reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
        if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &list_size) ||
            !UpdateProcThreadAttribute(startup.lpAttributeList, 0,
                                       PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console_,
                                       sizeof console_, nullptr, nullptr)) {
            fail("no attribute list");
        }
        // A process of the driver's own holds the console first: attached to
        // it, the driver sets up the user's screen the program must give back,
        // then starts the program in the same console.
        std::wstring hold = L"\"" + own_path() + L"\" --hold";
        if (!CreateProcessW(nullptr, hold.data(), nullptr, nullptr, FALSE,
                            EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                            &holder_)) {
            fail("cannot start the console's holder");
        }
        FreeConsole();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(DEADLINE_MS);
        while (!AttachConsole(holder_.dwProcessId)) {
            if (std::chrono::steady_clock::now() > deadline) fail("cannot attach to its console");
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        }
        conin_ =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (conin_ == INVALID_HANDLE_VALUE) fail("no console input");
        prepare_user_screen(size);
        std::wstring line = command;
        STARTUPINFOW program{};
        program.cb = sizeof program;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            directory.empty() ? nullptr : directory.c_str(), &program, &process_)) {
            fail("cannot start " + utf8(command));
        }
        active = this;
    }

    // Ends what the driver started, so that nothing outlives a failed run.
    void abandon() {
        if (process_.hProcess != nullptr &&
            WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 99);
        if (holder_.hProcess != nullptr) TerminateProcess(holder_.hProcess, 0);
        FreeConsole();
        if (console_ != nullptr) ClosePseudoConsole(console_);
        console_ = nullptr;
    }

    static Session* active;

    ~Session() {
        abandon();
        active = nullptr;
        CloseHandle(input_write_);
        drain_.join();
        CloseHandle(output_read_);
    }

    // The console's active screen buffer, opened anew: the program's while
    // it runs, the user's after.
    HANDLE screen() const {
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    // The cells of the top 80 x 25, the cursor (row, column, visible).
    struct Cells {
        std::vector<CHAR_INFO> cells = std::vector<CHAR_INFO>(80 * 25);
        int cursor_row = -1, cursor_column = -1;
        bool cursor_visible = false;
        bool ok = false;
        std::wstring row(int r) const {
            std::wstring text;
            for (int c = 0; c < 80; ++c)
                text += cells[r * 80 + c].Char.UnicodeChar;
            text.erase(text.find_last_not_of(L' ') + 1);
            return text;
        }
    };
    Cells read() const {
        Cells read;
        const HANDLE out = screen();
        if (out == INVALID_HANDLE_VALUE) return read;
        SMALL_RECT area = {0, 0, 79, 24};
        read.ok = ReadConsoleOutputW(out, read.cells.data(), COORD{80, 25}, COORD{0, 0}, &area);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        CONSOLE_CURSOR_INFO cursor{};
        if (GetConsoleScreenBufferInfo(out, &info) && GetConsoleCursorInfo(out, &cursor)) {
            read.cursor_row = info.dwCursorPosition.Y;
            read.cursor_column = info.dwCursorPosition.X;
            read.cursor_visible = cursor.bVisible != FALSE;
        }
        CloseHandle(out);
        return read;
    }

    // Polls until `done` holds of the cells; false at the deadline.
    template <typename Done>
    bool until(Done done) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(DEADLINE_MS);
        for (;;) {
            if (done(read())) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        }
    }

    void write(const std::vector<INPUT_RECORD>& records) {
        DWORD written = 0;
        if (!WriteConsoleInputW(conin_, records.data(), static_cast<DWORD>(records.size()),
                                &written) ||
            written != records.size()) {
            fail("cannot write key events");
        }
    }

    // The window of the program's screen made this size, as a user drags it.
    void window(SHORT columns, SHORT rows) {
        const HANDLE out = screen();
        SMALL_RECT area = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
        const bool done = SetConsoleWindowInfo(out, TRUE, &area);
        CloseHandle(out);
        if (!done) fail("cannot size the window");
    }

    // The console closed under the program, as a user closes its window.
    void close() {
        FreeConsole();
        ClosePseudoConsole(console_);
        console_ = nullptr;
    }
    bool closed() const { return console_ == nullptr; }

    DWORD wait_exit() {
        if (WaitForSingleObject(process_.hProcess, DEADLINE_MS) != WAIT_OBJECT_0)
            fail("the program did not end");
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

    // The user's screen as the program must leave it: checked against what
    // was set up before it started.
    std::string user_screen_differences() const {
        std::string differences;
        const HANDLE out = screen();
        CONSOLE_SCREEN_BUFFER_INFO info{};
        CONSOLE_CURSOR_INFO cursor{};
        DWORD mode = 0;
        GetConsoleScreenBufferInfo(out, &info);
        GetConsoleCursorInfo(out, &cursor);
        GetConsoleMode(conin_, &mode);
        wchar_t title[256] = {};
        GetConsoleTitleW(title, 256);
        std::vector<CHAR_INFO> row(info.dwSize.X);
        SMALL_RECT area = {0, 3, static_cast<SHORT>(info.dwSize.X - 1), 3};
        ReadConsoleOutputW(out, row.data(), COORD{info.dwSize.X, 1}, COORD{0, 0}, &area);
        CloseHandle(out);
        std::wstring marker;
        for (int i = 0; i < 11; ++i)
            marker += row[i].Char.UnicodeChar;
        auto differ = [&](const char* what, long was, long is) {
            if (was != is)
                differences += std::string(what) + " " + std::to_string(was) + " became " +
                               std::to_string(is) + "; ";
        };
        differ("buffer columns", user_.dwSize.X, info.dwSize.X);
        differ("buffer rows", user_.dwSize.Y, info.dwSize.Y);
        differ("window left", user_.srWindow.Left, info.srWindow.Left);
        differ("window top", user_.srWindow.Top, info.srWindow.Top);
        differ("window right", user_.srWindow.Right, info.srWindow.Right);
        differ("window bottom", user_.srWindow.Bottom, info.srWindow.Bottom);
        differ("cursor column", user_.dwCursorPosition.X, info.dwCursorPosition.X);
        differ("cursor row", user_.dwCursorPosition.Y, info.dwCursorPosition.Y);
        differ("cursor size", 50, static_cast<long>(cursor.dwSize));
        differ("cursor visible", 1, cursor.bVisible ? 1 : 0);
        differ("input mode", static_cast<long>(user_mode_), static_cast<long>(mode));
        if (marker != L"USER SCREEN") differences += "the user's text is gone; ";
        if (std::wstring(title) != L"user title")
            differences += "the title is '" + utf8(title) + "'; ";
        return differences;
    }

private:
    // A screen of the user's own, not 80 x 25, with text, a cursor, modes
    // and a title the program must give back as they were.
    void prepare_user_screen(COORD size) {
        const HANDLE out = screen();
        if (size.X >= 80 && size.Y >= 25) {
            SetConsoleScreenBufferSize(out, COORD{size.X, 300});
        }
        const wchar_t marker[] = L"USER SCREEN";
        DWORD written = 0;
        WriteConsoleOutputCharacterW(out, marker, 11, COORD{0, 3}, &written);
        SetConsoleCursorPosition(out, COORD{7, 5});
        CONSOLE_CURSOR_INFO cursor = {50, TRUE};
        SetConsoleCursorInfo(out, &cursor);
        SetConsoleTitleW(L"user title");
        GetConsoleMode(conin_, &user_mode_);
        GetConsoleScreenBufferInfo(out, &user_);
        CloseHandle(out);
    }

    HANDLE input_write_ = nullptr;
    HANDLE output_read_ = nullptr;
    HPCON console_ = nullptr;
    std::thread drain_;
    std::vector<char> attributes_;
    PROCESS_INFORMATION holder_{};
    PROCESS_INFORMATION process_{};
    HANDLE conin_ = INVALID_HANDLE_VALUE;
    CONSOLE_SCREEN_BUFFER_INFO user_{};
    DWORD user_mode_ = 0;
};

Session* Session::active = nullptr;

void abandon_session() {
    if (Session::active != nullptr) Session::active->abandon();
}

// A reference screen as reference_keys --json gives it: the rows as the
// hosts show them, the attribute bytes, and the cursor.
struct Reference {
    std::vector<std::wstring> rows;
    std::vector<int> attributes;
    int cursor_row = 0, cursor_column = 0;
    bool cursor_visible = false;
};

// Reads the one form reference_keys writes, no more of JSON.
class JsonReader {
public:
    explicit JsonReader(std::string text) : text_(std::move(text)) {}
    bool find(const char* key) {
        const size_t at = text_.find(std::string("\"") + key + "\"", at_);
        if (at == std::string::npos) return false;
        at_ = at + std::strlen(key) + 2;
        return true;
    }
    std::string string() {
        at_ = text_.find('"', at_);
        if (at_ == std::string::npos) fail("a string is missing from the screens");
        std::string value;
        for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
            if (text_[at_] == '\\') ++at_;
            value += text_[at_];
        }
        ++at_;
        return value;
    }
    long number() {
        at_ = text_.find_first_of("0123456789", at_);
        if (at_ == std::string::npos) fail("a number is missing from the screens");
        size_t length = 0;
        const long value = std::stol(text_.substr(at_), &length);
        at_ += length;
        return value;
    }
    bool boolean() {
        const size_t t = text_.find("true", at_), f = text_.find("false", at_);
        at_ = std::min(t, f);
        return t < f;
    }

private:
    std::string text_;
    size_t at_ = 0;
};

std::vector<Reference> read_references(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    JsonReader json(text.str());
    std::vector<Reference> screens;
    while (json.find("screen")) {
        Reference screen;
        for (int row = 0; row < 25; ++row)
            screen.rows.push_back(wide(json.string()));
        if (!json.find("attributes")) fail("no attributes in " + path);
        for (int cell = 0; cell < 80 * 25; ++cell)
            screen.attributes.push_back(static_cast<int>(json.number()));
        if (!json.find("row")) fail("no cursor in " + path);
        screen.cursor_row = static_cast<int>(json.number());
        json.find("column");
        screen.cursor_column = static_cast<int>(json.number());
        json.find("visible");
        screen.cursor_visible = json.boolean();
        screens.push_back(screen);
    }
    return screens;
}

// Where the console differs from the reference, "" where it does not.
std::string difference(const Session::Cells& cells, const Reference& reference) {
    if (!cells.ok) return "no cells could be read";
    for (int i = 0; i < 80 * 25; ++i) {
        const std::wstring& row = reference.rows[i / 80];
        const wchar_t expected = static_cast<size_t>(i % 80) < row.size() ? row[i % 80] : L' ';
        const WORD attribute = static_cast<WORD>(reference.attributes[i]);
        if (cells.cells[i].Char.UnicodeChar != expected ||
            (cells.cells[i].Attributes & 0xFF) != attribute) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "row %d column %d: U+%04X attribute %02X, the PC shows U+%04X %02X",
                          i / 80, i % 80, cells.cells[i].Char.UnicodeChar,
                          cells.cells[i].Attributes & 0xFF, expected, attribute);
            return text;
        }
    }
    if (reference.cursor_visible != cells.cursor_visible)
        return reference.cursor_visible ? "the cursor is hidden" : "a cursor shows";
    if (reference.cursor_visible && (cells.cursor_row != reference.cursor_row ||
                                     cells.cursor_column != reference.cursor_column)) {
        return "the cursor is at " + std::to_string(cells.cursor_row) + "," +
               std::to_string(cells.cursor_column);
    }
    return "";
}

std::string shown(const Session::Cells& cells) {
    std::string text;
    for (int row = 0; row < 25; ++row)
        text += utf8(cells.row(row)) + "\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--hold") == 0) {
        Sleep(INFINITE);  // ended by the driver
        return 0;
    }
    std::string script_path, screens_path, directory;
    COORD size = {80, 25};
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) fail("usage: console_driver [OPTIONS] SCRIPT -- PROGRAM [ARGUMENT...]");
        if (option == "--directory") {
            directory = argv[++i];
        } else if (option == "--screens") {
            screens_path = argv[++i];
        } else if (option == "--size") {
            int columns = 0, rows = 0;
            if (std::sscanf(argv[++i], "%dx%d", &columns, &rows) != 2) fail("--size COLSxROWS");
            size = COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
        } else {
            script_path = option;
        }
    }
    if (script_path.empty() || i + 1 >= argc)
        fail("usage: console_driver [OPTIONS] SCRIPT -- PROGRAM [ARGUMENT...]");
    std::wstring command;
    for (++i; i < argc; ++i) {
        const std::string word = argv[i];
        command += (command.empty() ? L"\"" : L" \"") + wide(word) + L"\"";
    }
    std::vector<Reference> references;
    if (!screens_path.empty()) references = read_references(screens_path);

    std::ifstream script(script_path);
    if (!script) fail("cannot read " + script_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(script, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }

    Session session(command, wide(directory), size);
    size_t keystroke = 0;
    auto before_keystroke = [&](const std::string& what) {
        if (references.empty()) return;
        if (keystroke >= references.size()) fail("more keystrokes than reference screens");
        const Reference& reference = references[keystroke++];
        if (!session.until([&](const Session::Cells& cells) {
                return difference(cells, reference).empty();
            })) {
            const Session::Cells cells = session.read();
            fail("before " + what + " (keystroke " + std::to_string(keystroke) +
                 "): " + difference(cells, reference) + "\n" + shown(cells));
        }
    };
    // The program's end, and the user's screen as it was before it.
    bool exited = false;
    auto ended = [&](int expected) {
        const DWORD code = session.wait_exit();
        if (code != static_cast<DWORD>(expected))
            fail("the program ended with " + std::to_string(code) + ", not " +
                 std::to_string(expected));
        if (!session.closed()) {
            const std::string differences = session.user_screen_differences();
            if (!differences.empty()) fail("the user's screen is not as it was: " + differences);
        }
        exited = true;
    };
    for (const std::string& line : lines) {
        if (exited) fail("'" + line + "' after the program's end");
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (verb == "key") {
            before_keystroke(line);
            session.write(combination_records(rest));
        } else if (verb == "text") {
            for (char c : rest) {
                before_keystroke(line);
                session.write(character_records(c));
            }
        } else if (verb == "point") {
        } else if (verb == "wait") {
            const std::wstring text = wide(rest);
            if (!session.until([&](const Session::Cells& cells) {
                    for (int row = 0; row < 25; ++row)
                        if (cells.row(row).find(text) != std::wstring::npos) return true;
                    return false;
                })) {
                fail("'" + rest + "' never showed:\n" + shown(session.read()));
            }
        } else if (verb == "row") {
            std::istringstream row_words(rest);
            int row = 0;
            row_words >> row;
            std::string text;
            std::getline(row_words >> std::ws, text);
            if (!session.until(
                    [&](const Session::Cells& cells) { return cells.row(row) == wide(text); }))
                fail("row " + std::to_string(row) + " is not '" + text + "':\n" +
                     shown(session.read()));
        } else if (verb == "attribute") {
            int row = 0, column = 0;
            unsigned attribute = 0;
            if (std::sscanf(rest.c_str(), "%d %d %x", &row, &column, &attribute) != 3) fail(line);
            if (!session.until([&](const Session::Cells& cells) {
                    return (cells.cells[row * 80 + column].Attributes & 0xFF) == attribute;
                })) {
                fail(line + ": it is " +
                     std::to_string(session.read().cells[row * 80 + column].Attributes));
            }
        } else if (verb == "cursor") {
            int row = -1, column = -1;
            const bool hidden = rest == "hidden";
            if (!hidden && std::sscanf(rest.c_str(), "%d %d", &row, &column) != 2) fail(line);
            if (!session.until([&](const Session::Cells& cells) {
                    if (hidden) return !cells.cursor_visible;
                    return cells.cursor_visible && cells.cursor_row == row &&
                           cells.cursor_column == column;
                })) {
                const Session::Cells cells = session.read();
                fail(line + ": the cursor is at " + std::to_string(cells.cursor_row) + "," +
                     std::to_string(cells.cursor_column) +
                     (cells.cursor_visible ? "" : ", hidden"));
            }
        } else if (verb == "window") {
            int columns = 0, rows = 0;
            if (std::sscanf(rest.c_str(), "%d %d", &columns, &rows) != 2) fail(line);
            session.window(static_cast<SHORT>(columns), static_cast<SHORT>(rows));
        } else if (verb == "close") {
            session.close();
        } else if (verb == "exit") {
            ended(std::stoi(rest));
        } else if (verb == "ends") {
            session.wait_exit();
            exited = true;
        } else {
            fail("cannot do '" + line + "'");
        }
    }
    if (!exited) ended(0);
    if (!references.empty() && keystroke + 1 != references.size())
        fail("the script typed " + std::to_string(keystroke) + " keystrokes, the reference has " +
             std::to_string(references.size()) + " screens");
    std::printf("console_driver: %s: %zu lines played\n", script_path.c_str(), lines.size());
    return 0;
}
