// What a terminal or console too small for the PC's screen shows instead of it,
// for every host that draws it.
#pragma once

#include <string>
#include <vector>

namespace emulated {

// The notice of the size needed, wrapped at blanks into lines of at most
// `columns` characters (a word longer than that is cut) and at most `rows`
// lines, so that it fits any size down to 1 x 1.
std::vector<std::string> size_notice_lines(int columns, int rows);

}  // namespace emulated
