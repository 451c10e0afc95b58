/*
 * Runs each event's delivery inside a try block, turns a standard or engine exception that escapes
 * it into one sentence, and shows that once the catch block has been left.
 */
#include "fenkapplication.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "EngineExit.h"
#include "uiseam.h"

using fenk::EngineExit;

FenkApplication::FenkApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool FenkApplication::notify(QObject *receiver, QEvent *event) {
  QString problem;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc &) {
    // This type and length_error derive from std::exception, so they must be caught before it to
    // get their own wording.
    problem = tr("Not enough memory for the last command; it was stopped.");
  } catch (const std::length_error &) {
    problem = tr("Not enough memory for the last command; it was stopped.");
  } catch (const EngineExit &e) {
    // The engine's failure carries its own message; a bare one has none to show.
    const std::string message = e.message();
    problem = message.empty() ? tr("The last command failed.")
                              : tr("The last command failed: %1").arg(QString::fromLocal8Bit(message.c_str()));
  } catch (const std::exception &e) {
    problem = tr("The last command failed: %1").arg(QString::fromLocal8Bit(e.what()));
  }
  ui::warning(activeWindow(), problem);
  // false tells Qt that the event was not handled.
  return false;
}
