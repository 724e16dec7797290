// The JUnit report's text: every string reaches the XML as characters XML
// 1.0 holds, markup escaped, line ends kept where a reader keeps them.
#include "cli/junit_report.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvani {
namespace {

TEST(XmlEscaped, GivesCharactersXmlHoldsForEveryByte) {
  struct Case {
    const char* what;
    std::string text;
    std::string inText;
    std::string inAttribute;
  };
  const Case cases[] = {
      {"markup", "<a & 'b'>\"", "&lt;a &amp; &apos;b&apos;&gt;&quot;", "&lt;a &amp; &apos;b&apos;&gt;&quot;"},
      {"line ends and tabs", "a\tb\nc\r", "a\tb\nc&#13;", "a&#9;b&#10;c&#13;"},
      {"control bytes as their pictures", std::string("\x00\x01\x1B\x7F", 4), "\u2400\u2401\u241B\u2421",
       "\u2400\u2401\u241B\u2421"},
      {"bytes that are not UTF-8", "a\xFF\xC3", "a\uFFFD\uFFFD", "a\uFFFD\uFFFD"},
      {"the two non-characters", "\xEF\xBF\xBE\xEF\xBF\xBF", "\uFFFD\uFFFD", "\uFFFD\uFFFD"},
      {"other text as it is", "ポート 9600,8,N,1 😀", "ポート 9600,8,N,1 😀", "ポート 9600,8,N,1 😀"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XmlEscaped(c.text, false), c.inText) << c.what;
    EXPECT_EQ(XmlEscaped(c.text, true), c.inAttribute) << c.what;
  }
}

}  // namespace
}  // namespace trelvani
