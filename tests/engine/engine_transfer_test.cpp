// File transfers in scripts, on the fake port: the test's thread plays the
// worker (steps, received bytes, timer ticks) and a fake peer answers each
// send at once, so the transfer's time-outs pass on the engine's ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "compiler/parser.h"
#include "engine/engine.h"
#include "support/fake_port.h"
#include "support/recording_main_window.h"
#include "support/settable_clock.h"
#include "support/temp_folder.h"
#include "transfer/xmodem_block.h"

namespace trelvani {
namespace {

using ByteString = std::vector<std::uint8_t>;

// What the peer sends in answer to one send of the engine.
using Answer = std::function<ByteString(const ByteString& sent)>;

// A fake port whose other side answers every send.
class PeerPort final : public testing::FakePort {
 public:
  void Send(MainWindowChannel& channel, std::span<const std::uint8_t> bytes) override {
    EnginePort::Send(channel, bytes);
    sends.emplace_back(bytes.begin(), bytes.end());
    if (!answer) return;
    if (loseAfterSends != 0 && sends.size() >= loseAfterSends) lost = true;
    const ByteString reply = answer(sends.back());
    pending.insert(pending.end(), reply.begin(), reply.end());
  }
  bool PortLost() const override { return lost; }

  Answer answer;
  std::size_t loseAfterSends = 0;  // the port hangs up at this send; 0: never
  bool lost = false;
  std::vector<ByteString> sends;
  std::deque<std::uint8_t> pending;  // sent by the peer, not yet received
};

// The worker's wake-up, as the engine's hook calls it.
class Wake {
 public:
  void Signal() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }
  void WaitAndReset() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return woken_; });
    woken_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
};

bool IsBlock(const ByteString& sent) {
  return sent.size() > 3 && BlockDataSize(sent[0]).has_value();
}

// An XMODEM receiver that acknowledges every block and the EOT.
ByteString AckEverything(const ByteString& sent) {
  return IsBlock(sent) || sent == ByteString{kEot} ? ByteString{kAck} : ByteString{};
}

class EngineTransferTest : public ::testing::Test {
 protected:
  EngineTransferTest() {
    channel_.AttachMainWindow(window_);
    engine_.SetWorkArrivedHook([this] { wake_.Signal(); });
  }
  ~EngineTransferTest() override { channel_.DetachMainWindow(); }

  // Compiles `script` as the file script.scr of the test's folder and starts it.
  void Start(const std::string& script) {
    testing::WriteFile(folder_ / "script.scr", script);
    StatusSink sink;
    ScriptCompiler compiler(program_, registers_, sink);
    ASSERT_EQ(compiler.CompileScriptFile((folder_ / "script.scr").c_str()), PARSE_OK);
    ASSERT_TRUE(sink.messages.empty()) << sink.messages.front();
    engine_.EngineStart();
  }

  // Plays the worker until the run has ended and no transfer is left: the
  // peer's answers are received, the engine's time passes only while the
  // transfer waits for it, and otherwise the worker waits to be woken.
  void Serve() {
    for (int round = 0; round < 10'000'000; ++round) {
      engine_.EngineStep();
      const bool transferring = engine_.TransferActive();
      if (!engine_.EngineIsRunning() && !transferring) return;
      if (!port_.pending.empty()) {
        const ByteString bytes(port_.pending.begin(), port_.pending.end());
        port_.pending.clear();
        for (std::size_t at = 0; at < bytes.size();) {
          at += engine_.EngineReceiveBytes(bytes.data() + at, bytes.size() - at);
          engine_.EngineStep();
        }
        continue;
      }
      const std::int32_t due = engine_.MillisecondsUntilDue();
      if (due > 0) {
        for (std::int32_t ms = 0; ms < due; ++ms) engine_.EngineTimerTick();
      } else if (due < 0) {
        if (!transferring) return;  // a process waits for something that will not come
        wake_.WaitAndReset();
      }
    }
    FAIL() << "the run did not end";
  }

  std::vector<std::string> EngineTexts() const {
    std::vector<std::string> texts;
    for (const std::string& text : window_.StatusTexts()) texts.push_back(text);
    return texts;
  }
  bool SaidSomething(const std::string& part) const {
    const std::vector<std::string> texts = EngineTexts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != t.npos; });
  }

  struct StatusSink final : CompileMessageSink {
    void ReportCompileMessage(int, std::string_view text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
  };

  testing::TempFolder folder_{"trelvani-engine-transfer"};
  CompiledProgram program_;
  OptionRegisters registers_;
  MainWindowChannel channel_;
  testing::RecordingMainWindow window_;
  PeerPort port_;
  testing::SettableClock clock_;
  Wake wake_;
  Engine engine_{program_, channel_, port_, clock_};
};

