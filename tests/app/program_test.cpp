// The program from its entry to its exit: the /L switch, the title screen and
// the main menu, the pages handed each choice, and every way out.
#include "app/program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "keyboard/key_input.h"

namespace {

using namespace app_test;
using emulated::Settings;

// A PC whose LEXIMOR.CFG is sound, so that the main menu comes up at once.
Settings with_tail(const std::string& tail) {
    // Only the command tail is changed and the other settings keep their defaults. A test that
    // needs a configuration file writes it itself before the run.
    Settings settings;
    settings.command_tail = tail;
    return settings;
}

// ---- the command line -------------------------------------------------------------

TEST(CommandLine, OnlyASlashLAsTheFirstWordAsksForMonochromeAttributes) {
    struct Case {
        const char* tail;
        uint8_t mono;
    };
    // Leading blanks are skipped but a tab is not, and the case of the letter does not matter.
    // Only the first two characters of the first word count, so "/Lxyz" is accepted, while "/ L"
    // is refused and "/X /L" is decided by its first word.
    const Case cases[] = {
        {"/L", 1}, {"/l", 1},  {"   /L", 1}, {"/Lxyz", 1},   {" /l /X", 1},
        {"", 0},   {"/X", 0},  {"-L", 0},    {"word /L", 0}, {"\t/L", 0},
        {"/", 0},  {"/ L", 0}, {"L", 0},     {"/X /L", 0},
    };
    for (const Case& c : cases) {
        // The quotes keep leading blanks and the empty tail visible in a failure message.
        SCOPED_TRACE(std::string("tail \"") + c.tail + "\"");
        TestPc pc(with_tail(c.tail));
        // Runs the parser alone, without the rest of the program, so no file or key is needed.
        pc.run(parse_command_line);
        // The result is left in a global, so it can still be read after the run has ended.
        EXPECT_EQ(mono_switch, c.mono);
    }
}

TEST(CommandLine, TheSwitchAloneDecidesWhateverTheAdapter) {
    struct Case {
        const char* situation;
        uint8_t video_mode;
        const char* tail;
        uint8_t title, menu;
    };
    // Each row sets the adapter against the switch: mode 7 without /L must still give the colour
    // attributes, and mode 3 with /L the monochrome 0x07 for both windows.
    const Case cases[] = {
        {"monochrome adapter without /L", 7, "", 0x70, 0x17},
        {"colour adapter with /L", 3, "/L", 0x07, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        Settings settings = with_tail(c.tail);
        settings.video_mode = c.video_mode;
        TestPc pc(settings);
        // With a sound file the menu is the first thing to wait for a key, so the check that
        // follows sees it and not a dialog.
        pc.write_file(NAME, built_in_image());
        // They start at 0, which no case expects, so a check that never ran would fail the test.
        uint8_t title = 0, menu = 0, shade = 0;
        // The three cells are in the title's heading, in the shaded area below it and in the
        // menu's heading.
        pc.check([&](TestPc& p) {
              title = p.attribute_at(1, 1);
              shade = p.attribute_at(20, 40);
              menu = p.attribute_at(4, 4);
          }).key(keys::ESC);
        pc.run(run_program);
        EXPECT_EQ(title, c.title);
        // The shading belongs to the title window, so it must carry the same attribute as the
        // heading.
        EXPECT_EQ(shade, c.title);
        EXPECT_EQ(menu, c.menu);
    }
}

// ---- the screens -------------------------------------------------------------------

constexpr char MAIN_MENU_SCREEN_TEXT[] =
    R"(┌──────────────────────────────────────────────────────────────────────────────┐
│                 Leximor(tm) (View or change configurations)                  │
├──────────────────────────────────────────────────────────────────────────────┤
│▒▒┌──────────────────────────┐▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│   Configuration options  │  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒├──────────────────────────┤  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Choose colors           │  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Word Processor          │  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Primary hot keys        │  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Alternate hot keys      │  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Dictionary Directory    │  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Save, then exit         │  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Quit, (do not save)     │  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒└──────────────────────────┘  ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒                            ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
└──────────────────────────────────────────────────────────────────────────────┘)";
// The bar is the run of W inside the b rows, on row 6 between the two frame columns. The text
// starts straight after the opening parenthesis, because these pictures are compared as they stand
// and a leading line break would count.
constexpr char MAIN_MENU_SCREEN_ATTRIBUTES[] =
    R"(WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbWWWWWWWWWWWWWWWWWWWWWWWWWWb..WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWbbbbbbbbbbbbbbbbbbbbbbbbbbbb..WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWW............................WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW)";
// Differs from the colour picture beside and below the menu: without a shadow the shading runs
// right up to the frame, where the other has two blank columns and a blank row.
constexpr char MONO_MAIN_MENU_SCREEN_TEXT[] =
    R"(┌──────────────────────────────────────────────────────────────────────────────┐
│                 Leximor(tm) (View or change configurations)                  │
├──────────────────────────────────────────────────────────────────────────────┤
│▒▒┌──────────────────────────┐▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│   Configuration options  │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒├──────────────────────────┤▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Choose colors           │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Word Processor          │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Primary hot keys        │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Alternate hot keys      │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Dictionary Directory    │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Save, then exit         │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒│  Quit, (do not save)     │▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒└──────────────────────────┘▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│
└──────────────────────────────────────────────────────────────────────────────┘)";
// Title, frame and menu all share g, so only the bar stands out: 26 cells of W from column 4 on
// row 6.
constexpr char MONO_MAIN_MENU_SCREEN_ATTRIBUTES[] =
    R"(gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
