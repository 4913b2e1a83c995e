// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "story/story.h"
StoryState story_state;
void run_story() { NOT_BUILT; }
void wait_any_key() { NOT_BUILT; }
void wait_next_key() { NOT_BUILT; }
void draw_turn_screen() { NOT_BUILT; }
void describe_room() { NOT_BUILT; }
void run_command() { NOT_BUILT; }
void run_stay_ending() { NOT_BUILT; }
void run_return_ending() { NOT_BUILT; }
void run_timeout_ending() { NOT_BUILT; }
