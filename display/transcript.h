// The transcript of a session (--transcript FILE): what the player was
// shown, as plain text lines (display/plain_text.h), and the lines they
// typed at the command line, appended to a file after a header line.
//
// Every front end gets it: the runtime notes each wait for the player and
// each command line's line itself; a front end adds what it shows beside
// the page (plain's time-left lines and error prompts). A typed line is
// written after the prompt it answered, as the screen showed it ("> LOOK").
//
// A file that cannot be opened or written gives one warning on standard
// error; play goes on without a transcript. Any thread; one lock.
#pragma once

#include <string>
#include <string_view>

#include "core/front_end.h"
#include "display/plain_text.h"

// Appends to `path` (never truncates), starting with `header` on a line of
// its own; `countdown` is never written. False, after the warning, when
// the file cannot be opened. A transcript open already is finished and
// closed first.
bool open_transcript(const std::string& path, const std::string& header, QuietCells countdown);
bool transcript_open();

// Story thread, at every wait for the player: the display page's new lines.
// At the command line the prompt's row waits for the line typed there.
void transcript_note_wait(InputWait wait);

// Story thread: the command line returned `typed`.
void transcript_note_command(std::string_view typed);

// A line the front end took itself at the command line, which goes on
// waiting (plain's "?"): written after the prompt.
void transcript_note_aside(std::string_view typed);

// A line the front end showed beside the page, after a prompt still
// waiting for its line.
void transcript_note_shown(std::string_view line);

// A line the front end showed before the prompt still waiting for its line
// (plain's word on the time limit at the first command line).
void transcript_note_shown_before_prompt(std::string_view line);

// The program ends: a prompt still waiting for its line is written and the
// file closed.
void finish_transcript();
