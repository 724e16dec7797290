// The status bar's progress of a file transfer, the menu's or a script's: a
// bar with the bytes of the file so far (of its size, where known; a busy bar
// otherwise) and a button that cancels it. Both are hidden while no transfer
// is active.
//
// Threads: the user-interface thread.
#pragma once

#include <functional>
#include <optional>

#include "transfer/transfer_outcome.h"

class QProgressBar;
class QPushButton;
class QStatusBar;

namespace trelvani {

class CTransferBar {
 public:
  // Adds the bar and the button to `bar`, hidden; a click on the button
  // calls `cancel`.
  CTransferBar(QStatusBar& bar, std::function<void()> cancel);

  // The transfer's last progress, or nothing when none is active.
  void Show(const std::optional<TransferProgress>& progress);

  const QProgressBar& Bar() const { return *m_bar; }
  QPushButton& CancelButton() const { return *m_cancel; }

 private:
  QProgressBar* m_bar = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace trelvani
