// The pending error and, inside the statement hook, its report. Private to
// core/errors.cpp and its tests.
#pragma once

#include <cstdint>
#include <string>

#include "core/errors.h"

// The story thread raises, reports and clears; any thread may read.
extern ErrorState error_state;

// Shows the pending error's box and acts on the answer.
void report_error();

// Caption and text of the box report_error shows for (code, line).
std::string error_caption(uint32_t code);
std::string error_text(uint32_t code, uint32_t line);
