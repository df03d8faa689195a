#include "app/choice_menu.h"

void run_choice_menu(MenuDef& menu, uint8_t& stored) {
    menu.menu.mark_limit = 1;
    menu.menu.marks = set_bit(0, stored);
    run_menu(menu.window, 0, false);  // with a mark limit only Esc ends it
    const BitSearch marked = lowest_set_bit(menu.menu.marks, 16);
    if (marked.found) stored = marked.index;
}
