// The log file as the channel's recorder: what FCHANGE tells the window when
// the file or its folder went away meanwhile (a folder removed under a
// running log is a POSIX possibility).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "setup/log_recorder.h"
#include "support/recording_main_window.h"
#include "support/temp_folder.h"

namespace trelvani {
namespace {

using testing::RecordingMainWindow;
using testing::TempFolder;

struct Told {
  std::string text;
  bool loggingEnded = false;
};

TEST(LogRecorder, AFileChangeTellsTheWindowWhatBecameOfTheLog) {
  struct Case {
    const char* what;
    bool logging;
    bool removeFile;
    bool removeFolder;
    std::vector<std::string> toldStarts;  // the start of each text told
    bool loggingEnded;
    bool loggingAfter;
  };
  // Removing just the file loses the old log, but the folder can still take a new one, so the
  // window is told and logging goes on. Without the folder no new file can be opened: the one text
  // told is about the opening, and it says that logging has ended.
  const Case cases[] = {
      {"logging off", false, false, false, {}, false, false},
      {"all well", true, false, false, {}, false, true},
      {"the file removed", true, true, false, {"ログファイルに書き込めない["}, false, true},
      {"the folder removed", true, true, true, {"ログファイルを開けない["}, true, false},
  };
  for (const Case& c : cases) {
    TempFolder root;
    const std::string folder = root / "logs";
    std::filesystem::create_directory(folder);
    CLoggingFile loggingFile;
    loggingFile.SetFolder(folder);
    MainWindowChannel channel;
    RecordingMainWindow window;
    channel.AttachMainWindow(window);
    LogRecorder recorder(loggingFile, channel);
    if (c.logging) {
      ASSERT_EQ(loggingFile.StartLogging(0), CLoggingFile::RESULT_OK) << c.what;
    }
    // The name has to be read before the change, which moves on to another file. With logging off
    // neither removal flag is set, so the name is not used then.
    const std::string first = loggingFile.CurrentFileName();
    if (c.removeFile) std::filesystem::remove(first);
    if (c.removeFolder) std::filesystem::remove_all(folder);

    recorder.ChangeFile();

    std::vector<Told> told;
    for (const auto& record : window.notices()) {
      // Other kinds of notice are passed over, so the count below is of log file failures alone.
      if (const auto* failed = std::get_if<LogFileFailed>(&record.notice))
        told.push_back({failed->text, failed->loggingEnded});
    }
    // Has to stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(told.size(), c.toldStarts.size()) << c.what;
    for (std::size_t i = 0; i < told.size(); ++i) {
      // rfind with position 0 matches only at the start of the text; what follows the bracket is
      // left open.
      EXPECT_EQ(told[i].text.rfind(c.toldStarts[i], 0), 0u) << c.what << ": " << told[i].text;
      EXPECT_EQ(told[i].loggingEnded, c.loggingEnded) << c.what;
    }
    EXPECT_EQ(loggingFile.IsLogging(), c.loggingAfter) << c.what;
    loggingFile.StopLogging();
    // The window is declared after the channel and so is destroyed first; the channel has to let
    // go of it before that.
    channel.DetachMainWindow();
  }
}

}  // namespace
}  // namespace trelvani
