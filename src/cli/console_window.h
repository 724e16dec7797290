// The headless runner's main window: it plays the user-interface side of the
// channel on the main thread, printing each status text on stderr as it comes
// and keeping it for the *.err file.
#pragma once

#include <string>
#include <vector>

#include "channel/channel.h"

namespace trelvani {

class ConsoleWindow : public MainWindow {
 public:
  void HandleNotice(const Notice& notice) override;

  const std::vector<std::string>& StatusTexts() const { return statusTexts_; }

 private:
  std::vector<std::string> statusTexts_;
};

}  // namespace trelvani
