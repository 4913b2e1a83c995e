// Modal message boxes through SDL2. SDL_ShowMessageBox needs no SDL_Init,
// may be called from any thread and blocks only the caller, so the window
// keeps being drawn while the story thread waits in a box. It draws with the
// X core fonts; with no display it fails at once.
//
// A box that cannot be shown still says what it had to say: its caption and
// text go to standard error, so a failure is never silent.
#include <SDL.h>

#include <cstdio>

#include "window/x11.h"

MessageBoxResult sdl_message_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  const SDL_MessageBoxButtonData ok_button[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MESSAGE_BOX_RESULT_OK, "OK"},
  };
  const SDL_MessageBoxButtonData yes_no_buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MESSAGE_BOX_RESULT_YES, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MESSAGE_BOX_RESULT_NO, "No"},
  };
  const bool yes_no = style == MESSAGE_BOX_YES_NO_SYSTEM_MODAL;

  SDL_MessageBoxData box = {};
  box.flags = (yes_no ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = nullptr;  // no owner window
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = yes_no ? 2 : 1;
  box.buttons = yes_no ? yes_no_buttons : ok_button;

  int button = -1;
  if (SDL_ShowMessageBox(&box, &button) != 0) {
    std::fprintf(stderr, "nightledger: %s\n%s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return MESSAGE_BOX_FAILED;
  }
  if (button < 0) return MESSAGE_BOX_FAILED;  // closed without an answer
  return MessageBoxResult(button);
}
