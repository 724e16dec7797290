// Qt's own texts in the user's language: the stock file dialogs ("ファイル名:",
// "キャンセル"), the question before a file is replaced, the standard buttons
// of the message boxes and Qt's reasons for a failed file operation. They come
// from the translations installed with Qt (Debian: qt6-translations-l10n).
// The program's own texts are Japanese whatever the language.
//
// Threads: the user-interface thread, after the QApplication exists.
#pragma once

#include <QLocale>
#include <QTranslator>

namespace trelvani {

class QtTranslations {
 public:
  // Installs Qt's translations for `locale`, when there are any.
  explicit QtTranslations(const QLocale& locale);
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;
  // Takes them out again.
  ~QtTranslations();

  // True when a translation for the locale was found and installed.
  bool Installed() const { return installed_; }

 private:
  QTranslator translator_;
  bool installed_ = false;
};

}  // namespace trelvani
