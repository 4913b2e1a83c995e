// Placeholder until this module is written; replaced whole by its implementation.
#include <cstdlib>
#define NOT_BUILT std::abort()
#include "platform/platform.h"
MessageBoxResult platform_message_box(const std::string&, const std::string&, MessageBoxStyle) { NOT_BUILT; }
