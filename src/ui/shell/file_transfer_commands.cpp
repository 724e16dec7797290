// The Operation menu's file transfers: a dialog for the file or folder, then
// the engine runs the transfer as it runs a script's (TransferJob on the
// worker, the same status texts, the same cancel), owned by no script.
//
// One rule keeps the menu's and the scripts' transfers apart: the menu starts
// a transfer only while the port is open, no script runs and no transfer is
// active. A script started during the menu's transfer waits with its sends
// until the transfer ends (Engine::StartLooseTransfer).
#include <QFileInfo>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "compiler/program.h"
#include "engine/engine.h"
#include "ui/desktop/core_paths.h"
#include "ui/dialogs/user_dialogs.h"
#include "ui/form/command_ids.h"
#include "ui/shell/trelvani_app.h"

namespace trelvani {
namespace {

enum class TransferDialog {
  kOpenFile,  // the file to send
  kSaveFile,  // the file to receive into
  kFolder,    // the folder to receive into, under the sender's names
};

struct TransferCommand {
  int id;
  std::int32_t opcode;
  TransferDialog dialog;
};

constexpr TransferCommand kTransferCommands[] = {
    {ID_SEND_FILE_RAW, OP_SEND_FILE, TransferDialog::kOpenFile},
    {ID_SEND_FILE_XMODEM, OP_XMODEM_SEND, TransferDialog::kOpenFile},
    {ID_SEND_FILE_XMODEM_1K, OP_XMODEM_SEND_1K, TransferDialog::kOpenFile},
    {ID_SEND_FILE_YMODEM, OP_YMODEM_SEND, TransferDialog::kOpenFile},
    {ID_RECEIVE_FILE_XMODEM, OP_XMODEM_RECEIVE, TransferDialog::kSaveFile},
    {ID_RECEIVE_FILE_YMODEM, OP_YMODEM_RECEIVE, TransferDialog::kFolder},
};

constexpr char kAnyFileFilter[] = "全てのファイル (*.*)|*.*|";

std::optional<QString> ChooseTransferPath(QWidget* parent, TransferDialog dialog) {
  switch (dialog) {
    case TransferDialog::kOpenFile:
      return ChooseOpenFile(parent, kAnyFileFilter);
    case TransferDialog::kSaveFile:
      return ChooseSaveFile(parent, QString(), QString(), kAnyFileFilter);
    case TransferDialog::kFolder:
      return ChooseFolder(parent, QStringLiteral("受信したファイルを保存するフォルダ"), QString());
  }
  return std::nullopt;
}

// A file is named by its name alone in the status texts; a folder by its path.
TransferStep StepFor(const TransferCommand& command, const QString& path) {
  const QString name = command.dialog == TransferDialog::kFolder ? QString() : QFileInfo(path).fileName();
  return TransferStep{command.opcode, name.toStdString(), CoreFilePath(path)};
}

}  // namespace

bool CTrelvaniApp::CanStartFileTransfer() {
  Engine& engine = Core().GetEngine();
  return m_port.state == PortState::kOpen && !engine.EngineIsRunning() && !engine.TransferActive();
}

void CTrelvaniApp::OnFileTransfer(int id) {
  for (const TransferCommand& command : kTransferCommands) {
    if (command.id != id) continue;
    const std::optional<QString> path = ChooseTransferPath(DialogParent(), command.dialog);
    if (!path) return;
    // A script or a transfer may have started while the dialog was open.
    if (!CanStartFileTransfer() || !Core().GetEngine().StartLooseTransfer(StepFor(command, *path))) {
      AddStatusText("ファイル転送を始められない: ポートが閉じているか、スクリプトか転送が実行中");
    }
    return;
  }
}

}  // namespace trelvani
