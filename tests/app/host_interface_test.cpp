// What the program tells a host, checked against what its screen shows at
// each key wait of one walk through every page.
#include "app/host_interface.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_fixture.h"

namespace {

using namespace app_test;

std::string item_text(PageItem item) {
    return item.found ? std::to_string(item.item) : "none";
}

// The page, the item it stands on and the item it marks, at the next key wait.
void expect_at(TestPc& pc, Page page, std::string current, std::string marked = "none") {
    pc.check([=](TestPc&) {
        EXPECT_EQ(open_page(), page) << "where " << current;
        EXPECT_EQ(item_text(current_item()), current);
        EXPECT_EQ(item_text(marked_item()), marked);
    });
}

TEST(HostInterface, TellsThePageTheItemAndTheMarkOfEveryPage) {
    TestPc pc;
    expect_at(pc, Page::new_file, "none");
    pc.key(keys::ENTER);  // an empty LEXIMOR.CFG is made
    expect_at(pc, Page::main_menu, "0");
    pc.check([](TestPc& p) { EXPECT_EQ(highlighted_item(p), 0); });
    pc.key(keys::DOWN);
    expect_at(pc, Page::main_menu, "1");
    pc.check([](TestPc& p) { EXPECT_EQ(highlighted_item(p), 1); });
    pc.key(keys::UP).key(keys::ENTER);

    expect_at(pc, Page::color_style, "0", "0");
    pc.key(keys::DOWN).key(keys::ENTER);
    expect_at(pc, Page::color_style, "1", "1");
    pc.key(keys::ENTER);  // the mark taken off again
    expect_at(pc, Page::color_style, "1", "none");
    pc.key(keys::ESC);

    expect_at(pc, Page::main_menu, "1");
    pc.key(keys::ENTER);
    expect_at(pc, Page::word_processor, "0", "12");
    pc.key(keys::ESC);

    expect_at(pc, Page::main_menu, "2");
    pc.key(keys::ENTER);
    expect_at(pc, Page::primary_hot_keys, "0");
    pc.key(keys::DOWN);
    expect_at(pc, Page::primary_hot_keys, "1");
    pc.key(keys::ESC);

    expect_at(pc, Page::main_menu, "3");
    pc.key(keys::ENTER);
    expect_at(pc, Page::alternate_hot_keys, "0");
    pc.key(keys::UP);
    expect_at(pc, Page::alternate_hot_keys, "2");
    pc.key(keys::ESC);

    expect_at(pc, Page::main_menu, "4");
    pc.key(keys::ENTER);
    expect_at(pc, Page::dictionary_directory, "none");
    pc.key(keys::ENTER);

    expect_at(pc, Page::main_menu, "5");
    pc.key(keys::DOWN).key(keys::ENTER);
    EXPECT_EQ(pc.run(run_program).ending, Ending::terminated);
    EXPECT_EQ(pc.steps_left(), 0u);
}

TEST(HostInterface, NamesTheItemsOfTheChoicePagesAndTheImages) {
    TestPc pc;
    pc.write_file(CONFIG_FILE_NAME, foreign_image());
    pc.key(keys::ENTER).key(keys::DOWN).key(keys::ENTER).key(keys::ESC);
    pc.check([](TestPc&) {
        // The file as read, the settings as the colour page left them.
        EXPECT_EQ(file_read().count, CONFIG_SIZE);
        EXPECT_EQ(image_read()[33], 7);
        EXPECT_EQ(image_to_save().color_style, 1);
    });
    choose_quit(pc);
    pc.run(run_program);
    EXPECT_EQ(std::string(page_items(Page::color_style)), "  A: white on blue");
    EXPECT_EQ(page_items(Page::main_menu), nullptr);
}

}  // namespace
