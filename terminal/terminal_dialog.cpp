// Message boxes as dialogs over the game's page, on the terminal thread;
// boxes asked on other threads come through the mailbox.
#include "terminal/terminal_internal.h"

#include <algorithm>
#include <string_view>

#include "core/box_mailbox.h"
#include "core/front_end.h"
#include "speech/speech.h"

namespace {

constexpr int32_t ESCAPE = 27;
constexpr int32_t ENTER = 13;
constexpr int32_t TAB = 9;
constexpr int32_t SPACE = 32;

constexpr int DIALOG_TEXT_WIDTH = 60;
constexpr int DIALOG_BODY_INK = 0, DIALOG_BODY_PAPER = 7;       // black on light grey
constexpr int DIALOG_CHOSEN_INK = 15, DIALOG_CHOSEN_PAPER = 1;  // white on blue

// Message boxes asked for by other threads; closed once the terminal is
// given back.
BoxMailbox mailbox;

struct DialogShape {
  std::span<const MessageBoxButton> buttons;
  int count;
  int return_default, escape_default;  // as the window's boxes: Return takes Yes (OK), Escape No (OK)
};

DialogShape dialog_shape(MessageBoxStyle style) {
  const std::span<const MessageBoxButton> buttons = message_box_buttons(style);
  return {buttons, int(buttons.size()), 0, int(buttons.size()) - 1};
}

// The text's lines, long ones broken at a space where there is one.
std::vector<std::string> dialog_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (int(line.size()) > DIALOG_TEXT_WIDTH) {
      size_t cut = line.rfind(' ', size_t(DIALOG_TEXT_WIDTH));
      if (cut == std::string::npos || cut == 0) cut = size_t(DIALOG_TEXT_WIDTH);
      lines.push_back(line.substr(0, cut));
      line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(line);
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

void write_bytes(WINDOW* window, int row, int column, std::string_view bytes, attr_t attributes, uint32_t ink,
                 uint32_t paper) {
  wmove(window, row, column);
  for (char byte : bytes) {
    const cchar_t glyph = styled_glyph(uint8_t(byte), attributes, ink, paper);
    wadd_wch(window, &glyph);
  }
}

std::string button_text(const MessageBoxButton& button) { return "[ " + std::string(button.label) + " ]"; }

// Code page box-drawing characters for the dialog's frame.
constexpr uint8_t FRAME_TOP_LEFT = 0xDA, FRAME_TOP_RIGHT = 0xBF, FRAME_BOTTOM_LEFT = 0xC0, FRAME_BOTTOM_RIGHT = 0xD9;
constexpr uint8_t FRAME_ACROSS = 0xC4, FRAME_DOWN = 0xB3;

void draw_dialog(const std::string& text, const std::string& caption, const DialogShape& shape, int chosen) {
  if (view.dialog != nullptr) delwin(view.dialog);
  view.dialog = nullptr;
  if (!view.large_enough) return;
  const std::vector<std::string> lines = dialog_lines(text);
  int buttons_width = 0;
  for (int i = 0; i < shape.count; ++i) buttons_width += int(button_text(shape.buttons[i]).size()) + (i ? 3 : 0);
  int inner = std::max(buttons_width, int(caption.size()) + 2);
  for (const std::string& line : lines) inner = std::max(inner, int(line.size()));
  inner = std::min(inner, SCREEN_COLUMNS - 6);
  const int width = inner + 4, height = std::min(int(lines.size()) + 4, SCREEN_ROWS);
  view.dialog = newwin(height, width, (SCREEN_ROWS - height) / 2, (SCREEN_COLUMNS - width) / 2);
  if (view.dialog == nullptr) return;
  keypad(view.dialog, TRUE);
  wtimeout(view.dialog, NO_WAIT_MS);

  const uint32_t ink = TEXT_PALETTE[DIALOG_BODY_INK] & 0xFFFFFF;
  const uint32_t paper = TEXT_PALETTE[DIALOG_BODY_PAPER] & 0xFFFFFF;
  const auto row_of = [&](uint8_t left, uint8_t fill, uint8_t right) {
    std::string row = std::string(size_t(width), char(fill));
    row.front() = char(left);
    row.back() = char(right);
    return row;
  };
  write_bytes(view.dialog, 0, 0, row_of(FRAME_TOP_LEFT, FRAME_ACROSS, FRAME_TOP_RIGHT), A_NORMAL, ink, paper);
  for (int row = 1; row < height - 1; ++row)
    write_bytes(view.dialog, row, 0, row_of(FRAME_DOWN, ' ', FRAME_DOWN), A_NORMAL, ink, paper);
  write_bytes(view.dialog, height - 1, 0, row_of(FRAME_BOTTOM_LEFT, FRAME_ACROSS, FRAME_BOTTOM_RIGHT), A_NORMAL, ink,
              paper);
  const std::string title = " " + caption + " ";
  write_bytes(view.dialog, 0, 2, std::string_view(title).substr(0, size_t(inner)), A_BOLD, ink, paper);
  for (size_t i = 0; i < lines.size() && int(i) < height - 4; ++i)
    write_bytes(view.dialog, 1 + int(i), 2, std::string_view(lines[i]).substr(0, size_t(inner)), A_NORMAL, ink, paper);
  int column = 2 + (inner - buttons_width) / 2;
  for (int i = 0; i < shape.count; ++i) {
    const std::string label = button_text(shape.buttons[i]);
    if (i == chosen)
      write_bytes(view.dialog, height - 2, column, label, view.depth == COLOUR_DEPTH_NONE ? A_REVERSE : A_BOLD,
                  TEXT_PALETTE[DIALOG_CHOSEN_INK] & 0xFFFFFF, TEXT_PALETTE[DIALOG_CHOSEN_PAPER] & 0xFFFFFF);
    else write_bytes(view.dialog, height - 2, column, label, A_NORMAL, ink, paper);
    column += int(label.size()) + 3;
  }
  set_cursor_mode(0);
  update_glass();
}

// What a key does to a dialog: nothing, move the choice, or answer it.
enum DialogStep { DIALOG_STAYS, DIALOG_MOVES, DIALOG_ANSWERED };

DialogStep dialog_step(const DialogShape& shape, const KeyStroke& stroke, int* chosen, MessageBoxResult* answer) {
  const bool plain = stroke.modifiers == 0;
  const int32_t code = stroke.code;
  if (code == GAME_BREAK) {
    // Break ends the program; the box closes as if its window had.
    key_stroke(code, 0);
    return DIALOG_ANSWERED;
  }
  if ((code == ENTER || code == SPACE) && plain) {
    *answer = shape.buttons[*chosen].result;
    return DIALOG_ANSWERED;
  }
  if (code == ESCAPE && plain) {
    *answer = shape.buttons[shape.escape_default].result;
    return DIALOG_ANSWERED;
  }
  if (code == TAB || code == GAME_LEFT || code == GAME_RIGHT) {
    *chosen = (*chosen + 1) % shape.count;
    return DIALOG_MOVES;
  }
  if (code > 0 && code < 256) {
    // A button's first letter answers with it.
    for (int i = 0; i < shape.count; ++i)
      if ((code | 0x20) == (shape.buttons[i].label[0] | 0x20)) {
        *answer = shape.buttons[i].result;
        return DIALOG_ANSWERED;
      }
  }
  return DIALOG_STAYS;
}

// Runs a dialog on the terminal thread until it is answered; the game's
// screen goes on being drawn beneath it.
MessageBoxResult run_dialog(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  const DialogShape shape = dialog_shape(style);
  int chosen = shape.return_default;
  MessageBoxResult answer = MESSAGE_BOX_FAILED;
  DialogStep step = DIALOG_STAYS;
  // The page the box is about goes under it first, however recent the last
  // update: the game shows nothing new until the box is answered.
  present_at_once();
  draw_dialog(text, caption, shape, chosen);
  while (step != DIALOG_ANSWERED) {
    give_terminal_back_if_asked();
    const bool input_ready = wait_for_terminal();
    give_terminal_back_if_asked();
    int keys_taken = 0;
    bool resized = false;
    KeyStroke stroke;
    while (step != DIALOG_ANSWERED && read_stroke(view.dialog != nullptr ? view.dialog : stdscr, &stroke, &resized)) {
      ++keys_taken;
      // A key stops the box's words being spoken; F2 and F4 are speech's.
      if (speech_takes_key_down(stroke.code)) continue;
      step = dialog_step(shape, stroke, &chosen, &answer);
      if (step == DIALOG_MOVES) draw_dialog(text, caption, shape, chosen);
    }
    if (resized) {
      on_resize();
      draw_dialog(text, caption, shape, chosen);
    }
    if (step != DIALOG_ANSWERED) {
      note_keys_taken(input_ready, keys_taken, resized);
      present_cells(false);
    }
  }
  if (view.dialog != nullptr) delwin(view.dialog);
  view.dialog = nullptr;
  // What the dialog covered is drawn again.
  if (view.large_enough) {
    touchwin(stdscr);
    present_cells(true);
  }
  return answer;
}

}  // namespace

// Callers on other threads wait in the mailbox for the dialog's answer.
MessageBoxResult show_terminal_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  if (on_terminal_thread()) return run_dialog(text, caption, style);
  return ask_through_mailbox(mailbox, text, caption, style, wake_terminal_thread);
}

void serve_box_requests() { serve_mailbox(mailbox, run_dialog); }

void refuse_box_requests() { close_mailbox(mailbox); }
