// EngineReceiveBytes searches the worker's chunks as a whole; it must leave
// every process exactly where EngineReceiveByte, byte by byte, would. Two
// identical engines run the same random script on the same random stream:
// one gets the bytes one at a time, the other in random chunks as the worker
// delivers them (EngineReceiveBytes until the chunk is used up, a step after
// each call). The first is stepped at the same places: after each byte that
// releases a process and at the end of each chunk. Their step places, slots,
// port output and notices must agree. Beside that comparison, where a chunk
// stops: after the byte that releases a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/engine_rig.h"

namespace trelvani {
namespace {

using testing::EngineRig;
using testing::ProgramWriter;
using Random = std::mt19937;

std::size_t Uniform(Random& random, std::size_t low, std::size_t high) {
  return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

bool OneIn(Random& random, std::size_t n) {
  return Uniform(random, 1, n) == 1;
}

std::string RandomText(Random& random, const std::string& alphabet, std::size_t length) {
  std::string text(length, '\0');
  for (char& c : text) c = alphabet[Uniform(random, 0, alphabet.size() - 1)];
  return text;
}

std::string RandomAlphabet(Random& random) {
  if (OneIn(random, 6)) {
    std::string every(256, '\0');
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<char>(i);
    return every;
  }
  return std::string("ABCD").substr(0, Uniform(random, 2, 4));
}

// Mostly short sequences, so that they turn up by chance, some up to the
// longest the ring can show.
std::size_t SequenceLength(Random& random) {
  if (OneIn(random, 20)) return Uniform(random, 41, kReceiveRingSize - 1);
  return OneIn(random, 4) ? Uniform(random, 9, 40) : Uniform(random, 1, 8);
}

std::uint32_t ByteCount(Random& random) {
  return static_cast<std::uint32_t>(OneIn(random, 8) ? Uniform(random, 1, 5000) : Uniform(random, 1, 40));
}

struct Scenario {
  std::string alphabet;
  std::vector<std::string> sequences;  // what the script waits for, to plant in the stream
};

// Up to eight processes, each a loop (endless or of a few passes) of waits
// for a sequence or a byte count, each wait followed by a DATA that names it.
Scenario WriteRandomScript(Random& random, ProgramWriter& script) {
  Scenario scenario{RandomAlphabet(random), {}};
  std::size_t dataLeft = kDataAreaSize;
  const std::size_t processes = Uniform(random, 1, kMaxProcesses);
  for (std::size_t p = 0; p < processes; ++p) {
    if (p > 0) script.Process();
    script.Loop(OneIn(random, 3) ? static_cast<std::uint32_t>(Uniform(random, 1, 3)) : 0);
    const std::size_t waits = Uniform(random, 1, 3);
    for (std::size_t w = 0; w < waits; ++w) {
      const std::string marker{static_cast<char>('a' + p), static_cast<char>('0' + w)};
      const std::size_t length = SequenceLength(random);
      if (!OneIn(random, 4) && length + marker.size() <= dataLeft) {
        scenario.sequences.push_back(RandomText(random, scenario.alphabet, length));
        script.WaitData(scenario.sequences.back());
        dataLeft -= length;
      } else {
        script.WaitByte(ByteCount(random));
      }
      if (dataLeft >= marker.size()) {
        script.Data(marker);
        dataLeft -= marker.size();
      }
    }
    script.End();
  }
  return scenario;
}

// A sequence that fills the ring: found only by a wait that began before the
// first byte ever arrived, on the 1024th byte. Beside it, processes count
// bytes (the data area is full, so nothing is sent).
Scenario WriteWholeRingScript(Random& random, ProgramWriter& script) {
  Scenario scenario{std::string("AB").substr(0, Uniform(random, 1, 2)), {}};
  scenario.sequences.push_back(RandomText(random, scenario.alphabet, kReceiveRingSize));
  script.Loop(0).WaitData(scenario.sequences.back()).End();
  const std::size_t counters = Uniform(random, 0, 3);
  for (std::size_t p = 0; p < counters; ++p) script.Process().Loop(0).WaitByte(ByteCount(random)).End();
  return scenario;
}

// Bytes of the alphabet with the script's sequences planted now and then.
std::string RandomStream(Random& random, const Scenario& scenario, bool wholeRing) {
  const std::size_t length = Uniform(random, 1, 8000);
  std::string stream = wholeRing && OneIn(random, 2) ? scenario.sequences.front() : "";
  while (stream.size() < length) {
    if (!scenario.sequences.empty() && OneIn(random, 16)) {
      stream += scenario.sequences[Uniform(random, 0, scenario.sequences.size() - 1)];
    } else {
      stream += RandomText(random, scenario.alphabet, 1);
    }
  }
  return stream;
}

// Where each of the worker's chunks ends: mostly a few bytes, as a slow line
// gives them, sometimes up to the worker's 4 KiB.
std::vector<std::size_t> RandomChunkEnds(Random& random, std::size_t streamSize) {
  std::vector<std::size_t> ends;
  for (std::size_t end = 0; end < streamSize;) {
    const std::size_t most = OneIn(random, 3) ? 8 : OneIn(random, 2) ? 200 : 4096;
    end = std::min(streamSize, end + Uniform(random, 1, most));
    ends.push_back(end);
  }
  return ends;
}

// Bytes received before the start: the ring at its beginning, at its end
// position, or anywhere.
std::size_t RandomFillerSize(Random& random) {
  constexpr std::size_t kChoices[] = {0, 0, kReceiveRingSize - 1, kReceiveRingSize, 2 * kReceiveRingSize};
  if (OneIn(random, 3)) return Uniform(random, 1, 3000);
  return kChoices[Uniform(random, 0, std::size(kChoices) - 1)];
}

// What a slot shows after a step; pc as an instruction index.
struct SlotView {
  std::ptrdiff_t pc = -1;
  ProcessState state = PS_IDLE;
  RingPosition waitDataPos = 0;
  std::uint32_t waitByteCount = 0;
  std::int32_t loopDepth = 0;
  std::array<std::uint32_t, kMaxLoopDepth> loopsRemaining{};

  bool operator==(const SlotView&) const = default;
};

struct StepPlace {
  std::size_t received = 0;  // bytes of the stream received before the step
  std::int32_t running = 0;
  std::uint32_t liveCount = 0;
  std::array<SlotView, kMaxProcesses> slots{};

  bool operator==(const StepPlace&) const = default;
};

StepPlace PlaceAfterStep(const EngineRig& rig, std::size_t received) {
  const EngineState state = rig.engine.Snapshot();
  StepPlace place{received, state.running, state.liveCount, {}};
  for (std::size_t i = 0; i < kMaxProcesses; ++i) {
    const ProcessSlot& slot = state.slots[i];
    SlotView& view = place.slots[i];
    view = {rig.engine.InstructionIndex(slot.pc), slot.state, slot.waitDataPos, slot.waitByteCount, slot.loopDepth, {}};
    for (std::int32_t d = 0; d < slot.loopDepth; ++d) view.loopsRemaining[d] = slot.loopStack[d].remaining;
  }
  return place;
}

std::string Describe(const StepPlace& place) {
  std::string text = "after " + std::to_string(place.received) + " bytes: running " + std::to_string(place.running) +
                     " live " + std::to_string(place.liveCount);
  for (const SlotView& slot : place.slots) {
    text += "\n  pc " + std::to_string(slot.pc) + " state " + std::to_string(slot.state) + " dataPos " +
            std::to_string(slot.waitDataPos) + " bytes " + std::to_string(slot.waitByteCount) + " loops";
    for (std::int32_t d = 0; d < slot.loopDepth; ++d) text += " " + std::to_string(slot.loopsRemaining[d]);
  }
  return text;
}

std::size_t ReadyCount(const EngineRig& rig) {
  std::size_t ready = 0;
  for (const ProcessSlot& slot : rig.engine.Snapshot().slots) ready += slot.state == PS_READY ? 1 : 0;
  return ready;
}

std::vector<StepPlace> ReceiveByteByByte(EngineRig& rig, const std::string& stream,
                                         const std::vector<std::size_t>& chunkEnds) {
  std::vector<StepPlace> places;
  std::size_t ready = ReadyCount(rig);
  std::size_t chunk = 0;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    rig.engine.EngineReceiveByte(static_cast<std::uint8_t>(stream[i]));
    const std::size_t readyAfter = ReadyCount(rig);
    const bool lastOfChunk = i + 1 == chunkEnds[chunk];
    if (readyAfter > ready || lastOfChunk) {
      rig.engine.EngineStep();
      places.push_back(PlaceAfterStep(rig, i + 1));
      ready = ReadyCount(rig);
    }
    if (lastOfChunk) ++chunk;
  }
  return places;
}

// As the worker's DeliverReceivedBytes does with each chunk.
std::vector<StepPlace> ReceiveInChunks(EngineRig& rig, const std::string& stream,
                                       const std::vector<std::size_t>& chunkEnds) {
  std::vector<StepPlace> places;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t received = 0;
  for (const std::size_t end : chunkEnds) {
    while (received < end) {
      const std::size_t taken = rig.engine.EngineReceiveBytes(bytes + received, end - received);
      if (taken == 0) return places;  // would never end; the comparison shows where it stopped
      received += taken;
      rig.engine.EngineStep();
      places.push_back(PlaceAfterStep(rig, received));
    }
  }
  return places;
}

// The notices in order, with the bytes of a text rather than its address.
std::vector<std::string> Transcript(const EngineRig& rig) {
  std::vector<std::string> lines;
  for (const testing::RecordedNotice& m : rig.window.notices()) {
    std::string line = std::to_string(m.notice.index()) + " ";
    if (const auto* run = std::get_if<ByteRun>(&m.notice)) {
      line += std::to_string(static_cast<int>(run->kind)) + " " + m.bytes;
    } else if (const auto* status = std::get_if<StatusText>(&m.notice)) {
      line += status->text;
    } else if (const auto* refresh = std::get_if<Refresh>(&m.notice)) {
      line += std::to_string(refresh->group);
    }
    lines.push_back(line);
  }
  return lines;
}

void ExpectSamePlaces(const std::vector<StepPlace>& byByte, const std::vector<StepPlace>& inChunks) {
  const std::size_t common = std::min(byByte.size(), inChunks.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (byByte[i] == inChunks[i]) continue;
    ADD_FAILURE() << "step " << i << "\nbyte by byte: " << Describe(byByte[i])
                  << "\nin chunks: " << Describe(inChunks[i]);
    return;
  }
  EXPECT_EQ(byByte.size(), inChunks.size()) << "steps";
}

void RunSeededCase(std::uint32_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  Random random(seed);
  EngineRig byByte;
  EngineRig inChunks;
  ProgramWriter script = byByte.Script();
  const bool wholeRing = OneIn(random, 8);
  const Scenario scenario = wholeRing ? WriteWholeRingScript(random, script) : WriteRandomScript(random, script);
  inChunks.program = byByte.program;

  const std::string filler = RandomText(random, scenario.alphabet, RandomFillerSize(random));
  const std::string stream = RandomStream(random, scenario, wholeRing);
  const std::vector<std::size_t> chunkEnds = RandomChunkEnds(random, stream.size());
  for (EngineRig* rig : {&byByte, &inChunks}) {
    rig->Receive(filler);
    rig->engine.EngineStart();
    rig->engine.EngineStep();
  }
  ExpectSamePlaces(ReceiveByteByByte(byByte, stream, chunkEnds), ReceiveInChunks(inChunks, stream, chunkEnds));
  EXPECT_EQ(byByte.port.WrittenBytes(), inChunks.port.WrittenBytes());
  EXPECT_EQ(Transcript(byByte), Transcript(inChunks));
}

TEST(EngineReceiveChunksTest, StopsAfterTheByteThatReleasesAProcess) {
  EngineRig rig;
  rig.Script().WaitData("OK").Data("1").WaitByte(3).Data("2");
  rig.engine.EngineStart();
  rig.Steps(1);
  const std::string chunk = "xOKabcdef";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
  EXPECT_EQ(rig.engine.EngineReceiveBytes(bytes, chunk.size()), 3u);  // released on the K
  rig.Steps(1);
  EXPECT_EQ(rig.window.SentText(), "1");
  // The WAIT BYTE began after the K: it counts a, b, c and lets d, e, f pass.
  EXPECT_EQ(rig.engine.EngineReceiveBytes(bytes + 3, chunk.size() - 3), 3u);
  rig.Steps(1);
  EXPECT_EQ(rig.window.SentText(), "12");
  EXPECT_EQ(rig.engine.EngineReceiveBytes(bytes + 6, 3), 3u);  // nobody waits: all taken
}

TEST(EngineReceiveChunksTest, ChunksLeaveEveryProcessWhereSingleBytesWould) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    RunSeededCase(seed);
    if (::testing::Test::HasFailure()) return;  // one seed's story is enough to read
  }
}

}  // namespace
}  // namespace trelvani
