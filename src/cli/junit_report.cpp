/*
 * Builds the report as one string in memory, from the run's figures down to the nested elements.
 * JunitXml works out the counts first, because the opening tags carry them, then appends the
 * properties, the process cases, the run's own case and the monitor lines. Values reach the
 * document through XmlEscaped, which decodes UTF-8, replaces what XML cannot hold and then turns
 * markup into entities. The failure count and the cases marked as failed rest on the same
 * condition, so the two must change together.
 */
#include "cli/junit_report.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "engine/engine.h"
#include "text/utf8.h"

namespace trelvani {
namespace {

constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// What stands for a character XML 1.0 cannot hold, or the character itself.
char32_t Representable(char32_t character) {
  if (IsUndecodedByte(character) || character == 0xFFFE || character == 0xFFFF) return kReplacementCharacter;
  // These three are the control characters XML 1.0 does allow, so they must be let through before
  // the test for values below 0x20.
  if (character == '\t' || character == '\n' || character == '\r') return character;
  // The pictures stand in the order of the control codes, so 0x1B becomes U+241B. DEL does not fit
  // that sum, which would give U+247F, and has its own constant.
  if (character < 0x20) return kControlPictures + character;
  if (character == 0x7F) return kDeletePicture;
  return character;
}

// Gives nullptr for a character that can be written as it is; the caller then appends its UTF-8
// bytes.
const char* Entity(char32_t character, bool attribute) {
  switch (character) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    case '\r':
      return "&#13;";  // a parser turns a bare CR into LF
    case '\n':
      return attribute ? "&#10;" : nullptr;  // an attribute's line ends become blanks otherwise
    case '\t':
      return attribute ? "&#9;" : nullptr;
    default:
      return nullptr;
  }
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// Only the value is escaped; `name` goes in unchanged and must already be a valid XML name.
std::string Attribute(const char* name, std::string_view value) {
  return std::string(" ") + name + "=\"" + XmlEscaped(value, true) + "\"";
}

// The status and what it means, then the last EXPECT that ran out of time
// without a TIMEOUT, so that a CI page names the step that got no answer.
std::string FailureMessage(const RunReport& report) {
  std::string message = "exit status " + std::to_string(report.status) + ": " + report.statusMeaning;
  // The search runs from the back, so with several timed-out EXPECTs the latest one is named.
  const auto timedOut = std::find_if(report.statusTexts.rbegin(), report.statusTexts.rend(),
                                     [](const std::string& text) { return IsExpectTimedOutStatus(text); });
  if (timedOut != report.statusTexts.rend()) message += "; " + *timedOut;
  return message;
}

std::string FailureElement(const RunReport& report, const char* indent) {
  std::string texts;
  for (const std::string& text : report.statusTexts) texts += text + "\n";
  const std::string message = FailureMessage(report);
  return std::string(indent) + "<failure" + Attribute("message", message) + Attribute("type", "exit status") + ">" +
         XmlEscaped(texts, false) + "</failure>\n";
}

// A test case, with a failure when `failed`.
std::string TestCase(const RunReport& report, const std::string& name, const std::string& time, bool failed) {
  std::string element = "    <testcase" + Attribute("classname", report.suiteName) + Attribute("name", name);
  // An empty `time` leaves the attribute out, as for the process cases, since the report holds a
  // time only for the whole run.
  if (!time.empty()) element += Attribute("time", time);
  if (!failed) return element + "/>\n";
  return element + ">\n" + FailureElement(report, "      ") + "    </testcase>\n";
}

std::string Properties(const RunReport& report) {
  std::string element = "    <properties>\n";
  for (const auto& [name, value] : report.properties) {
    element += "      <property" + Attribute("name", name) + Attribute("value", value) + "/>\n";
  }
  return element + "    </properties>\n";
}

std::string SystemOut(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return "    <system-out>" + XmlEscaped(text, false) + "</system-out>\n";
}

}  // namespace

std::string XmlEscaped(std::string_view text, bool attribute) {
  std::u32string characters;
  Utf8Decoder decoder;
  decoder.Decode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), characters);
  decoder.Finish(characters);
  std::string escaped;
  escaped.reserve(text.size());
  for (const char32_t character : characters) {
    // Replacement comes before the entity lookup, so Entity sees only characters that XML can
    // hold.
    const char32_t shown = Representable(character);
    if (const char* entity = Entity(shown, attribute)) {
      escaped += entity;
    } else {
      AppendUtf8(shown, escaped);
    }
  }
  return escaped;
}

std::string JunitXml(const RunReport& report) {
  const bool runFailed = report.status != 0;
  std::size_t failures = runFailed ? 1 : 0;
  // A process still running counts as failed only if the run failed too. With status 124 and
  // processes running, ended, running, there are 1 + 2 = 3 failures among 4 tests; with status 0
  // there are none.
  for (const bool running : report.processesRunning) failures += running && runFailed ? 1 : 0;
  const std::string tests = std::to_string(report.processesRunning.size() + 1);
  const std::string time = Seconds(report.seconds);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuites" + Attribute("tests", tests) + Attribute("failures", std::to_string(failures)) +
         Attribute("errors", "0") + Attribute("time", time) + ">\n";
  xml += "  <testsuite" + Attribute("name", report.suiteName) + Attribute("tests", tests) +
         Attribute("failures", std::to_string(failures)) + Attribute("errors", "0") + Attribute("skipped", "0") +
         Attribute("time", time) + ">\n";
  xml += Properties(report);
  for (std::size_t process = 0; process < report.processesRunning.size(); ++process) {
    xml +=
        TestCase(report, "process " + std::to_string(process + 1), "", report.processesRunning[process] && runFailed);
  }
  xml += TestCase(report, "exit status", time, runFailed);
  xml += SystemOut(report.monitorLines);
  xml += "  </testsuite>\n</testsuites>\n";
  return xml;
}

}  // namespace trelvani
