// The size notice.
#include "pc/emulated/size_notice.h"

#include "pc/pc.h"

namespace emulated {

namespace {

// "80 x 25" as one word: a size split over two lines is read as two numbers.
std::string size_text(int columns, int rows) {
    return std::to_string(columns) + " x " + std::to_string(rows);
}

}  // namespace

// Wraps greedily: a word joins the current line while it still fits, otherwise it starts the next
// one.
std::vector<std::string> size_notice_lines(int columns, int rows) {
    const std::vector<std::string> words = {
        "LXCONFIG", "needs",
        "a",        "terminal",
        "of",       size_text(pc::TEXT_COLUMNS, pc::TEXT_ROWS) + ";",
        "this",     "one",
        "is",       size_text(columns, rows) + "."};
    std::vector<std::string> lines;
    // Must come before the casts to size_t, which would turn a negative size into a huge one.
    if (columns < 1 || rows < 1) return lines;
    const auto width = static_cast<size_t>(columns);
    std::string line;
    for (const std::string& word : words) {
        // The 1 is the joining blank: "LXCONFIG needs" takes 8 + 1 + 5 = 14 columns, so at 13
        // "needs" moves down.
        if (!line.empty() && line.size() + 1 + word.size() <= width) {
            line += ' ' + word;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line = word.substr(0, width);
    }
    if (!line.empty()) lines.push_back(line);
    // Guarded because resize would also pad a short notice with empty lines.
    if (lines.size() > static_cast<size_t>(rows)) lines.resize(static_cast<size_t>(rows));
    return lines;
}

}  // namespace emulated
