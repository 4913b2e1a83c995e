// The game speaks (--speak): at every wait the lines plain mode would write
// (display/heard_turn.h), a message a paragraph, through speech-dispatcher;
// the time left at its thresholds; message boxes with their buttons. F2
// says the time left, F4 the last reply again, and any other key stops what
// is spoken, so the player sets the pace.
//
// One speech thread owns the connection and makes every libspeechd call,
// any of which can block for as long as the server does not answer. Every
// other thread only hands over, without a lock: the newest message to say
// (an older one not yet taken is dropped), a count of stops and of repeats,
// and the wake-up word the speech thread sleeps on. So no front end, no
// story statement and no key ever waits on speech, and a stopped, hung or
// dead server leaves the game as it is without --speak. A connection that
// fails is opened again when there is something to say, at most once a
// back-off that grows while the server stays away.
#pragma once

#include <cstdint>
#include <string>

#include "core/front_end.h"
#include "speech/speech_calls.h"

// The keys speech takes for itself while on; the game never sees them.
constexpr int32_t SPEECH_TIME_LEFT_KEY = KEY_F2;
constexpr int32_t SPEECH_REPEAT_KEY = KEY_F4;

// app/, before the front end opens: starts the speech thread with `calls`,
// and waits at most `bound_ms` for its first connection. Returns the line
// to print when it failed within the bound (empty when it connected, or is
// still trying: the thread then writes that line itself if `late_line` and
// it fails; a terminal front end would have the screen by then).
std::string start_speech(const SpeechCalls& calls, uint32_t bound_ms, bool late_line);

// The front end `shown`, which also says every wait of the game and its
// message boxes. Call after start_speech.
FrontEnd speaking_front_end(FrontEnd shown);

// The front end's own thread, for every key that goes down: true when
// speech takes it (F2, F4), which then is not handed to the game; any other
// key stops what is spoken. And for every key that comes up: true for the
// keys speech took. Always false while speech is off.
bool speech_takes_key_down(int32_t code);
bool speech_takes_key_up(int32_t code);
