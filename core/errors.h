// Run-time errors: codes, not exceptions.
//
// An operation that meets bad input calls raise_error and returns at once;
// while an error is pending every runtime operation returns at once without
// effect (the pending-error contract). At the end of the statement (see
// strings/statement.h) the story thread enters statement_hook, which reports
// the error in a message box and either continues with the next statement or
// ends the program. The hook is also where the story thread waits while Pause
// is in force and where it parks at shutdown.
#pragma once

#include <atomic>
#include <cstdint>

struct ErrorState {
  std::atomic<uint32_t> pending_error{0};
  std::atomic<uint32_t> error_line{0};
};

struct ErrorMessage {
  int32_t code;
  const char* message;
};

// Messages of the reportable codes, by code (unlisted: "Unprintable error").
extern const ErrorMessage ERROR_MESSAGES[];
extern const int ERROR_MESSAGE_COUNT;

struct ImmediateError {
  int32_t first_code;
  int32_t last_code;
  const char* caption;  // for 502..518 the caption is "Critical Error #" + (code - 500)
  const char* text;
};

// Codes that raise_error shows at once and that end the process.
extern const ImmediateError IMMEDIATE_ERRORS[];
extern const int IMMEDIATE_ERROR_COUNT;

// Whether an error waits to be reported: every runtime operation returns at
// once meanwhile.
bool error_pending();

// Records (or, for an immediate code, shows and exits on) a run-time error.
void raise_error(int32_t code);

// An integer division by a divisor that may be zero: the quotient (or
// remainder), or error 11 ("Division by zero") when the divisor is zero.
// Checked in code, not trapped: some targets (WebAssembly) trap without a
// signal to catch. 0 should the error ever return.
int32_t divide_checked(int32_t dividend, int32_t divisor);
int32_t remainder_checked(int32_t dividend, int32_t divisor);

// An immediate code (exhausted memory, an impossible state): shows its box
// and ends the process as a failure; never returns.
[[noreturn]] void end_at_once(int32_t code);

// Between statements of the story thread while event_pending is set.
void statement_hook(uint32_t line);

// Message text for a code, "Unprintable error" when unlisted.
const char* error_message(int32_t code);
