// The terminal key decoder on arbitrary input arriving in arbitrary pieces
// at arbitrary times, and the console's scan codes on the same bytes.
//
// Beyond what the sanitizers catch: nothing is held back for ever (once the
// longest wait is over every byte has been taken), every key event names a
// key of the PC keyboard, and bytes that arrive together decode the same
// whether they are read in one piece or byte by byte.  The scan codes too
// decode the same however they were read, and never name a modifier key as
// a key press or set a shift flag no key sets.
//
// The input: a settings byte, then pieces: the milliseconds since the last
// piece, the piece's length, its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/emulated/keyboard.h"
#include "pc/emulated/keys.h"
#include "terminal/key_decoder.h"
#include "terminal/scan_codes.h"

namespace {

using terminal::InputEvent;
using terminal::KeyDecoder;

[[noreturn]] void fail(const char* problem) {
    std::fprintf(stderr, "invariant broken: %s\n", problem);
    std::abort();
}

void drain(KeyDecoder& decoder, std::vector<InputEvent>& events) {
    while (decoder.has_event()) {
        InputEvent event = decoder.next_event();
        // A physical key the BIOS knows gives a keystroke with some shift
        // state, or is a shift or lock key, which gives none with any.
        const emulated::PhysicalKey key = event.typed.key;
        if (event.kind == InputEvent::Kind::typed &&
            event.typed.kind == emulated::HostKey::Kind::key &&
            emulated::enhanced_keystroke(key, 0) == 0 &&
            emulated::enhanced_keystroke(key, emulated::FLAG_CTRL) == 0 &&
            emulated::enhanced_keystroke(key, emulated::FLAG_ALT) == 0 &&
            emulated::enhanced_keystroke(key, emulated::FLAG_LEFT_SHIFT) == 0) {
            bool modifier = false;
            for (emulated::PhysicalKey modifier_key :
                 {emulated::keys::LEFT_SHIFT, emulated::keys::RIGHT_SHIFT,
                  emulated::keys::LEFT_CTRL, emulated::keys::RIGHT_CTRL, emulated::keys::LEFT_ALT,
                  emulated::keys::RIGHT_ALT, emulated::keys::CAPS_LOCK, emulated::keys::NUM_LOCK,
                  emulated::keys::SCROLL_LOCK, emulated::keys::PRINT_SCREEN}) {
                modifier = modifier || key == modifier_key;
            }
            if (!modifier) fail("a key event for a key the keyboard does not have");
        }
        events.push_back(event);
    }
}

KeyDecoder make_decoder(uint8_t setup) {
    KeyDecoder decoder(setup & 0x3F);
    decoder.set_utf8((setup & 0x40) == 0);
    return decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t setup = data[0];
    const int64_t longest_wait_ms =
        std::max<int64_t>(setup & 0x3F, KeyDecoder::SEQUENCE_TIMEOUT_MS) + 1;

    // As the bytes come, in their pieces and at their times.
    KeyDecoder decoder = make_decoder(setup);
    std::vector<InputEvent> events;
    std::string all;
    int64_t now_ms = 0;
    for (size_t at = 1; at + 2 <= size;) {
        now_ms += data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const std::string piece(reinterpret_cast<const char*>(data + at + 2), length);
        at += 2 + length;
        decoder.expire(now_ms);
        decoder.feed(piece, now_ms);
        drain(decoder, events);
        all += piece;
    }
    now_ms += longest_wait_ms;
    decoder.expire(now_ms);
    drain(decoder, events);
    if (decoder.deadline_ms().has_value()) fail("bytes held back after the longest wait");

    // All at one instant: in one piece, then byte by byte.
    KeyDecoder whole = make_decoder(setup);
    std::vector<InputEvent> in_one;
    whole.feed(all, 0);
    whole.expire(longest_wait_ms);
    drain(whole, in_one);
    KeyDecoder bytewise = make_decoder(setup);
    std::vector<InputEvent> byte_by_byte;
    for (char c : all) {
        bytewise.feed(std::string_view(&c, 1), 0);
        drain(bytewise, byte_by_byte);
    }
    bytewise.expire(longest_wait_ms);
    drain(bytewise, byte_by_byte);
    if (in_one != byte_by_byte) fail("the events depend on how the bytes were read");

    const uint8_t locks = setup & (emulated::FLAG_CAPS_LOCK | emulated::FLAG_NUM_LOCK);
    terminal::ScanCodes codes_whole(locks), codes_bytewise(locks);
    std::vector<emulated::HostKey> keys_whole = codes_whole.feed(all), keys_bytewise;
    for (char c : all) {
        for (const emulated::HostKey& key : codes_bytewise.feed(std::string_view(&c, 1)))
            keys_bytewise.push_back(key);
    }
    if (keys_whole != keys_bytewise) fail("the scan codes depend on how the bytes were read");
    for (const emulated::HostKey& key : keys_whole) {
        if ((key.shift_flags & emulated::FLAG_INSERT) != 0) fail("a scan code set Insert");
        if (key.kind != emulated::HostKey::Kind::key) continue;
        for (emulated::PhysicalKey modifier_key :
             {emulated::keys::LEFT_SHIFT, emulated::keys::RIGHT_SHIFT, emulated::keys::LEFT_CTRL,
              emulated::keys::RIGHT_CTRL, emulated::keys::LEFT_ALT, emulated::keys::RIGHT_ALT,
              emulated::keys::CAPS_LOCK, emulated::keys::NUM_LOCK, emulated::keys::SCROLL_LOCK}) {
            if (key.key == modifier_key) fail("a modifier key given as a key press");
        }
    }
    return 0;
}
