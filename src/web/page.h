// What the page's script does for its host, as plain functions chosen at
// link time: page.cpp calls the script in the browser, a test gives a page
// of its own.
#pragma once

#include <cstdint>

namespace web::page {

struct Frame;

// Draws `frame` (cells, cursor, palette) on the page.
void draw(const Frame& frame);
void tone_start(uint32_t frequency_hz);
void tone_stop();
// The page wants a fresh start (another file loaded).
bool restart_wanted();
// The next keyboard event the page holds: its code and key into the
// buffers, its modifier bits returned (EVENT_* of page_host.h); -1 when it
// holds none.
int take_event(char* code, int code_size, char* key, int key_size);
// Gives the browser its thread back until an event or a restart comes.
void wait_event();
// Milliseconds of the page's clock.
double now_ms();
// Gives the browser its thread back for `ms` milliseconds.
void sleep_ms(unsigned ms);

}  // namespace web::page