ggggWWWWWWWWWWWWWWWWWWWWWWWWWWgggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg)";

TEST(MainMenu, StandsOnTheTitleScreenWithTheBarOnTheFirstItem) {
    TestPc pc;
    pc.write_file(NAME, built_in_image());
    // The check is the first step, so it runs when the program first waits for a key, before
    // anything has moved the bar.
    pc.check([](TestPc& p) {
          EXPECT_EQ(p.screen_text(), MAIN_MENU_SCREEN_TEXT);
          EXPECT_EQ(p.attribute_picture(LEGEND), MAIN_MENU_SCREEN_ATTRIBUTES);
      }).key(keys::ESC);
    // The program ends by terminating itself and does not come back from run_program, so
    // terminated is expected here where the page tests expect returned.
    EXPECT_EQ(pc.run(run_program).ending, Ending::terminated);
}

TEST(MainMenu, UnderSlashLEveryWindowTakesItsMonochromeAttributeAndNoShadow) {
    // The same file and keys as in the colour test, so the switch alone accounts for the different
    // pictures.
    TestPc pc(with_tail("/L"));
    pc.write_file(NAME, built_in_image());
    pc.check([](TestPc& p) {
          EXPECT_EQ(p.screen_text(), MONO_MAIN_MENU_SCREEN_TEXT);
          EXPECT_EQ(p.attribute_picture(LEGEND), MONO_MAIN_MENU_SCREEN_ATTRIBUTES);
      }).key(keys::ESC);
    EXPECT_EQ(pc.run(run_program).ending, Ending::terminated);
}

// ---- start-up ------------------------------------------------------------------------

TEST(StartUp, WithoutMemoryForTheScreenItSaysSoPlainlyAndDrawsNothing) {
    // 640 paragraphs for the window stack, then 250 for the scratch buffer.
    for (uint32_t free_paragraphs : {0u, 639u, 640u + 249u}) {
        // A paragraph is 16 bytes. With 0 or 639 free the window stack cannot be had; with 889 it
        // can, but 249 remain and the scratch buffer of 4000 bytes needs 250.
        SCOPED_TRACE(std::to_string(free_paragraphs) + " paragraphs free");
        Settings settings;
        settings.free_paragraphs = free_paragraphs;
        // Row 10, column 5: a place away from the corner, so that a cursor moved or homed on the
        // way out would be noticed.
        settings.cursor_position = 0x0A05;
        TestPc pc(settings);
        // The file is sound, so the refusal to start can come only from the lack of memory.
        pc.write_file(NAME, built_in_image());
        RunResult result = pc.run(run_program);
        EXPECT_EQ(result.ending, Ending::terminated);
        // The code 1 sets this exit apart from the 0 that the normal ways out return, saved or
        // not.
        EXPECT_EQ(result.return_code, 1);
        EXPECT_EQ(pc.machine().standard_output(), "Not enough memory to run LXCONFIG.\r\n");
        // Counts writes, not the final picture, so even a screen drawn and then cleared again
        // would fail.
        EXPECT_EQ(pc.machine().video_writes(), 0u);
        EXPECT_EQ(pc.cursor_position(), 0x0A05);
        EXPECT_EQ(pc.steps_left(), 0u);
    }
}

