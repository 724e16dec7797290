// An engine with everything around it for tests: the program it runs,
// a fake port, a settable clock and a recording main window
// attached on the constructing thread, which thus plays the user-interface
// thread. Engine calls made on that thread have their notices handled at
// once, so a test steps the engine and reads what it sent, without threads.
#pragma once

#include <string_view>

#include "channel/channel.h"
#include "compiler/program.h"
#include "engine/engine.h"
#include "support/fake_port.h"
#include "support/program_writer.h"
#include "support/recording_main_window.h"
#include "support/settable_clock.h"

namespace trelvani::testing {

struct EngineRig {
  EngineRig() { channel.AttachMainWindow(window); }
  ~EngineRig() { channel.DetachMainWindow(); }
  EngineRig(const EngineRig&) = delete;
  EngineRig& operator=(const EngineRig&) = delete;

  // Writes the script into the program the next start copies.
  ProgramWriter Script() { return ProgramWriter(program); }

  void Receive(std::string_view bytes) {
    for (char byte : bytes) engine.EngineReceiveByte(static_cast<std::uint8_t>(byte));
  }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) engine.EngineTimerTick();
  }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) engine.EngineStep();
  }
  // Steps until the engine stops by itself, at most `maxSteps` times.
  void RunToEnd(int maxSteps = 1000) {
    for (int i = 0; i < maxSteps && engine.EngineIsRunning(); ++i) engine.EngineStep();
  }

  CompiledProgram program;
  MainWindowChannel channel;
  RecordingMainWindow window;
  FakePort port;
  SettableClock clock;
  Engine engine{program, channel, port, clock};
};

}  // namespace trelvani::testing
