// The code page of the text screen's characters (IBM PC code page 437, as
// the VGA ROM draws it) in Unicode, for front ends that show cells as
// characters: a terminal's cells, lines of plain text.
#pragma once

// By character byte. Code 0 maps to U+0000: the ROM draws it blank, and a
// terminal is given a space for it.
extern const char32_t CP437_TO_UNICODE[256];
