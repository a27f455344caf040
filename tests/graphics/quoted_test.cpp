// Outside text in messages: every control character escaped, other text
// kept byte for byte.
#include "graphics/quoted.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(QuotedTest, EscapesC0DelAndC1KeepingOtherText) {
  const std::pair<std::string, std::string> cases[] = {
      {"scan.png", "'scan.png'"},
      {"a\nb\rc\td", "'a\\nb\\rc\\td'"},
      {std::string("\x00\x1B[2J\x7F", 6), "'\\x00\\x1B[2J\\x7F'"},
      {"\x9B" "31m", "'\\x9B31m'"},                     // raw C1 (CSI)
      {"\x80\x9F\xA0\xFF", "'\\x80\\x9F\xA0\xFF'"},     // raw C1 escaped, other high bytes kept
      {"\xC2\x9B" "31m", "'\\xC2\\x9B31m'"},            // C1 in UTF-8 (U+009B)
      {"\xC2\x80\xC2\x9F\xC2\xA0", "'\\xC2\\x80\\xC2\\x9F\xC2\xA0'"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7", "'caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7'"},  // é € 📷
      {"\xC4\x81", "'\xC4\x81'"},                       // ā: its second byte 0x81 is no C1
      {"\xC2", "'\xC2'"},                               // a sequence cut short
      {"\xE0\x80\x9B", "'\xE0\\x80\\x9B'"},             // overlong: not UTF-8, so raw bytes
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Quoted(text), quoted) << quoted;
}

}  // namespace
}  // namespace qb
