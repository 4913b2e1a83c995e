// Statements of the story thread.
//
// A story routine starts with ROUTINE_START; each of its statements is written
// as STATEMENT(...). After the statement its temporaries are released and,
// when an event is pending, statement_hook (core/errors) runs with the
// statement's source line, so a reported error names the statement after
// which it was found.
#pragma once

#include <cstdint>

#include "strings/string_value.h"

void end_statement(uint32_t line, uint32_t temp_mark);

#define ROUTINE_START() const uint32_t routine_temp_mark_ = temporaries_mark()
#define STATEMENT(...)                           \
  do {                                           \
    __VA_ARGS__;                                 \
    end_statement(__LINE__, routine_temp_mark_); \
  } while (0)
