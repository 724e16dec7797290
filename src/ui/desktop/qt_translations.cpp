#include "ui/desktop/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace trelvani {

QtTranslations::QtTranslations(const QLocale& locale) {
  // Qt Base's texts are all the program shows of Qt's: its folder beside the
  // program on Windows need not hold every module's translation, as the
  // catalogue "qt_<language>" would ask.
  installed_ = translator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
               QCoreApplication::installTranslator(&translator_);
}

QtTranslations::~QtTranslations() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
}

}  // namespace trelvani
