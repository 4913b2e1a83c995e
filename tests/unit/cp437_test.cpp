// The code page's characters in Unicode, all 256 against the published
// reference list in tests/unit/data (see tools/make_cp437_reference.py).
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Code -> the code points the reference lists for it, preferred first.
std::map<int, std::vector<char32_t>> read_reference() {
  std::map<int, std::vector<char32_t>> reference;
  std::ifstream in(NIGHTLEDGER_CP437_REFERENCE);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string code, point;
    words >> code;
    while (words >> point)
      reference[std::stoi(code, nullptr, 16)].push_back(char32_t(std::stoul(point.substr(2), nullptr, 16)));
  }
  return reference;
}

TEST(Cp437, EveryCodeMapsToACodePointTheReferenceListsForIt) {
  const auto reference = read_reference();
  ASSERT_EQ(reference.size(), 256u) << "reference list not found or incomplete: " << NIGHTLEDGER_CP437_REFERENCE;
  for (int code = 0; code < 256; ++code) {
    const std::vector<char32_t>& listed = reference.at(code);
    bool found = false;
    for (char32_t point : listed) found = found || point == CP437_TO_UNICODE[code];
    EXPECT_TRUE(found) << "code 0x" << std::hex << code << " maps to U+" << uint32_t(CP437_TO_UNICODE[code])
                       << ", the reference lists U+" << uint32_t(listed.front());
  }
}

TEST(Cp437, NoTwoCodesShareACodePointAndNoneIsAControlCharacter) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t point = CP437_TO_UNICODE[code];
    EXPECT_TRUE(seen.insert(point).second) << "code 0x" << std::hex << code;
    // Code 0 is drawn as a space by the terminal; every other code has a picture.
    if (code != 0) {
      EXPECT_FALSE(point < 0x20 || (point >= 0x7F && point < 0xA0)) << "code 0x" << std::hex << code;
    }
  }
}

}  // namespace
