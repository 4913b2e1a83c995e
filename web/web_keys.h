// The page's keys (the DOM's KeyboardEvent.key and .code) in the runtime's
// codes (core/key_codes.h): plain functions of the event, so they are tested
// without a browser.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/key_codes.h"

// The runtime's code of a key, or 0 for a key the game does not read. `key`
// is what the key types with the modifiers held ("a", "A", "Enter",
// "ArrowUp"), `code` where it sits ("KeyA", "ShiftLeft").
int32_t web_key_code(std::string_view key, std::string_view code);

// The state key a modifier or lock code stands for, if it is one.
std::optional<StateKey> web_state_key(int32_t runtime_code);