std::string Pattern(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i * 7 + i / 256);
  return text;
}

ByteString AsBytes(const std::string& text) {
  return ByteString(text.begin(), text.end());
}

// The data of every block sent, in order (each block sent once here).
ByteString BlockData(const std::vector<ByteString>& sends) {
  ByteString data;
  for (const ByteString& sent : sends) {
    if (IsBlock(sent)) data.insert(data.end(), sent.begin() + 3, sent.begin() + 3 + *BlockDataSize(sent[0]));
  }
  return data;
}

std::ptrdiff_t IndexOf(const std::vector<ByteString>& sends, const ByteString& wanted) {
  const auto found = std::find(sends.begin(), sends.end(), wanted);
  return found == sends.end() ? -1 : found - sends.begin();
}

// The name is found beside the script, not in the current folder; the
// padding of the last block is 1A; the process goes on after the transfer.
TEST_F(EngineTransferTest, XmodemSendGoesWholeAndTheScriptGoesOn) {
  const std::string data = Pattern(300);
  testing::WriteFile(folder_ / "fw.bin", data);
  port_.answer = AckEverything;
  Start("#XMODEM SEND fw.bin\n/done\n");
  port_.pending.push_back(kCrcStart);
  Serve();

  ByteString expected = AsBytes(data);
  expected.resize(384, kPadding);
  EXPECT_EQ(BlockData(port_.sends), expected);
  ASSERT_FALSE(port_.sends.empty());
  EXPECT_EQ(port_.sends.back(), AsBytes("done"));
  EXPECT_FALSE(engine_.Snapshot().transferFailed);
  EXPECT_TRUE(SaidSomething("[Engine] XMODEM 送信開始: fw.bin"));
  EXPECT_TRUE(SaidSomething("XMODEM 送信完了: "));
  EXPECT_TRUE(SaidSomething(" 300 バイト, "));
  EXPECT_FALSE(SaidSomething("失敗"));
}

// While the transfer owns the port, the other processes' sends wait for its
// end, and their waits see the peer's bytes (the ACKs) as they come.
TEST_F(EngineTransferTest, OtherProcessesWaitForThePortAndSeeEveryByte) {
  testing::WriteFile(folder_ / "fw.bin", Pattern(1000));
  port_.answer = AckEverything;
  Start("#XMODEM SEND fw.bin 1K\n/after\n#PROCESS\n/other\n#PROCESS\n#WAIT DATA :06 06\n/seen\n");
  port_.pending.push_back(kCrcStart);
  Serve();

  const std::ptrdiff_t eot = IndexOf(port_.sends, ByteString{kEot});
  ASSERT_GE(eot, 0);
  EXPECT_GT(IndexOf(port_.sends, AsBytes("other")), eot);
  EXPECT_GT(IndexOf(port_.sends, AsBytes("seen")), eot);
  EXPECT_GT(IndexOf(port_.sends, AsBytes("after")), eot);
  EXPECT_EQ(BlockData(port_.sends).size(), 1024u);  // one 1K block
}

struct FailureCase {
  const char* name;
  std::string statement;
  ByteString peerStarts;  // what the peer sends first
  Answer answer;
  std::string said;  // the reason in the status text
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
  *out << failure.name;
}

class TransferFailureTest : public EngineTransferTest, public ::testing::WithParamInterface<FailureCase> {};

// A failed transfer names the file and the reason, and ends the whole
// script: the next line is not run and the other process ends too.
TEST_P(TransferFailureTest, EndsTheRun) {
  const FailureCase& failure = GetParam();
  testing::WriteFile(folder_ / "fw.bin", Pattern(500));
  testing::WriteFile(folder_ / "taken.bin", "kept");
  port_.answer = failure.answer;
  Start(failure.statement + "\n/after\n#PROCESS\n#WAIT DATA /never\n/other\n");
  port_.pending.assign(failure.peerStarts.begin(), failure.peerStarts.end());
  Serve();

  EXPECT_FALSE(engine_.EngineIsRunning());
  EXPECT_TRUE(engine_.Snapshot().transferFailed);
  EXPECT_EQ(engine_.ExitStatus(), -1);
  EXPECT_EQ(IndexOf(port_.sends, AsBytes("after")), -1);
  EXPECT_EQ(IndexOf(port_.sends, AsBytes("other")), -1);
  EXPECT_TRUE(SaidSomething("失敗: ")) << ::testing::PrintToString(EngineTexts());
  EXPECT_TRUE(SaidSomething(failure.said)) << ::testing::PrintToString(EngineTexts());
  EXPECT_EQ(testing::ReadFile(folder_ / "taken.bin"), "kept");
}