TEST(StartUp, AnEnhancedKeyboardIsTakenUpSoThatF11AndF12CanBeRead) {
    for (bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced ? "101/102 keys" : "84 keys");
        Settings settings;
        settings.enhanced_keyboard = enhanced;
        TestPc pc(settings);
        pc.write_file(NAME, built_in_image());
        // Starts as the opposite of what is expected, so the test fails if the check never runs.
        bool taken_up = !enhanced;
        // The flag is read while the menu waits for a key, when the start-up has already looked at
        // the keyboard.
        pc.check([&](TestPc&) { taken_up = enhanced_keyboard == 1; }).key(keys::ESC);
        pc.run(run_program);
        EXPECT_EQ(taken_up, enhanced);
    }
}

// ---- the main loop -----------------------------------------------------------------------

TEST(MainMenu, AfterAPageTheBarStandsOnTheNextItem) {
    // Each page is left with Esc at once.
    const char* pages[] = {"Choose colors", "Word Processor", "Primary hot keys",
                           "Alternate hot keys", "Dictionary Directory"};
    // The items count from 0, and the first five open pages; the last two leave the program and
    // have tests of their own.
    for (int item = 0; item < 5; ++item) {
        SCOPED_TRACE(pages[item]);
        // A new PC for every page, so the bar starts on the first item each time and is moved down
        // by as many keys as the item's number.
        TestPc pc;
        pc.write_file(NAME, built_in_image());
        for (int i = 0; i < item; ++i)
            pc.key(keys::DOWN);
        // No item has the number -1, so a check that was never reached cannot pass for a bar
        // position.
        int before = -1, after = -1;
        bool page_shown = false;
        // The bar is read before Enter, the screen while the page is open, and the bar again after
        // the page's Escape. The last Escape leaves the program from the menu.
        pc.check([&](TestPc& p) { before = highlighted_item(p); })
            .key(keys::ENTER)
            .check([&](TestPc& p) { page_shown = p.screen_text() != MAIN_MENU_SCREEN_TEXT; })
            .key(keys::ESC)
            .check([&](TestPc& p) { after = highlighted_item(p); })
            .key(keys::ESC);
        RunResult result = pc.run(run_program);
        EXPECT_EQ(result.return_code, 0);
        EXPECT_EQ(before, item);
        EXPECT_TRUE(page_shown);
        // The bar moves on by one after each page: from the directory page, item 4, it comes to
        // item 5, "Save, then exit".
        EXPECT_EQ(after, item + 1);
        // Leaving with Escape saves nothing, and opening and closing a page changes nothing either
        // way, so the file must still match.
        EXPECT_EQ(pc.read_file(NAME), built_in_image());
    }
}

TEST(MainMenu, AfterTheDirectoryPageEnterSavesAndLeaves) {
    TestPc pc;
    pc.write_file(NAME, built_in_image());
    // Four times Down from the first item leads to "Dictionary Directory", the fifth.
    for (int i = 0; i < 4; ++i)
        pc.key(keys::DOWN);
    int bar = -1;
    // The first Enter opens the page, the second accepts the typed directory and returns to the
    // menu, and the third picks the item the bar has moved to, with no arrow key between.
    pc.key(keys::ENTER)
        .text("D:\\LEX")
        .key(keys::ENTER)
        .check([&](TestPc& p) { bar = highlighted_item(p); })
        .key(keys::ENTER);
    RunResult result = pc.run(run_program);
    // Checked apart from the file, so that a failure shows whether the bar or the saving went
    // wrong.
    EXPECT_EQ(bar, ITEM_SAVE_AND_EXIT);
    EXPECT_EQ(result.ending, Ending::terminated);
    EXPECT_EQ(result.return_code, 0);
    Bytes expected = built_in_image();
    // The typed text has no backslash at its end; the page adds one, so the stored directory is
    // one character longer than the input.
    put_text(expected, DICT_DIR, "D:\\LEX\\");
    // The whole file is compared, so apart from the directory and what seal sets, no byte may
    // differ from the built-in image.
    EXPECT_EQ(pc.read_file(NAME), seal(expected));
}

