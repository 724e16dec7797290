// The gathered writes of one engine step: what reaches the port, in which
// requests, where an RTS change falls among them, and what is shown as sent.
#include "link/step_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_main_window.h"

namespace trelvani {
namespace {

using testing::RecordingMainWindow;

// Records each request the port gets: "W:<bytes>" for a write, "RTS:1"/"RTS:0",
// "DTR:1"/"DTR:0", "BREAK:1"/"BREAK:0".
// It can play a port that takes nothing.
class RequestLog : public EnginePort {
 public:
  // Goes through WriteBytes, so a single byte is logged as a one-character write and obeys
  // takesBytes too.
  RESULT WriteByte(std::uint8_t byte) override { return WriteBytes(std::span(&byte, 1)); }
  RESULT WriteBytes(std::span<const std::uint8_t> bytes) override {
    // Logged before the result is chosen, so a refused write still appears in requests; the
    // refusal test relies on this.
    requests.push_back("W:" + std::string(bytes.begin(), bytes.end()));
    return takesBytes ? RESULT_OK : RESULT_FAILED;
  }
  RESULT SetRts(bool on) override { return Record("RTS", on); }
  RESULT SetDtr(bool on) override { return Record("DTR", on); }
  RESULT SetBreak(bool on) override { return Record("BREAK", on); }
  RESULT Record(const std::string& line, bool on) {
    requests.push_back(line + (on ? ":1" : ":0"));
    return RESULT_OK;
  }
  std::vector<std::string> requests;
  bool takesBytes = true;
};

// The view owns nothing and is valid only while text lives. Temporaries passed to Send end with
// that statement, before any later flush.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

class StepWritesTest : public ::testing::Test {
 protected:
  void SetUp() override { channel_.AttachMainWindow(window_); }
  void Send(const std::string& bytes) { writes_.Send(channel_, Bytes(bytes)); }

  MainWindowChannel channel_;
  RecordingMainWindow window_;
  RequestLog port_;
  // Built from port_, so it has to be declared after it: members are initialized in declaration
  // order.
  StepWrites writes_{port_};
};

TEST_F(StepWritesTest, ALineAndItsLineEndLeaveWithOneWriteAtTheFlushAndAreShownThen) {
  Send("PONG");
  Send("\r");
  Send("\n");
  EXPECT_TRUE(port_.requests.empty());
  EXPECT_EQ(window_.SentText(), "") << "nothing is shown before it went out";
  writes_.Flush();
  EXPECT_EQ(port_.requests, (std::vector<std::string>{"W:PONG\r\n"}));
  EXPECT_EQ(window_.SentText(), "PONG\r\n");
  // A second flush with nothing new must not add even an empty "W:" request.
  writes_.Flush();
  EXPECT_EQ(port_.requests.size(), 1u) << "nothing gathered, nothing written";
}

TEST_F(StepWritesTest, BytesThePortDoesNotTakeAreNeverShown) {
  port_.takesBytes = false;
  Send("AT");
  writes_.Flush();
  EXPECT_EQ(port_.requests, (std::vector<std::string>{"W:AT"}));
  EXPECT_EQ(window_.SentText(), "");
}

TEST_F(StepWritesTest, AModemLineChangeOrAnythingElseShownFirstLetsOutTheBytesSentBeforeIt) {
  Send("AT");
  writes_.SetRts(true);
  Send("Z");
  writes_.SetRts(false);
  Send("Q");
  // Without this, Q and R would be gathered together and leave as "W:QR" instead of two requests.
  writes_.LetOut();
  Send("R");
  writes_.WriteByte('!');  // straight to the port, after what was gathered
  Send("D");
  writes_.SetDtr(true);
  Send("B");
  writes_.SetBreak(true);
  // Nothing was sent since the break went on, so no write may appear between BREAK:1 and BREAK:0.
  writes_.SetBreak(false);
  writes_.Flush();
  EXPECT_EQ(port_.requests, (std::vector<std::string>{"W:AT", "RTS:1", "W:Z", "RTS:0", "W:Q", "W:R", "W:!", "W:D",
                                                      "DTR:1", "W:B", "BREAK:1", "BREAK:0"}));
  // The '!' is missing because WriteByte is given no channel to show it on, unlike Send.
  EXPECT_EQ(window_.SentText(), "ATZQRDB");
}

TEST_F(StepWritesTest, MoreThanTheCapacityGoesOutInPiecesInOrder) {
  std::string sent;
  // The repeating alphabet makes lost or swapped bytes visible in the comparison with sent.
  for (std::size_t i = 0; i < StepWrites::kCapacity + 100; ++i) sent.push_back(static_cast<char>('a' + i % 26));
  // Ten bytes are already waiting when the rest arrives, so the second Send has to top up a partly
  // filled buffer: kCapacity bytes leave first, then the remaining 100.
  Send(sent.substr(0, 10));
  Send(sent.substr(10));
  writes_.Flush();
  ASSERT_EQ(port_.requests.size(), 2u);
  // The 2 takes off the "W:" prefix that RequestLog adds.
  EXPECT_EQ(port_.requests[0].size() - 2, StepWrites::kCapacity);
  EXPECT_EQ(port_.requests[0].substr(2) + port_.requests[1].substr(2), sent);
  EXPECT_EQ(window_.SentText(), sent);
}

}  // namespace
}  // namespace trelvani
