// The episode's state behind story.h. Private to story/ and its tests.
// Story thread only.
#pragma once

#include "story/story.h"

extern StoryState story_state;
