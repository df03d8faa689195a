// The option pages of the main menu, one per item 0 to 4.
#pragma once

#include <cstdint>

void choose_color_style();
void choose_word_processor();
void edit_primary_hot_keys();
void edit_alternate_hot_keys();
// Returns true when a directory of three or more characters was entered.
bool edit_dictionary_directory();
