// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "console/text_screen.h"
TextConsole text_console;
CellWord video_area[VIDEO_AREA_SIZE / 2];
const uint32_t TEXT_PALETTE[16] = {};
TextScreen& write_screen() { NOT_BUILT; }
TextScreen& display_screen() { NOT_BUILT; }
void init_text_console() { NOT_BUILT; }
uint8_t make_attribute(uint32_t, uint32_t) { NOT_BUILT; }
ScreenCell blank_cell(uint32_t, uint32_t) { NOT_BUILT; }
void put_character(uint32_t) { NOT_BUILT; }
void set_colors(std::optional<int64_t>, std::optional<int64_t>, std::optional<int64_t>) { NOT_BUILT; }
void clear_screen(std::optional<int64_t>, std::optional<int64_t>) { NOT_BUILT; }
void move_cursor(std::optional<int64_t>, std::optional<int64_t>, std::optional<int64_t>, std::optional<int64_t>, std::optional<int64_t>) { NOT_BUILT; }
int32_t current_row() { NOT_BUILT; }
int32_t current_column() { NOT_BUILT; }
int32_t screen_width() { NOT_BUILT; }
int32_t screen_height() { NOT_BUILT; }
void use_display_page() { NOT_BUILT; }
void copy_page(int32_t, int32_t) { NOT_BUILT; }
void set_print_window(std::optional<int64_t>, std::optional<int64_t>) { NOT_BUILT; }
ScreenCell screen_cell(const TextScreen&, int, int) { NOT_BUILT; }
