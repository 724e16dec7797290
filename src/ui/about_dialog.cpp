/*
 * Builds a small dialog with an icon, a version text and an OK button that closes it as accepted.
 */
#include "ui/about_dialog.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace trelvani {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("バージョン情報 Trelvani"));
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("Icon"));
  icon->setPixmap(QIcon(QStringLiteral(":/trelvani.svg")).pixmap(48, 48));
  auto* text = new QLabel(QStringLiteral("Trelvani Version 1.90 (2015.04.21)"));
  text->setObjectName(QStringLiteral("Version"));
  text->setTextFormat(Qt::PlainText);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("IDOK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // Made with the dialog as parent, the layout gives it ownership of the widgets added below,
  // which were created without one.
  auto* grid = new QGridLayout(this);
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(text, 0, 1, Qt::AlignTop);
  grid->addWidget(ok, 0, 2, Qt::AlignTop);
  // Extra width goes to the text column.
  grid->setColumnStretch(1, 1);
}

}  // namespace trelvani
