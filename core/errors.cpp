#include "core/errors.h"

#include <cinttypes>
#include <cstdio>
#include <new>
#include <string>

#include "core/errors_internal.h"
#include "core/message_box.h"
#include "core/runtime_state.h"
#include "platform/platform.h"

ErrorState error_state;

bool error_pending() { return error_state.pending_error.load(std::memory_order_relaxed) != 0; }

const ErrorMessage ERROR_MESSAGES[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
};
const int ERROR_MESSAGE_COUNT = int(sizeof ERROR_MESSAGES / sizeof ERROR_MESSAGES[0]);

const ImmediateError IMMEDIATE_ERRORS[] = {
    {11, 11, "Critical Error", "Division by zero"},
    {256, 256, "Critical Error", "Out of stack space"},
    {257, 257, "Critical Error #1", "Out of memory"},
    {259, 259, "Critical Error", "Cannot find dynamic library file"},
    {260, 261, "Critical Error", "Sub/Function does not exist in dynamic library"},
    {262, 262, "Critical Error", "Function unavailable in NIMBUS"},
    {263, 263, "Critical Error", "Paths/Filename illegal in NIMBUS"},
    {270, 270, "Critical Error", "_GL command called outside of SUB _GL's scope"},
    {271, 271, "Critical Error", "END/SYSTEM called within SUB _GL's scope"},
    {502, 518, "Critical Error #", "Out of memory"},
};
const int IMMEDIATE_ERROR_COUNT = int(sizeof IMMEDIATE_ERRORS / sizeof IMMEDIATE_ERRORS[0]);

namespace {

constexpr int32_t DIVISION_BY_ZERO = 11;
constexpr uint32_t FIRST_CRITICAL = 300;
constexpr uint32_t LAST_CRITICAL = 313;

const ImmediateError* immediate_error(int32_t code) {
  for (const ImmediateError& row : IMMEDIATE_ERRORS)
    if (code >= row.first_code && code <= row.last_code) return &row;
  return nullptr;
}

bool is_critical(uint32_t code) { return code >= FIRST_CRITICAL && code <= LAST_CRITICAL; }

// No memory left even for the box's texts: the error is told on standard
// error, without a box, and still ends the program as a failure.
[[noreturn]] void end_without_box(uint32_t code) {
  std::fprintf(stderr, "nightledger: run-time error %u, and no memory left to report it\n", code);
  platform_exit_process(EXIT_CODE_RUNTIME_ERROR);
}

}  // namespace

const char* error_message(int32_t code) {
  for (const ErrorMessage& row : ERROR_MESSAGES)
    if (row.code == code) return row.message;
  return "Unprintable error";
}

std::string error_caption(uint32_t code) {
  char caption[64];
  std::snprintf(caption, sizeof caption, "%s%u", is_critical(code) ? "Critical Error #" : "Unhandled Error #", code);
  return caption;
}

std::string error_text(uint32_t code, uint32_t line) {
  char text[256];
  std::snprintf(text, sizeof text, "Line: %u (in %s)\n%s%s", line, "main module", error_message(int32_t(code)),
                is_critical(code) ? "" : "\nContinue?");
  return text;
}

void end_at_once(int32_t code) {
  const ImmediateError* row = immediate_error(code);
  try {
    std::string caption = row ? row->caption : error_caption(uint32_t(code));
    // The out-of-memory sites carry their own number in the caption.
    if (row && row->first_code == 502) caption += std::to_string(code - 500);
    show_message_box(row ? row->text : error_message(code), caption, MESSAGE_BOX_OK_SYSTEM_MODAL);
  } catch (const std::bad_alloc&) {
    end_without_box(uint32_t(code));
  }
  platform_exit_process(EXIT_CODE_RUNTIME_ERROR);
}

int32_t divide_checked(int32_t dividend, int32_t divisor) {
  if (divisor != 0) return dividend / divisor;
  raise_error(DIVISION_BY_ZERO);
  return 0;
}

int32_t remainder_checked(int32_t dividend, int32_t divisor) {
  if (divisor != 0) return dividend % divisor;
  raise_error(DIVISION_BY_ZERO);
  return 0;
}

void raise_error(int32_t code) {
  if (immediate_error(code)) end_at_once(code);
  // The first error of a statement is the one reported.
  if (error_state.pending_error.load() != 0) return;
  error_state.pending_error.store(code <= 0 ? 5u : uint32_t(code));
  runtime_state.event_pending.store(1);
}

namespace {

// The story thread in a box touches nothing until the player answers: it
// counts as parked, so a close (or Break) meanwhile ends the program without
// waiting for the answer. An answer that comes once the shutdown has begun
// is the close's, not the player's.
MessageBoxResult ask_from_the_story(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  runtime_state.parked_threads.fetch_or(PARKED_STORY);
  const MessageBoxResult answer = show_message_box(text, caption, style);
  runtime_state.parked_threads.fetch_and(~PARKED_STORY);
  if (runtime_state.exit_requested.load()) park_story_thread();
  return answer;
}

}  // namespace

void report_error() {
  uint32_t code = error_state.pending_error.load();
  MessageBoxResult answer = MESSAGE_BOX_FAILED;
  try {
    std::string caption = error_caption(code);
    std::string text = error_text(code, error_state.error_line.load());
    if (is_critical(code)) {
      ask_from_the_story(text, caption, MESSAGE_BOX_OK);
      platform_exit_process(EXIT_CODE_RUNTIME_ERROR);
    }
    answer = ask_from_the_story(text, caption, MESSAGE_BOX_YES_NO_SYSTEM_MODAL);
  } catch (const std::bad_alloc&) {
    end_without_box(code);
  }
  if (answer == MESSAGE_BOX_RESULT_NO || answer == MESSAGE_BOX_RESULT_OK) {
    // The player chose to end, but it is the error that ended the program.
    runtime_state.exit_code.store(EXIT_CODE_RUNTIME_ERROR);
    request_stop();
    park_story_thread();
  }
  // Yes, or a box that could not be shown: carry on with the next statement.
  error_state.pending_error.store(0);
}

void statement_hook(uint32_t line) {
  runtime_state.event_pending.store(0);
  // The setters' own conditions are tested after the clear, so a set that
  // races with it is not lost.
  while (runtime_state.suspended.load() || runtime_state.exit_requested.load()) {
    if (runtime_state.exit_requested.load()) park_story_thread();
    platform_sleep_ms(10);
  }
  if (error_state.pending_error.load() != 0) {
    error_state.error_line.store(line);
    report_error();
  }
  // No key traps or timed events are ever enabled, so there is nothing more
  // to serve.
}
