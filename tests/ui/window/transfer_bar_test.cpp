// The status bar's transfer progress: hidden without a transfer, a busy bar
// while the size is not known (XMODEM receive, before the first report), the
// share of the file otherwise.
#include "ui/window/transfer_bar.h"

#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

TEST(TransferBarTest, ShowsTheShareOfTheFileOrBusyOrNothing) {
  const struct {
    std::optional<TransferProgress> progress;
    bool shown;
    int maximum;  // 0: busy
    int value;
  } cases[] = {
      {std::nullopt, false, 0, 0},
      {TransferProgress{}, true, 0, 0},
      {TransferProgress{.file = "dump.bin", .bytes = 4096}, true, 0, 0},
      {TransferProgress{.file = "fw.bin", .bytes = 0, .size = 1000}, true, 1000, 0},
      {TransferProgress{.file = "fw.bin", .bytes = 250, .size = 1000}, true, 1000, 250},
      {TransferProgress{.file = "fw.bin", .bytes = 1ULL << 40, .size = 1ULL << 41}, true, 1000, 500},
      {TransferProgress{.file = "fw.bin", .bytes = 1000, .size = 1000}, true, 1000, 1000},
  };
  QStatusBar status;
  int cancels = 0;
  CTransferBar bar(status, [&cancels] { ++cancels; });
  for (const auto& test : cases) {
    bar.Show(test.progress);
    EXPECT_EQ(!bar.Bar().isHidden(), test.shown) << test.progress.has_value();
    EXPECT_EQ(!bar.CancelButton().isHidden(), test.shown);
    if (!test.shown) continue;
    EXPECT_EQ(bar.Bar().maximum(), test.maximum) << test.progress->bytes << " of " << test.progress->size;
    if (test.maximum != 0) {
      EXPECT_EQ(bar.Bar().value(), test.value) << test.progress->bytes;
    }
  }
  bar.CancelButton().click();
  EXPECT_EQ(cancels, 1);
}

}  // namespace
}  // namespace trelvani::testing
