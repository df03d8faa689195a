// The page's host held to the rules of every host, natively: the page of
// web/page.h is this test's own, which holds the keyboard events the test
// types and keeps the last frame drawn.
#include "web/page_host.h"

#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

#include "harness/host_contract.h"

namespace web {
namespace {

struct Event {
    std::string code;
    std::string key;
    int bits;
};
std::deque<Event> events;
page::Frame drawn;
double clock_ms = 0;

}  // namespace

namespace page {

void draw(const Frame& frame) {
    drawn = frame;
}
void tone_start(uint32_t) {}
void tone_stop() {}
bool restart_wanted() {
    return false;
}
int take_event(char* code, int code_size, char* key, int key_size) {
    if (events.empty()) return -1;
    Event event = events.front();
    events.pop_front();
    std::snprintf(code, static_cast<size_t>(code_size), "%s", event.code.c_str());
    std::snprintf(key, static_cast<size_t>(key_size), "%s", event.key.c_str());
    return event.bits;
}
void wait_event() {
    // Nothing else could bring an event: the run would wait for ever.
    if (events.empty()) throw std::logic_error("the host waits with no event to come");
}
double now_ms() {
    return clock_ms += 1;
}
void sleep_ms(unsigned ms) {
    clock_ms += ms;
}

}  // namespace page

namespace {

class PageDriver {
public:
    PageDriver() { events.clear(); }
    emulated::Host& host() { return host_; }
    void type(std::string_view letters) {
        for (char letter : letters) {
            const char code[] = {'K', 'e', 'y', static_cast<char>(letter - 'a' + 'A'), 0};
            events.push_back(Event{code, std::string(1, letter), EVENT_PRESS});
            events.push_back(Event{code, std::string(1, letter), 0});
        }
    }
    std::string shown_row(int row) {
        std::string text;
        for (int column = 0; column < pc::TEXT_COLUMNS; ++column) {
            const uint32_t c = drawn.cells[row * pc::TEXT_COLUMNS + column].character;
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    std::optional<std::pair<int, int>> shown_cursor() {
        if (drawn.cursor_look == static_cast<uint32_t>(emulated::CursorLook::hidden))
            return std::nullopt;
        return std::make_pair(static_cast<int>(drawn.cursor_row),
                              static_cast<int>(drawn.cursor_column));
    }

private:
    PageHost host_;
};

}  // namespace
}  // namespace web

namespace host_contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Page, HostContract, ::testing::Types<web::PageDriver>);
}  // namespace host_contract
