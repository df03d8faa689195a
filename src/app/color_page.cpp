// The colour style page: three live samples of the dictionary's display and a
// menu whose one mark is the stored style.
#include "app/attributes.h"
#include "app/choice_menu.h"
#include "app/config.h"
#include "app/pages.h"
#include "screen/screen.h"
#include "toolkit/menu.h"
#include "toolkit/window.h"

namespace {

// Item i is style i as color_style stores it.
constexpr char COLOR_MENU_ITEMS[] =
    "  A: white on blue\0"
    "  B: black on white   \0"
    "  C: white on black\0";
constexpr char COLOR_MENU_HEADING[] = " Select a color style";

}  // namespace

// Its MenuState all 0 at load: MENU_WRAP, every item enabled, no hooks, the
// default bar, marks on the items' first column; the page sets mark_limit
// and marks.
PROGRAM_STATE constinit MenuDef color_menu = {
    .window =
        {
            .left_column = 42,
            .top_row = 3,
            .height = 7,
            .width = 24,
            .flags = WF_SHADOW,
            .mono_attribute = &GREY_ON_BLACK,
            .color_attribute = &GREY_ON_BLUE,
            .texts = COLOR_MENU_ITEMS,
            .heading = COLOR_MENU_HEADING,
            .menu = own_menu_state(&color_menu),
            .shadow_fill = WIDE_SHADOW_FILL,
        },
};

namespace {

static_assert(measure_texts(COLOR_MENU_ITEMS).line_count == 3);
static_assert(measure_texts(COLOR_MENU_ITEMS).longest + 2 <= 24);

// ---- the samples --------------------------------------------------------------

constexpr uint8_t SAMPLE_LABEL_ATTRIBUTE = 0x36;
constexpr uint8_t SAMPLE_SPAN_COUNT = 3;
constexpr uint8_t COLOR_STYLE_COUNT = 3;

// Columns and rows count from the sample window's top-left corner.
struct SampleSpan {
    uint8_t column;
    uint8_t row;
    uint8_t length;
    uint8_t attribute;
};

struct SampleLayout {
    SampleSpan spans[SAMPLE_SPAN_COUNT];
    uint8_t label_column;
    uint8_t label_row;
    char label[4];
};

struct ColorSample {
    uint8_t base_attribute;
    uint8_t left_column;
    const SampleLayout* layout;
};

// The spans land on "main word", "noun" and "Usage:" of the sample's lines;
// the label sits on the bottom frame line, centred under the sample.
// clang-format off
constexpr SampleLayout SAMPLE_LAYOUTS[COLOR_STYLE_COUNT] = {
    //  main word       noun            Usage:          label
    {{{2, 1, 9, 0x1F}, {3, 3, 4, 0x12}, {3, 5, 6, 0x14}}, 9, 6, " A "},  // 0: A
    {{{2, 1, 9, 0x71}, {3, 3, 4, 0x72}, {3, 5, 6, 0x74}}, 9, 6, " B "},  // 1: B
    {{{2, 1, 9, 0x0F}, {3, 3, 4, 0x02}, {3, 5, 6, 0x04}}, 9, 6, " C "},  // 2: C
};

// Literal colour attributes: the samples are drawn only under colour attributes.
constexpr ColorSample COLOR_SAMPLES[COLOR_STYLE_COUNT] = {
    // base  left  layout
    {0x17,  3, &SAMPLE_LAYOUTS[0]},  // 0: A, white on blue
    {0x70, 29, &SAMPLE_LAYOUTS[1]},  // 1: B, black on light grey
    {0x07, 55, &SAMPLE_LAYOUTS[2]},  // 2: C, light grey on black
};
// clang-format on

constexpr char SAMPLE_TEXTS[] =
    " main word\0"
    " \0"
    "  noun\0"
    "   A color sample\0"
    "  Usage: colors\0";

// One record for the three samples; the page points it at each sample in turn.
PROGRAM_STATE constinit WindowDef sample_window = {
    .left_column = 3,
    .top_row = 16,
    .height = 7,
    .width = 21,
    .mono_attribute = &COLOR_SAMPLES[0].base_attribute,
    .color_attribute = &COLOR_SAMPLES[0].base_attribute,
    .texts = SAMPLE_TEXTS,
};

static_assert(measure_texts(SAMPLE_TEXTS).line_count == 7 - 2);

void close_windows(uint8_t count) {
    for (uint8_t i = 0; i < count; ++i)
        close_window();
}

// Opens the samples A, B, C and leaves them open.  Returns how many opened:
// after a window that does not open, none further is tried.
uint8_t draw_color_samples() {
    for (uint8_t style = 0; style < COLOR_STYLE_COUNT; ++style) {
        const ColorSample& sample = COLOR_SAMPLES[style];
        sample_window.left_column = sample.left_column;
        sample_window.mono_attribute = &sample.base_attribute;
        sample_window.color_attribute = &sample.base_attribute;
        if (!open_window(sample_window)) return style;
        const uint8_t top = sample_window.top_row;
        const uint8_t left = sample_window.left_column;
        for (const SampleSpan& span : sample.layout->spans) {
            modify_attributes(static_cast<uint8_t>(top + span.row),
                              static_cast<uint8_t>(left + span.column), span.length, 0x00,
                              span.attribute);
        }
        write_text(static_cast<uint8_t>(top + sample.layout->label_row),
                   static_cast<uint8_t>(left + sample.layout->label_column), sample.layout->label,
                   0, TEXT_GIVEN_ATTRIBUTE, SAMPLE_LABEL_ATTRIBUTE);
    }
    return COLOR_STYLE_COUNT;
}

}  // namespace

void choose_color_style() {
    const bool with_samples = !is_mono_attributes();
    if (with_samples) {
        const uint8_t samples_open = draw_color_samples();
        if (samples_open < COLOR_STYLE_COUNT) {
            close_windows(samples_open);
            return;
        }
    }
    fit_menu_to_items(color_menu.window, 0);
    if (!open_window(color_menu.window)) {
        if (with_samples) close_windows(COLOR_STYLE_COUNT);
        return;
    }
    run_choice_menu(color_menu, config_image.color_style);
    close_window();
    if (with_samples) close_windows(COLOR_STYLE_COUNT);
}
