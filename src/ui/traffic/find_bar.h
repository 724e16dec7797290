// The search bar under the panes (Ctrl+F): what to look for, whether it is
// text or bytes in hexadecimal, whether case matters, where to look (the Log
// monitor or the text view), next and previous (Enter, Shift+Enter, F3,
// Shift+F3, or the buttons), and a note of how the last search went. Escape
// or its close button hides it and says so (Closed). It only asks; the view
// searches (CTrelvaniView::OnFind).
//
// Threads: the user-interface thread.
#pragma once

#include <QWidget>

#include "ui/traffic/text_search.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trelvani {

class CFindBar : public QWidget {
  Q_OBJECT

 public:
  enum class Target { kMonitor, kText };

  explicit CFindBar(QWidget* parent = nullptr);

  // Shows the bar with its text selected, looking in `target`.
  void Open(Target target);
  SearchQuery Query() const;
  Target Where() const;
  // The note beside the buttons.
  void Tell(const QString& note);
  QString Note() const;

  QLineEdit* m_edtText;
  QCheckBox* m_chkHex;
  QCheckBox* m_chkCase;
  QComboBox* m_cmbTarget;
  QPushButton* m_btnNext;
  QPushButton* m_btnPrevious;

 Q_SIGNALS:
  // The user asked for the next (forward) or the previous match.
  void FindRequested(bool forward);
  // The user closed the bar (Escape, or its close button).
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Close();

  QLabel* m_lblNote;
};

}  // namespace trelvani
