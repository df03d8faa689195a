// The size notice.
#include "terminal/size_notice.h"

#include <algorithm>
#include <sstream>

#include "terminal/renderer.h"

namespace terminal {

// Builds one sentence naming the needed and the actual size and fills lines with its words
// greedily; a width or height below 1 gives an empty list.
std::vector<std::string> size_notice_lines(int columns, int rows) {
    std::string text = "LXCONFIG needs a terminal of " + std::to_string(pc::TEXT_COLUMNS) + " x " +
                       std::to_string(pc::TEXT_ROWS) + "; this one is " + std::to_string(columns) +
                       " x " + std::to_string(rows) + ".";
    std::vector<std::string> lines;
    if (columns < 1 || rows < 1) return lines;
    const auto width = static_cast<size_t>(columns);
    std::istringstream words(text);
    std::string word;
    std::string line;
    while (words >> word) {
        // The 1 is the joining blank: at width 10, "LXCONFIG" and "needs" would take 8 + 1 + 5 =
        // 14, so "needs" starts a new line.
        if (!line.empty() && line.size() + 1 + word.size() <= width) {
            line += ' ' + word;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line = word.substr(0, width);
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() > static_cast<size_t>(rows)) lines.resize(static_cast<size_t>(rows));
    return lines;
}

}  // namespace terminal
