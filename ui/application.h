// What the window program sets up for the application as a whole, and the report of a failure
// that no handler catches.
#pragma once

#include <QString>

#include <exception>

// Keeps Qt's own stored state out of the run (see keepNoFileDialogState). Called once, after
// the QApplication exists and before any window is made.
void setUpApplication();

// The stop box for a failure that reached the place where an event was delivered: the
// failure's message under the application's title, one OK button. Returns when it is dismissed.
void reportFailure(const QString& message);

// Runs a handler. A failure that escapes it is reported and the program goes on, with whatever
// state the handler left.
template <typename Handler> void runReportingFailures(Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& failure) {
        reportFailure(QString::fromUtf8(failure.what()));
    } catch (...) {
        reportFailure(QStringLiteral("Unknown failure"));
    }
}
