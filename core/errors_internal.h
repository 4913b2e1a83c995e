// Inside the statement hook: the report of the pending error. Private to
// core/errors.cpp and its tests.
#pragma once

#include <cstdint>
#include <string>

// Shows the pending error's box and acts on the answer.
void report_error();

// Caption and text of the box report_error shows for (code, line).
std::string error_caption(uint32_t code);
std::string error_text(uint32_t code, uint32_t line);
