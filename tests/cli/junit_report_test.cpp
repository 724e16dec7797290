// The JUnit report's text: every string reaches the XML as characters XML
// 1.0 holds, markup escaped, line ends kept where a reader keeps them.
#include "cli/junit_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"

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

// The failure's message names the last EXPECT that ran out of time, when
// the run failed; a run that ended well has no failure to carry it.
TEST(JunitXml, AFailureNamesTheLastExpectThatRanOutOfTime) {
  const std::string first = "[Engine] " + ExpectTimedOutText(2, 500);
  const std::string last = "[Engine] " + ExpectTimedOutText(9, 2000);
  struct Case {
    const char* what;
    int status;
    std::vector<std::string> statusTexts;
    std::string message;  // the failure's, or "" for none
  };
  const Case cases[] = {
      {"the last of two", 3, {first, "[Engine] RTS ON", last, "[Engine] EXIT 3"}, "exit status 3: meaning; " + last},
      {"none ran out", 2, {"[Engine] EXIT 2"}, "exit status 2: meaning"},
      {"the run ended well", 0, {first}, ""},
  };
  for (const Case& c : cases) {
    RunReport report;
    report.suiteName = "s";
    report.status = c.status;
    report.statusMeaning = "meaning";
    report.statusTexts = c.statusTexts;
    const std::string xml = JunitXml(report);
    const std::size_t at = xml.find("<failure message=\"");
    if (c.message.empty()) {
      EXPECT_EQ(at, std::string::npos) << c.what;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << c.what;
    const std::size_t start = at + std::string("<failure message=\"").size();
    EXPECT_EQ(xml.substr(start, xml.find('"', start) - start), XmlEscaped(c.message, true)) << c.what;
  }
}

}  // namespace
}  // namespace trelvani
