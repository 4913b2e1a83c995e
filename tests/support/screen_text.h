// A text screen as the player would read it, for readable test failures.
#pragma once

#include <string>

#include "console/text_screen.h"

// Row `row` (1-based) as text, trailing spaces kept.
std::string screen_row(const TextScreen& screen, int row);
// Row `row` with trailing spaces removed.
std::string screen_row_trimmed(const TextScreen& screen, int row);
// All rows, trailing spaces removed, one line each.
std::string screen_text(const TextScreen& screen);
