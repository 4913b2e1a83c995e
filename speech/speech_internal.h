// What speech.cpp and its tests share: the hand-over, without a front end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Any thread: a reply (the lines of a wait) to say at once, cutting off
// what is spoken, and to say again on F4.
void hand_over_reply(const std::vector<std::string>& lines);

// Any thread: one message to say at once, cutting off what is spoken.
void hand_over_message(const std::string& message);

// Times the speech thread has looked at the hand-over and served it.
uint32_t speech_hand_overs_served();