TEST(MainMenu, LeavingWithoutSavingDiscardsWhatThePagesChanged) {
    struct Case {
        // Serves only as the label in failure messages; the keys below do the work.
        const char* way_out;
        std::vector<harness::PhysicalKey> keys;
    };
    // After the directory page the bar stands on "Save, then exit".
    const Case cases[] = {
        {"Esc", {keys::ESC}},
        {"Quit, (do not save)", {keys::DOWN, keys::ENTER}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way_out);
        TestPc pc;
        // Kept in a variable because the same bytes are written now and expected again at the end.
        Bytes file = foreign_image();
        pc.write_file(NAME, file);
        for (int i = 0; i < 4; ++i)
            pc.key(keys::DOWN);
        // Changes the directory in memory through its page, so there is something to discard when
        // the program is left.
        pc.key(keys::ENTER).text("C:\\NEW").key(keys::ENTER);
        for (harness::PhysicalKey key : c.keys)
            pc.key(key);
        RunResult result = pc.run(run_program);
        EXPECT_EQ(result.return_code, 0);
        // All keys must have been used, or the program would have ended before the way out under
        // test.
        EXPECT_EQ(pc.steps_left(), 0u);
        // Compares byte for byte, so writing the file again with other contents would fail even if
        // the directory were right.
        EXPECT_EQ(pc.read_file(NAME), file);
        // No second file, such as a temporary or a backup, may remain beside the configuration.
        EXPECT_EQ(pc.file_names(), std::vector<std::string>{NAME});
    }
}

// ---- the way out ---------------------------------------------------------------------------

TEST(Exit, LeavesABlankScreenAndTheCursorAsDosHadItButHomed) {
    struct Case {
        const char* way_out;
        std::vector<harness::PhysicalKey> keys;
        // Decides which contents the file must have at the end.
        bool saves;
    };
    // The bar starts on the first item and Up wraps to the last, so one Up reaches "Quit, (do not
    // save)" and two reach "Save, then exit".
    const Case cases[] = {
        {"Esc", {keys::ESC}, false},
        {"Quit, (do not save)", {keys::UP, keys::ENTER}, false},
        {"Save, then exit", {keys::UP, keys::UP, keys::ENTER}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way_out);
        Settings settings;
        // A shape and a position unlike the homed cursor, so that the expectations below can tell
        // what was restored and what was set anew.
        settings.cursor_shape = 0x0B0C;
        settings.cursor_position = 0x1203;
        TestPc pc(settings);
        // An unsound file brings up a dialog before the menu, so the exits are also tested after a
        // start that asked a question.
        Bytes file = unsound_image();
        pc.write_file(NAME, file);
        pc.key(keys::ESC);  // the invalid-file dialog: keep the file
        for (harness::PhysicalKey key : c.keys)
            pc.key(key);
        RunResult result = pc.run(run_program);
        EXPECT_EQ(result.ending, Ending::terminated);
        EXPECT_EQ(result.return_code, 0);
        EXPECT_EQ(pc.steps_left(), 0u);
        EXPECT_TRUE(screen_blank(pc));
        // The shape comes back as it was before the program started, although the program changed
        // the screen in between.
        EXPECT_EQ(pc.cursor_shape(), 0x0B0C);
        // The position does not come back: the earlier row 18, column 3 gives way to the top left
        // corner of the blank screen.
        EXPECT_EQ(pc.cursor_position(), 0x0000);
        // Keeping the unsound file in the dialog does not load its contents: saving writes the
        // built-in image, and the other two ways out leave the unsound bytes as they were.
        EXPECT_EQ(pc.read_file(NAME), c.saves ? built_in_image() : file);
    }
}

}  // namespace
