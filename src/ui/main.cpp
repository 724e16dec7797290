// trelvani: the desktop program. Opens the script named on the command line,
// if any, and runs until its window is closed.
#include <QApplication>
#include <QCommandLineParser>
#include <clocale>

#include "ui/qt_translations.h"
#include "ui/trelvani_app.h"

int main(int argc, char* argv[]) {
  // The system's reasons for a failure (the C library's texts, which the
  // port, the log files and the saves show) in the language of the user's
  // locale. Qt's application object does the same on Unix; saying it here
  // keeps it true wherever the program is built.
  std::setlocale(LC_ALL, "");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Trelvani"));
  QApplication::setOrganizationName(QStringLiteral("MORVELTIX"));
  QApplication::setApplicationVersion(QStringLiteral(TRELVANI_VERSION));
  const trelvani::QtTranslations qtTexts(QLocale::system());

  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("Watches and drives one serial port with scripts."));
  options.addHelpOption();
  options.addVersionOption();
  options.addPositionalArgument(QStringLiteral("script"), QStringLiteral("A script to open (*.scr, *.txt)."),
                                QStringLiteral("[script]"));
  options.process(application);

  trelvani::CTrelvaniApp app;
  if (!app.InitInstance(options.positionalArguments())) return app.ExitInstance(1);
  return app.ExitInstance(QApplication::exec());
}
