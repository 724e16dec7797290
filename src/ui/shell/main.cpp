// trelvani: the desktop program. Answers --help and --version without a
// window system; otherwise opens the script named on the command line, if
// any, and runs until its window is closed. Without a display it ends with
// one line and status 1.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageLogContext>
#include <QString>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ui/desktop/qt_translations.h"
#include "ui/shell/trelvani_app.h"

namespace {

void NameProgram() {
  QCoreApplication::setApplicationName(QStringLiteral("Trelvani"));
  QCoreApplication::setOrganizationName(QStringLiteral("MORVELTIX"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TRELVANI_VERSION));
}

void DescribeOptions(QCommandLineParser& options) {
  options.setApplicationDescription(QStringLiteral("スクリプトで 1 つのシリアルポートを監視し、操作します。"));
  options.addHelpOption();
  options.addVersionOption();
  options.addPositionalArgument(QStringLiteral("script"), QStringLiteral("開くスクリプト (*.scr, *.txt)"),
                                QStringLiteral("[script]"));
}

bool AsksForHelpOrVersion(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--") return false;
    if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all" || argument == "-v" ||
        argument == "--version") {
      return true;
    }
  }
  return false;
}

// --help and --version are answered without a window system, which a
// terminal over SSH or a package's build may not have: printed, and the
// program ends (QCommandLineParser::process exits).
void AnswerWithoutWindow(int argc, char* argv[]) {
  QCoreApplication core(argc, argv);
  NameProgram();
  const trelvani::QtTranslations qtTexts(QLocale::system());
  QCommandLineParser options;
  DescribeOptions(options);
  options.process(core);
}

// What Qt says while the window system starts is held back: when no display
// can be reached, Qt's several lines and its abort become one line and
// status 1; otherwise it is all passed on once the start went well.
struct HeldMessage {
  QtMsgType type;
  const char* file;
  int line;
  const char* function;
  const char* category;
  QString text;
};
std::vector<HeldMessage> g_heldMessages;
QtMessageHandler g_passOn = nullptr;

void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    g_heldMessages.push_back({type, context.file, context.line, context.function, context.category, text});
    return;
  }
  const QString reason = g_heldMessages.empty() ? text : g_heldMessages.front().text;
  const QString line =
      QStringLiteral("trelvani: 画面に接続できないため、ウィンドウを開けない (%1)\n").arg(reason.simplified());
  std::fputs(line.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

void PassOnHeldMessages() {
  qInstallMessageHandler(g_passOn);
  for (const HeldMessage& held : g_heldMessages) {
    const QMessageLogContext context(held.file, held.line, held.function, held.category);
    qt_message_output(held.type, context, held.text);
  }
  g_heldMessages.clear();
}

}  // namespace

int main(int argc, char* argv[]) {
  // The system's reasons for a failure (the C library's texts, which the
  // port, the log files and the saves show) in the language of the user's
  // locale. Qt's application object does the same on Unix; saying it here
  // keeps it true wherever the program is built.
  std::setlocale(LC_ALL, "");
  if (AsksForHelpOrVersion(argc, argv)) AnswerWithoutWindow(argc, argv);

  g_passOn = qInstallMessageHandler(HoldWhileStarting);
  QApplication application(argc, argv);
  PassOnHeldMessages();
  NameProgram();
  const trelvani::QtTranslations qtTexts(QLocale::system());

  QCommandLineParser options;
  DescribeOptions(options);
  options.process(application);

  trelvani::CTrelvaniApp app;
  if (!app.InitInstance(options.positionalArguments())) return app.ExitInstance(1);
  return app.ExitInstance(QApplication::exec());
}
