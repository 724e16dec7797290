// The gathered writes of one engine step: what reaches the port, in which
// requests, and where an RTS change falls among them.
#include "link/step_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvani {
namespace {

// Records each request the port gets: "W:<bytes>" for a write, "RTS:1"/"RTS:0".
class RequestLog : public EnginePort {
 public:
  RESULT WriteByte(std::uint8_t byte) override { return WriteBytes(std::span(&byte, 1)); }
  RESULT WriteBytes(std::span<const std::uint8_t> bytes) override {
    requests.push_back("W:" + std::string(bytes.begin(), bytes.end()));
    return RESULT_OK;
  }
  RESULT SetRts(bool on) override {
    requests.push_back(on ? "RTS:1" : "RTS:0");
    return RESULT_OK;
  }
  std::vector<std::string> requests;
};

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

class StepWritesTest : public ::testing::Test {
 protected:
  RequestLog port_;
  StepWrites writes_{port_};
};

TEST_F(StepWritesTest, ALineAndItsLineEndLeaveWithOneWriteAtTheFlush) {
  writes_.WriteBytes(Bytes("PONG"));
  writes_.WriteByte('\r');
  writes_.WriteBytes(Bytes("\n"));
  EXPECT_TRUE(port_.requests.empty());
  writes_.Flush();
  EXPECT_EQ(port_.requests, (std::vector<std::string>{"W:PONG\r\n"}));
  writes_.Flush();
  EXPECT_EQ(port_.requests.size(), 1u) << "nothing gathered, nothing written";
}

TEST_F(StepWritesTest, AnRtsChangeFirstLetsOutTheBytesSentBeforeIt) {
  writes_.WriteBytes(Bytes("AT"));
  writes_.SetRts(true);
  writes_.WriteBytes(Bytes("Z"));
  writes_.SetRts(false);
  writes_.Flush();
  EXPECT_EQ(port_.requests, (std::vector<std::string>{"W:AT", "RTS:1", "W:Z", "RTS:0"}));
}

TEST_F(StepWritesTest, MoreThanTheCapacityGoesOutInPiecesInOrder) {
  std::string sent;
  for (std::size_t i = 0; i < StepWrites::kCapacity + 100; ++i) sent.push_back(static_cast<char>('a' + i % 26));
  writes_.WriteBytes(Bytes(sent.substr(0, 10)));
  writes_.WriteBytes(Bytes(sent.substr(10)));
  writes_.Flush();
  ASSERT_EQ(port_.requests.size(), 2u);
  EXPECT_EQ(port_.requests[0].size() - 2, StepWrites::kCapacity);
  EXPECT_EQ(port_.requests[0].substr(2) + port_.requests[1].substr(2), sent);
}

}  // namespace
}  // namespace trelvani
