// A whole line handed over by a front end that takes lines, not keys
// (hand_over_line in core/front_end.h): typed at the command line as keys,
// as fast as the key event queue takes them, and taken there in one pass.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// A key the line types, handed to the key intake as key_stroke does.
struct TypedKey {
  int32_t code = 0;
  int modifiers = 0;
  bool operator==(const TypedKey&) const = default;
};

// The keys a line types at the command line: its letters (capitals with
// Shift, as a keyboard gives them) and spaces, then Enter.
std::vector<TypedKey> keys_for_line(std::string_view line);

// Story thread, as it reads key events: the keys of a handed-over line that
// did not fit the queue go in as it empties.
void type_rest_of_line();

// Story thread, at the command line: whether a handed-over line waits to be
// taken (from hand_over_line until its Enter is read). A line handed over
// whole is taken whole, in one pass, not at a typist's pace.
bool handed_line_waiting();
// The command line took the line's Enter.
void handed_line_taken();
