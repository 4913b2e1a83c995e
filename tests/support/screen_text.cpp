/*
 * Turns a text screen into strings, reading 1-based cells row by row.
 */
#include "tests/support/screen_text.h"

std::string screen_row(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns; ++column) text += char(screen_cell(screen, row, column).character);
  return text;
}

std::string screen_row_trimmed(const TextScreen& screen, int row) {
  std::string text = screen_row(screen, row);
  // On an all-space row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string screen_text(const TextScreen& screen) {
  std::string text;
  for (int row = 1; row <= screen.rows; ++row) text += screen_row_trimmed(screen, row) + "\n";
  return text;
}
