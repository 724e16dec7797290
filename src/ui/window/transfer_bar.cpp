/*
 * Shows a transfer's state in the status bar. Each Show works from the progress it is given alone,
 * so a transfer may start, turn busy or end in any order of calls.
 */
#include "ui/window/transfer_bar.h"

#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <utility>

namespace trelvani {
namespace {

// QProgressBar counts in int: the bar shows tenths of a percent.
constexpr int kSteps = 1000;

// Needs a size above zero, which Show ensures by returning early. The clamp keeps a count beyond
// the size at 1000; the cast rounds down, so 1 of 3 bytes gives 333.
int StepsOf(const TransferProgress& progress) {
  const std::uint64_t bytes = std::min(progress.bytes, progress.size);
  return static_cast<int>(static_cast<double>(bytes) / static_cast<double>(progress.size) * kSteps);
}

}  // namespace

CTransferBar::CTransferBar(QStatusBar& bar, std::function<void()> cancel)
    : m_bar(new QProgressBar), m_cancel(new QPushButton(QStringLiteral("中止"))) {
  m_bar->setObjectName(QStringLiteral("TransferProgress"));
  m_cancel->setObjectName(QStringLiteral("TransferCancel"));
  m_cancel->setToolTip(QStringLiteral("ファイル転送を中止します"));
  m_bar->setMaximumWidth(160);
  // The status bar becomes the parent and owner of both widgets; the members only point to them.
  bar.addPermanentWidget(m_bar);
  bar.addPermanentWidget(m_cancel);
  QObject::connect(m_cancel, &QPushButton::clicked, m_cancel, [cancel = std::move(cancel)] { cancel(); });
  Show(std::nullopt);
}

void CTransferBar::Show(const std::optional<TransferProgress>& progress) {
  m_bar->setVisible(progress.has_value());
  m_cancel->setVisible(progress.has_value());
  if (!progress) return;
  if (progress->size == 0) {
    m_bar->setRange(0, 0);  // busy: the size is not known
    return;
  }
  // Also ends a busy display left by an earlier call.
  m_bar->setRange(0, kSteps);
  m_bar->setValue(StepsOf(*progress));
}

}  // namespace trelvani
