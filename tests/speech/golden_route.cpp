/*
 * Turns a plain-mode script pair into the waits speech should follow. NAME.out is cut into waits
 * at each line that is exactly ">" or "[Press Enter]", and NAME.in gives one answer per wait,
 * matched by position. A wait's lines become its messages through paragraphs(), with the key hint
 * on "Time left: " lines swapped for speech's keys. messages_until then joins the messages of the
 * first waits in order.
 */
#include "tests/speech/golden_route.h"

#include <fstream>

namespace {

const std::string PLAIN_KEYS =
    ". Type ? for the time left, /again to hear the last reply, /screen for the whole screen.";
const std::string SPEECH_KEYS = ". Press F2 for the time left, F4 to hear the last reply again.";

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// Written out here rather than taken from the game: a run of non-empty
// lines is one message, its lines joined by spaces.
std::vector<std::string> paragraphs(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  std::string paragraph;
  for (const std::string& line : lines) {
    if (line.empty()) {
      if (!paragraph.empty()) out.push_back(paragraph);
      paragraph.clear();
      continue;
    }
    // Lines are joined with one space, so "Walking down" and "the hallway." give "Walking down the
    // hallway.".
    paragraph += (paragraph.empty() ? "" : " ") + line;
  }
  if (!paragraph.empty()) out.push_back(paragraph);
  return out;
}

}  // namespace

std::vector<RouteWait> golden_route(const std::string& folder, const std::string& name) {
  const std::vector<std::string> answers = lines_of(folder + "/" + name + ".in");
  std::vector<RouteWait> route;
  std::vector<std::string> wait_lines;
  for (std::string line : lines_of(folder + "/" + name + ".out")) {
    const size_t hint = line.find(PLAIN_KEYS);
    // rfind with position 0 is a prefix test; the hint is swapped only on a line that starts with
    // "Time left: ".
    if (line.rfind("Time left: ", 0) == 0 && hint != std::string::npos)
      line.replace(hint, PLAIN_KEYS.size(), SPEECH_KEYS);
    wait_lines.push_back(line);
    // Every wait's lines end with its prompt or plain mode's key line.
    if (line != ">" && line != "[Press Enter]") continue;
    RouteWait wait;
    wait.line_wait = line == ">";
    // When NAME.in has fewer lines than there are waits, the later waits keep an empty answer.
    if (route.size() < answers.size()) wait.answer = answers[route.size()];
    wait.messages = paragraphs(wait_lines);
    for (const std::string& shown : wait_lines)
      if (!shown.empty() && shown != ">" && shown.rfind("Time left: ", 0) != 0) wait.last_page_line = shown;
    route.push_back(wait);
    // The next wait's lines start after this prompt.
    wait_lines.clear();
  }
  return route;
}

std::vector<std::string> messages_until(const std::vector<RouteWait>& route, size_t count) {
  std::vector<std::string> messages;
  // A count past the route's end stops at its last wait.
  for (size_t i = 0; i < count && i < route.size(); ++i)
    messages.insert(messages.end(), route[i].messages.begin(), route[i].messages.end());
  return messages;
}
