// The return route of the plain-mode scripts (tests/plain/scripts), as the
// messages speech should say: plain mode's lines of each wait, a paragraph
// a message, with speech's own word on its keys in place of plain mode's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct RouteWait {
  bool line_wait = false;             // the command line (else a key wait)
  std::string answer;                 // the command typed there
  std::vector<std::string> messages;  // what is said at this wait
  std::string last_page_line;         // the page's last line above the prompt, at a command line
};

// The waits of the route, read from NAME.in and NAME.out in `folder`.
std::vector<RouteWait> golden_route(const std::string& folder, const std::string& name);

// The messages of the first `count` waits, in order.
std::vector<std::string> messages_until(const std::vector<RouteWait>& route, size_t count);
