// The menu of an option page whose one mark shows the stored choice.
#pragma once

#include <cstdint>

#include "toolkit/menu.h"

// Runs the open menu with the mark on `stored` and the highlight on item 0
// until Esc; Enter moves the mark or takes it off.  Afterwards `stored` is the
// marked item, or stays as it was when no item is marked.  marks is 16 bits
// wide, so a stored value of 16 or more is marked, and stored back, modulo 16.
void run_choice_menu(MenuDef& menu, uint8_t& stored);
