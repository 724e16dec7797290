// trelvani: the desktop program. Opens the script named on the command line,
// if any, and runs until its window is closed.
#include <QApplication>
#include <QCommandLineParser>

#include "ui/trelvani_app.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Trelvani"));
  QApplication::setOrganizationName(QStringLiteral("MORVELTIX"));
  QApplication::setApplicationVersion(QStringLiteral(TRELVANI_VERSION));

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
