// Modal message boxes through SDL2. SDL_ShowMessageBox needs no SDL_Init,
// may be called from any thread and blocks only the caller, so the window
// keeps being drawn while the story thread waits in a box. It draws with the
// X core fonts; with no display it fails at once.
//
// A box that cannot be shown still says what it had to say: its caption and
// text go to standard error, so a failure is never silent.
#include <SDL.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "window/x11.h"

MessageBoxResult sdl_message_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  // Return takes the first button, Escape the last, as in every front end.
  const std::span<const MessageBoxButton> buttons = message_box_buttons(style);
  std::vector<SDL_MessageBoxButtonData> data;
  std::vector<std::string> labels;  // SDL wants each ended by a NUL
  for (size_t i = 0; i < buttons.size(); ++i) {
    Uint32 flags = 0;
    if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i + 1 == buttons.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    labels.emplace_back(buttons[i].label);
    data.push_back({flags, buttons[i].result, nullptr});
  }
  for (size_t i = 0; i < data.size(); ++i) data[i].text = labels[i].c_str();
  const bool yes_no = style == MESSAGE_BOX_YES_NO_SYSTEM_MODAL;

  SDL_MessageBoxData box = {};
  box.flags = (yes_no ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = nullptr;  // no owner window
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = int(data.size());
  box.buttons = data.data();

  int button = -1;
  if (SDL_ShowMessageBox(&box, &button) != 0) {
    std::fprintf(stderr, "nightledger: %s\n%s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return MESSAGE_BOX_FAILED;
  }
  if (button < 0) return MESSAGE_BOX_FAILED;  // closed without an answer
  return MessageBoxResult(button);
}
