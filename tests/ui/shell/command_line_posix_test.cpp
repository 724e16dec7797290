// The desktop program's command line where there is no display: --help and
// --version are answered all the same, and a start without a display ends
// with one line and status 1 instead of Qt's abort.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace trelvani::testing {
namespace {

struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

// The program with no display to reach, as over SSH or in a package's build.
Outcome RunWithoutDisplay(const QStringList& arguments) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"}) {
    environment.remove(QLatin1String(name));
  }
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(TRELVANI_GUI_PROGRAM), arguments);
  if (!program.waitForFinished(60000)) return {};
  return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2,
          QString::fromLocal8Bit(program.readAllStandardOutput()),
          QString::fromLocal8Bit(program.readAllStandardError())};
}

TEST(StartWithoutDisplayTest, HelpAndVersionAreAnsweredWithoutADisplay) {
  const struct {
    QStringList arguments;
    QString printed;
  } cases[] = {
      {{QStringLiteral("--version")}, QStringLiteral("Trelvani " TRELVANI_VERSION "\n")},
      {{QStringLiteral("-v")}, QStringLiteral("Trelvani " TRELVANI_VERSION "\n")},
      {{QStringLiteral("--help")}, QStringLiteral("--version")},
      {{QStringLiteral("some.scr"), QStringLiteral("-h")}, QStringLiteral("[script]")},
  };
  for (const auto& c : cases) {
    const Outcome run = RunWithoutDisplay(c.arguments);
    const std::string what = c.arguments.join(' ').toStdString();
    EXPECT_EQ(run.status, 0) << what << ": " << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(c.printed)) << what << ": " << run.out.toStdString();
    EXPECT_EQ(run.err, QString()) << what;
  }
}

TEST(StartWithoutDisplayTest, WithoutADisplayTheProgramEndsWithOneLineAndStatus1) {
  const Outcome run = RunWithoutDisplay({});
  EXPECT_EQ(run.status, 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith(QStringLiteral("trelvani: "))) << run.err.toStdString();
  EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
  EXPECT_TRUE(run.out.isEmpty());
}

}  // namespace
}  // namespace trelvani::testing
