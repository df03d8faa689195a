// The word processor page: a menu whose one mark is the stored wp_index.
#include "app/attributes.h"
#include "app/choice_menu.h"
#include "app/config.h"
#include "app/pages.h"
#include "screen/screen.h"
#include "toolkit/menu.h"
#include "toolkit/window.h"

namespace {

// Item i is wp_index i; the resident dictionary knows them by that number.
constexpr char WP_MENU_ITEMS[] =
    "   Display Write 4\0"         //  0
    "   Lotus 1-2-3\0"             //  1
    "   Microsoft Word\0"          //  2
    "   Multimate\0"               //  3
    "   Professional Write\0"      //  4
    "   Q&A Write\0"               //  5
    "   Sprint\0"                  //  6
    "   Volkswriter\0"             //  7
    "   WordPerfect 4.2 \0"        //  8
    "   WordPerfect 5.x \0"        //  9
    "   Wordstar Professional \0"  // 10
    "   Wordstar 2000\0"           // 11
    "   Other\0";                  // 12
constexpr char WP_MENU_HEADING[] = " Select a word processor";

}  // namespace

// Its MenuState all 0 at load: MENU_WRAP, every item enabled, no hooks, the
// default bar, marks on the items' first column; the page sets mark_limit
// and marks.
PROGRAM_STATE constinit MenuDef wp_menu = {
    .window =
        {
            .left_column = 42,
            .top_row = 3,
            .height = 17,
            .width = 28,
            .flags = WF_SHADOW,
            .mono_attribute = &GREY_ON_BLACK,
            .color_attribute = &GREY_ON_BLUE,
            .texts = WP_MENU_ITEMS,
            .heading = WP_MENU_HEADING,
            .menu = own_menu_state(&wp_menu),
            .shadow_fill = WIDE_SHADOW_FILL,
        },
};

namespace {

static_assert(measure_texts(WP_MENU_ITEMS).line_count == 13);
static_assert(measure_texts(WP_MENU_ITEMS).line_count + 4 == 17);
static_assert(measure_texts(WP_MENU_ITEMS).longest == 25);

}  // namespace

// Works as the colour style page does; wp_name is the resident dictionary's
// business and stays as it is.
void choose_word_processor() {
    fit_menu_to_items(wp_menu.window, 0);
    if (!open_window(wp_menu.window)) return;
    run_choice_menu(wp_menu, config_image.wp_index);
    close_window();
}
