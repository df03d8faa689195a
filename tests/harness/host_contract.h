// The rules every host of the emulated PC keeps, run against each host
// through a driver that types and reads the screen in that host's own
// platform form.  A host's tests instantiate the suite with their driver:
//
//     struct Driver {
//         emulated::Host& host();
//         // The user types these lower-case letters; when it returns they
//         // have reached the host's input, not yet the PC.
//         void type(std::string_view letters);
//         // The text the host shows on `row` (trailing blanks dropped).
//         std::string shown_row(int row);
//         // Where the host shows the cursor, or nullopt when it hides it.
//         std::optional<std::pair<int, int>> shown_cursor();
//     };
//     INSTANTIATE_TYPED_TEST_SUITE_P(Page, HostContract, ::testing::Types<Driver>);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pc/emulated/keyboard.h"
#include "pc/emulated/machine.h"
#include "pc/emulated/typing.h"
#include "pc/pc.h"

namespace host_contract {

// The BIOS word of a lower-case letter.
inline uint16_t word_of(char letter) {
    return emulated::enhanced_keystroke(emulated::ascii_key(static_cast<uint8_t>(letter)).key, 0);
}

// The keystrokes in the BIOS buffer, as letters, emptying it.
inline std::string queued_letters(const emulated::Machine& machine) {
    std::string letters;
    while (machine.queued_keys() > 0)
        letters += static_cast<char>(pc::bios_read_key() & 0xFF);
    return letters;
}

template <class Driver>
class HostContract : public ::testing::Test {
protected:
    // The program waits for a key: the host gives it one, which it reads.
    uint16_t next_key() {
        driver.host().wait_for_key(machine);
        EXPECT_EQ(machine.queued_keys(), 1u);
        return pc::bios_read_key();
    }
    void put_text(int row, int column, std::string_view text, uint8_t attribute) {
        uint8_t* page = machine.memory() + uint32_t{machine.text_segment()} * 16;
        for (char c : text) {
            uint16_t at = pc::text_cell_offset(row, column++);
            page[at] = static_cast<uint8_t>(c);
            page[at + 1] = attribute;
        }
    }
    void put_cursor(int row, int column, uint16_t shape) {
        uint8_t* bda = machine.memory();
        bda[emulated::BDA_CURSOR_POSITION] = static_cast<uint8_t>(column);
        bda[emulated::BDA_CURSOR_POSITION + 1] = static_cast<uint8_t>(row);
        bda[emulated::BDA_CURSOR_SHAPE] = static_cast<uint8_t>(shape);
        bda[emulated::BDA_CURSOR_SHAPE + 1] = static_cast<uint8_t>(shape >> 8);
    }

    emulated::Machine machine;
    Driver driver;
};

TYPED_TEST_SUITE_P(HostContract);

TYPED_TEST_P(HostContract, AWaitingProgramGetsOneKeystrokeAtATimeInTheOrderTyped) {
    this->driver.type("abc");
    EXPECT_EQ(this->next_key(), word_of('a'));
    EXPECT_EQ(this->next_key(), word_of('b'));
    this->driver.type("d");
    EXPECT_EQ(this->next_key(), word_of('c'));
    EXPECT_EQ(this->next_key(), word_of('d'));
}

TYPED_TEST_P(HostContract, ABusyProgramsBufferTakesFifteenKeystrokesAndTheRestAreLost) {
    this->driver.type("abcdefghijklmnopqrst");
    this->driver.host().tick_wait(this->machine);
    EXPECT_EQ(queued_letters(this->machine), "abcdefghijklmno");
    this->driver.type("z");
    EXPECT_EQ(this->next_key(), word_of('z'));
}

TYPED_TEST_P(HostContract, AFlushThrowsAwayTheKeysTypedByThenNotTheKeysTypedAfter) {
    this->driver.type("ab");
    this->driver.host().type_ahead_flushed(this->machine);
    EXPECT_EQ(this->machine.queued_keys(), 0u);
    this->driver.type("c");
    EXPECT_EQ(this->next_key(), word_of('c'));
}

TYPED_TEST_P(HostContract, TheHostShowsTheTextPageAndTheCursorWhereTheBiosHasIt) {
    this->put_text(5, 10, "LEXIMOR", 0x1F);
    this->put_text(24, 72, "LXCONFIG", 0x07);  // to the last cell
    this->put_cursor(5, 17, 0x0607);
    this->driver.host().program_ended(this->machine, 0);
    EXPECT_EQ(this->driver.shown_row(5), std::string(10, ' ') + "LEXIMOR");
    EXPECT_EQ(this->driver.shown_row(24), std::string(72, ' ') + "LXCONFIG");
    EXPECT_EQ(this->driver.shown_cursor(), std::make_optional(std::make_pair(5, 17)));

    this->put_cursor(pc::TEXT_ROWS, 0, 0x0607);  // off the page: no cursor shows
    this->driver.host().program_ended(this->machine, 0);
    EXPECT_EQ(this->driver.shown_cursor(), std::nullopt);
    this->put_cursor(2, 3, 0x2000);  // switched off
    this->driver.host().program_ended(this->machine, 0);
    EXPECT_EQ(this->driver.shown_cursor(), std::nullopt);
}

REGISTER_TYPED_TEST_SUITE_P(HostContract, AWaitingProgramGetsOneKeystrokeAtATimeInTheOrderTyped,
                            ABusyProgramsBufferTakesFifteenKeystrokesAndTheRestAreLost,
                            AFlushThrowsAwayTheKeysTypedByThenNotTheKeysTypedAfter,
                            TheHostShowsTheTextPageAndTheCursorWhereTheBiosHasIt);

}  // namespace host_contract
