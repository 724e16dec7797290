#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace trelvani {

QtTranslations::QtTranslations(const QLocale& locale) {
  // "qt_<language>" gathers the translations of each Qt module installed.
  installed_ = translator_.load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
               QCoreApplication::installTranslator(&translator_);
}

QtTranslations::~QtTranslations() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
}

}  // namespace trelvani
