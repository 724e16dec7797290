// The about box ("バージョン情報 Trelvani"): the program's icon, its name and
// version, its copyright and licence, and OK.
#pragma once

#include <QDialog>

namespace trelvani {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace trelvani
