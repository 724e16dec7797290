/*
 * Builds a fixed dialog from the program icon, two plain-text labels and an OK button, all in the
 * constructor. The widgets start without a parent; the grid installed on the dialog adopts them as
 * they are added, so the dialog deletes them. Clicking OK accepts and closes it, and nothing is
 * handed back.
 */
#include "ui/dialogs/about_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/desktop/program_icon.h"

namespace trelvani {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("バージョン情報 Trelvani"));
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("Icon"));
  icon->setPixmap(ProgramIcon().pixmap(48, 48));
  // The version is the build's, the one trelvani-cli --version and the package show.
  auto* text = new QLabel(QStringLiteral("Trelvani Version " TRELVANI_VERSION));
  text->setObjectName(QStringLiteral("Version"));
  // Plain text keeps the label from guessing whether its text is markup.
  text->setTextFormat(Qt::PlainText);
  auto* licence = new QLabel(QStringLiteral("Copyright (c) 2026 The Trelvani developers\nMIT License"));
  licence->setObjectName(QStringLiteral("Licence"));
  licence->setTextFormat(Qt::PlainText);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("IDOK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* grid = new QGridLayout(this);
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(text, 0, 1, Qt::AlignTop);
  grid->addWidget(licence, 1, 1, Qt::AlignTop);
  grid->addWidget(ok, 0, 2, Qt::AlignTop);
  grid->setColumnStretch(1, 1);
}

}  // namespace trelvani