ByteString NakEverything(const ByteString& sent) {
  return IsBlock(sent) ? ByteString{kNak} : ByteString{};
}

ByteString CancelAtFirstBlock(const ByteString& sent) {
  return IsBlock(sent) ? ByteString{kCan, kCan} : ByteString{};
}

const FailureCase kFailures[] = {
    {"MissingFile", "#SEND FILE missing.bin", {}, nullptr, "missing.bin: ファイルを読めない"},
    {"PeerCancels", "#XMODEM SEND fw.bin", {kCrcStart}, CancelAtFirstBlock, "相手が中止した"},
    {"TenTriesOfOneBlock", "#YMODEM SEND fw.bin", {kCrcStart}, NakEverything, "同じブロックが10回失敗した"},
    {"NoStartWithinAMinute", "#XMODEM SEND fw.bin", {}, nullptr, "相手が60秒以内に始めなかった"},
    {"ReceiveOntoAnExistingFile", "#XMODEM RECV taken.bin", {}, nullptr, "同じ名前のファイルがある"},
};

INSTANTIATE_TEST_SUITE_P(Failures, TransferFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// A stop cancels the transfer: the worker goes on serving it until it has
// told the peer with CANs, and the run's end is not a failed transfer.
TEST_F(EngineTransferTest, StopCancelsAndTellsThePeer) {
  testing::WriteFile(folder_ / "fw.bin", Pattern(4000));
  int blocks = 0;
  port_.answer = [&](const ByteString& sent) {
    if (IsBlock(sent) && ++blocks == 3) engine_.EngineStop();
    return AckEverything(sent);
  };
  Start("#XMODEM SEND fw.bin\n/after\n");
  port_.pending.push_back(kCrcStart);
  Serve();

  EXPECT_FALSE(engine_.TransferActive());
  ASSERT_FALSE(port_.sends.empty());
  const ByteString& last = port_.sends.back();
  EXPECT_GE(last.size(), 2u);
  EXPECT_TRUE(std::all_of(last.begin(), last.end(), [](std::uint8_t b) { return b == kCan; }));
  EXPECT_TRUE(SaidSomething("XMODEM 送信失敗: ")) << ::testing::PrintToString(EngineTexts());
  EXPECT_TRUE(SaidSomething("中止した"));
  EXPECT_FALSE(engine_.Snapshot().transferFailed);
  EXPECT_EQ(IndexOf(port_.sends, AsBytes("after")), -1);
}

// A transfer of no process (the desktop's menu): a script started meanwhile
// neither cancels it nor sends into it; its sends wait for its end. While
// the script runs, no second one starts.
TEST_F(EngineTransferTest, ALooseTransferOutlivesAScriptStartedMeanwhile) {
  const std::string data = Pattern(300);
  testing::WriteFile(folder_ / "fw.bin", data);
  port_.answer = AckEverything;
  ASSERT_TRUE(engine_.StartLooseTransfer({OP_XMODEM_SEND, "fw.bin", folder_ / "fw.bin"}));
  EXPECT_FALSE(engine_.StartLooseTransfer({OP_XMODEM_SEND, "fw.bin", folder_ / "fw.bin"})) << "one at a time";
  Start("/done\n");
  EXPECT_FALSE(engine_.StartLooseTransfer({OP_XMODEM_SEND, "fw.bin", folder_ / "fw.bin"})) << "a script runs";
  port_.pending.push_back(kCrcStart);
  Serve();

  ByteString expected = AsBytes(data);
  expected.resize(384, kPadding);
  EXPECT_EQ(BlockData(port_.sends), expected);
  EXPECT_GT(IndexOf(port_.sends, AsBytes("done")), IndexOf(port_.sends, ByteString{kEot}));
  EXPECT_TRUE(SaidSomething("[Engine] XMODEM 送信開始: fw.bin"));
  EXPECT_TRUE(SaidSomething("[Engine] XMODEM 送信完了: fw.bin"));
  EXPECT_FALSE(engine_.TransferProgressNow().has_value());
}

// CancelTransfer tells the peer with CANs; a loose transfer ends no run.
TEST_F(EngineTransferTest, CancelTransferTellsThePeer) {
  testing::WriteFile(folder_ / "fw.bin", Pattern(4000));
  int blocks = 0;
  port_.answer = [&](const ByteString& sent) {
    if (IsBlock(sent) && ++blocks == 3) engine_.CancelTransfer();
    return AckEverything(sent);
  };
  ASSERT_TRUE(engine_.StartLooseTransfer({OP_XMODEM_SEND, "fw.bin", folder_ / "fw.bin"}));
  EXPECT_TRUE(engine_.TransferProgressNow().has_value());
  port_.pending.push_back(kCrcStart);
  Serve();

  ASSERT_FALSE(port_.sends.empty());
  const ByteString& last = port_.sends.back();
  EXPECT_GE(last.size(), 2u);
  EXPECT_TRUE(std::all_of(last.begin(), last.end(), [](std::uint8_t b) { return b == kCan; }));
  EXPECT_TRUE(SaidSomething("XMODEM 送信失敗: fw.bin: 中止した")) << ::testing::PrintToString(EngineTexts());
  EXPECT_FALSE(engine_.Snapshot().transferFailed);
}

// The boot loader's prompt may come right after its last ACK, before the
// process has gone on: a WAIT DATA right after the transfer still sees it,
// but not the protocol's own bytes (the ACKs the transfer read).
TEST_F(EngineTransferTest, AWaitDataRightAfterTheTransferSeesWhatCameAfterItsLastExchange) {
  testing::WriteFile(folder_ / "fw.bin", Pattern(200));
  port_.answer = [](const ByteString& sent) {
    if (sent == ByteString{kEot}) return ByteString{kAck, '=', '>', ' '};
    return AckEverything(sent);
  };
  Start("#XMODEM SEND fw.bin\n#WAIT DATA /=>\n/prompt\n#WAIT DATA :06\n/ack\n");
  port_.pending.push_back(kCrcStart);
  Serve();

  EXPECT_GE(IndexOf(port_.sends, AsBytes("prompt")), 0);
  EXPECT_EQ(IndexOf(port_.sends, AsBytes("ack")), -1);
  EXPECT_TRUE(engine_.EngineIsRunning());  // still waiting for an ACK that comes no more
}

// A port that hangs up mid-transfer ends it as a failure, without waiting
// for the peer's time-outs.
TEST_F(EngineTransferTest, ALostPortEndsTheRun) {
  testing::WriteFile(folder_ / "fw.bin", Pattern(4000));
  port_.answer = AckEverything;
  port_.loseAfterSends = 3;
  Start("#XMODEM SEND fw.bin\n/after\n");
  port_.pending.push_back(kCrcStart);
  Serve();

  EXPECT_TRUE(engine_.Snapshot().transferFailed);
  EXPECT_TRUE(SaidSomething("XMODEM 送信失敗: fw.bin: ポートを失った, ")) << ::testing::PrintToString(EngineTexts());
  EXPECT_EQ(IndexOf(port_.sends, AsBytes("after")), -1);
  EXPECT_LE(port_.sends.size(), 4u);  // nothing after the loss but what was on its way
}

// An XMODEM sender of `data` in 128-byte blocks: the first on the
// receiver's 'C', the next on each ACK, then EOT; a NAK repeats the last.
struct FakeSender {
  ByteString data;
  std::size_t current = 0;  // the block last sent; one past the last: EOT
  ByteString operator()(const ByteString& written) {
    const std::size_t blocks = (data.size() + kShortBlock - 1) / kShortBlock;
    const std::uint8_t answer = written.empty() ? 0 : written.back();
    if ((answer == kCrcStart && current == 0) || (answer == kAck && current <= blocks)) {
      ++current;
    } else if (answer != kNak || current == 0) {
      return {};
    }
    if (current > blocks) return {kEot};
    const std::size_t from = (current - 1) * kShortBlock;
    const std::size_t length = std::min(kShortBlock, data.size() - from);
    return EncodeBlock(static_cast<std::uint8_t>(current), std::span(data).subspan(from, length), BlockCheck::kCrc16);
  }
};

// The received file appears beside the script under its name, the padding
// of its last block kept.
TEST_F(EngineTransferTest, XmodemReceiveWritesBesideTheScript) {
  const ByteString data = AsBytes(Pattern(200));
  std::filesystem::create_directory(folder_.Path() / "dumps");
  Start("#XMODEM RECV dumps/dump.bin\n/done\n");
  port_.answer = FakeSender{data};
  Serve();

  ByteString expected = data;
  expected.resize(256, kPadding);
  EXPECT_EQ(AsBytes(testing::ReadFile(folder_ / "dumps/dump.bin")), expected);
  EXPECT_EQ(port_.sends.back(), AsBytes("done"));
  EXPECT_TRUE(SaidSomething("XMODEM 受信完了: "));
}

}  // namespace
}  // namespace trelvani
