// The page itself: web/page.h as calls into the page's script, and the
// entry the script calls to run the program, with LEXIMOR.CFG in a folder
// of the browser's memory that the page fills from its storage or the
// user's disk.
#include "web/page.h"

#include <emscripten.h>

#include <cstring>

#include "app/host_interface.h"
#include "pc/emulated/machine.h"
#include "web/page_host.h"

// clang-format off
EM_JS(void, page_draw, (const void* frame), { Module.lxDraw(frame); });
EM_JS(void, page_tone_start, (uint32_t hz), { Module.lxToneStart(hz); });
EM_JS(void, page_tone_stop, (), { Module.lxToneStop(); });
EM_JS(int, page_restart_wanted, (), { return Module.lxRestartWanted() ? 1 : 0; });
EM_JS(int, page_take_event, (char* code, int code_size, char* key, int key_size), {
    return Module.lxTakeEvent(code, code_size, key, key_size);
});
EM_ASYNC_JS(void, page_wait_event, (), { await Module.lxEventArrived(); });
// clang-format on

namespace web::page {

void draw(const Frame& frame) {
    page_draw(&frame);
}
void tone_start(uint32_t frequency_hz) {
    page_tone_start(frequency_hz);
}
void tone_stop() {
    page_tone_stop();
}
bool restart_wanted() {
    return page_restart_wanted() != 0;
}
int take_event(char* code, int code_size, char* key, int key_size) {
    return page_take_event(code, code_size, key, key_size);
}
void wait_event() {
    page_wait_event();
}
double now_ms() {
    return emscripten_get_now();
}
void sleep_ms(unsigned ms) {
    emscripten_sleep(ms);
}

}  // namespace web::page

extern "C" {

// Runs the program once on a fresh PC whose current directory is `directory`
// (LEXIMOR.CFG in it or not) with the DOS command tail `tail`.  Its return
// code; -1 when the page asked for a fresh start.
EMSCRIPTEN_KEEPALIVE int lx_run(const char* directory, const char* tail) {
    web::PageHost host;
    emulated::Settings settings;
    settings.directory = directory;
    settings.command_tail = tail;
    try {
        emulated::Machine machine(settings);
        machine.set_host(&host);
        machine.set_clock(&host.clock());
        return machine.run(run_program).value_or(0);
    } catch (const web::Restart&) {
        return -1;
    }
}

// Whether the settings the program runs with differ from the file it read
// and accepted (from the built-in ones where it took none): what leaving
// the run now would drop.  Asked only while the program waits for a key.
EMSCRIPTEN_KEEPALIVE int lx_unsaved() {
    const FileSnapshot& seen = file_read();
    const uint8_t* bytes = image_read();
    const bool accepted = seen.open_error == 0 && seen.read_error == 0 &&
                          seen.count == CONFIG_SIZE &&
                          config_checksum(bytes, CHECKSUM_SPAN) ==
                              (bytes[CHECKSUM_OFFSET] | bytes[CHECKSUM_OFFSET + 1] << 8);
    const void* read = accepted ? static_cast<const void*>(bytes) : &BUILT_IN_CONFIG;
    // The checksum field is left out: a save fills it in.
    return std::memcmp(&image_to_save(), read, CHECKSUM_OFFSET) != 0 ? 1 : 0;
}

}  // extern "C"
