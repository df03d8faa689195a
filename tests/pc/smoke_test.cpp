/*
 * Takes the emulated PC through one whole run: keys queued beforehand are read by a small program,
 * which writes a screen cell and terminates, and the harness is then asked for the outcome.
 */
#include <gtest/gtest.h>

#include "harness/harness.h"
#include "pc/pc.h"

namespace {

using namespace harness;

TEST(EmulatedPcSmoke, KeysScreenAndTermination) {
    TestPc pc;
    pc.key(keys::D, FLAG_ALT).text("Hi");
    std::vector<uint16_t> read;
    const RunResult result = pc.run([&] {
        read.push_back(pc::bios_read_enhanced_key());
        read.push_back(pc::bios_read_key());
        read.push_back(pc::bios_read_key());
        pc::write_word(pc::far_address(0xB800, 0), 0x1E41);
        pc::dos_terminate(3);
    });
    EXPECT_EQ(result.ending, Ending::terminated);
    EXPECT_EQ(result.return_code, 3);
    // The scan code is in the high byte and the character in the low one. Alt-D has no character,
    // hence 2000h.
    EXPECT_EQ(read, (std::vector<uint16_t>{0x2000, 0x2348, 0x1769}));
    EXPECT_EQ(pc.row_text(0), "A");
    EXPECT_EQ(pc.attribute_at(0, 0), 0x1E);
}

}  // namespace
