// Shared by the shell's tests: a scripted UiSeam (every box, file dialog,
// modal dialog and URL is answered from a script; anything unexpected fails
// the test instead of blocking it) and a main() that isolates the settings.
#ifndef FENK_TESTS_GUI_TESTSUPPORT_H
#define FENK_TESTS_GUI_TESTSUPPORT_H

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <deque>
#include <functional>
#include <unistd.h>

#include "uiseam.h"

class ScriptedSeam : public UiSeam {
public:
  enum Type { Message, OpenFile, SaveFile, Directory, Exec, Url };
  struct Step {
    Type type;
    Kind kind = Warning;
    QString expect;  // text the message must contain
    bool answer = true;
    QString path;
    std::function<int(QDialog *)> dialog;
  };

  ScriptedSeam() { UiSeam::install(this); }
  ~ScriptedSeam() override { UiSeam::install(nullptr); }

  void expectWarning(const QString &text) { push({Message, Warning, text, true, {}, {}}); }
  void expectInformation(const QString &text) { push({Message, Information, text, true, {}, {}}); }
  void expectQuestion(const QString &text, bool yes) { push({Message, Question, text, yes, {}, {}}); }
  void expectOpenFile(const QString &path) { push({OpenFile, Warning, {}, true, path, {}}); }
  void expectSaveFile(const QString &path) { push({SaveFile, Warning, {}, true, path, {}}); }
  void expectDirectory(const QString &path) { push({Directory, Warning, {}, true, path, {}}); }
  void expectExec(std::function<int(QDialog *)> f) { push({Exec, Warning, {}, true, {}, f}); }
  // opened: what the desktop answers (false: no program for the file).
  void expectUrl(bool opened = true) { push({Url, Warning, {}, opened, {}, {}}); }

  // True when every scripted step was used and nothing unexpected happened.
  bool finished() const { return script.empty() && unexpected.isEmpty(); }
  QString report() const {
    return QStringLiteral("left: %1, unexpected: %2").arg(script.size()).arg(unexpected.join(" | "));
  }
  void reset() {
    script.clear();
    unexpected.clear();
    messages.clear();
    urls.clear();
  }

  bool message(QWidget *, Kind kind, const QString &text) override {
    messages << text;
    if (!next(Message, text) || script.front().kind != kind || !text.contains(script.front().expect)) {
      fail(QStringLiteral("message box [%1]: %2").arg(kind).arg(text));
      return false;
    }
    return take().answer;
  }
  QString openFileName(QWidget *, const QString &caption, const QString &, const QString &) override {
    if (!next(OpenFile, caption)) return fail("open-file dialog: " + caption), QString();
    return take().path;
  }
  QString saveFileName(QWidget *, const QString &caption, const QString &, const QString &) override {
    if (!next(SaveFile, caption)) return fail("save-file dialog: " + caption), QString();
    return take().path;
  }
  QString existingDirectory(QWidget *, const QString &caption, const QString &) override {
    if (!next(Directory, caption)) return fail("directory dialog: " + caption), QString();
    return take().path;
  }
  int exec(QDialog *dialog) override {
    if (!next(Exec, dialog->windowTitle())) return fail("dialog: " + dialog->windowTitle()), int(QDialog::Rejected);
    Step s = take();
    return s.dialog ? s.dialog(dialog) : int(QDialog::Rejected);
  }
  bool openUrl(const QUrl &url) override {
    urls << url;
    if (!next(Url, url.toString())) return fail("URL: " + url.toString()), false;
    return take().answer;
  }

  QStringList messages;
  QList<QUrl> urls;
  QStringList unexpected;

private:
  void push(const Step &s) { script.push_back(s); }
  bool next(Type t, const QString &) const { return !script.empty() && script.front().type == t; }
  Step take() {
    Step s = script.front();
    script.pop_front();
    return s;
  }
  void fail(const QString &what) {
    unexpected << what;
    QTest::qFail(qPrintable("unexpected " + what), __FILE__, __LINE__);
  }
  std::deque<Step> script;
};

// Whether a file the shell wrote is there whole: a picture that Qt can read
// completely, any other file not empty. A file that merely exists (a
// zero-byte or truncated file left by a failed write) does not pass.
inline bool completeFile(const QString &path) {
  const QFileInfo fi(path);
  if (!fi.isFile() || fi.size() == 0) return false;
  if (!path.endsWith(QLatin1String(".png"))) return true;
  QImageReader reader(path);
  return !reader.read().isNull();
}

// Writes text to a file, creating its directory.
inline bool writeFile(const QString &path, const QByteArray &text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(text) == text.size();
}

// Ends the test program when a step blocks, so that a regression fails
// instead of hanging (SIGALRM's default action ends the process).
struct Watchdog {
  explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
  ~Watchdog() { ::alarm(0); }
};

// Settings go to a fresh temporary XDG_CONFIG_HOME; the display is offscreen.
#define FENK_GUI_TEST_MAIN_WITH(TestClass, ApplicationClass)         \
  int main(int argc, char **argv) {                                  \
    QTemporaryDir configHome;                                        \
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());     \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))              \
      qputenv("QT_QPA_PLATFORM", "offscreen");                       \
    ApplicationClass app(argc, argv);                                \
    TestClass test;                                                  \
    return QTest::qExec(&test, argc, argv);                          \
  }
#define FENK_GUI_TEST_MAIN(TestClass) FENK_GUI_TEST_MAIN_WITH(TestClass, QApplication)

#endif
