#pragma once

#include "core/errorrules.h"

#include <QApplication>
#include <QImage>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

// What the error handler asks of the rest of the program. Every member is optional.
struct ErrorHandlerHooks {
    std::function<bool()> connected;                                   // the database is open
    std::function<QString()> databaseFileName;                         // the database in use
    std::function<QString(const QString&, const QString&)> fieldLabel; // see ErrorContext
    std::function<void()> damagedDatabase;        // the damaged-database procedure
    std::function<void()> endProgram;             // end the program at once
    std::function<void(const QString&)> logError; // the user log, level 3
    std::function<QString()> clinicEmail;         // preset of the report's e-mail
    // The e-mail heading lines, the user's typed name and address in their place.
    std::function<QStringList(const QString& name, const QString& email)> messageHeading;
    std::function<QString()> reportFolder; // where reports are kept
    // A picture of the whole screen (default: the primary screen).
    std::function<QImage()> grabScreen;
    // Packs `file` into the zip archive `archive`; false when it could not.
    std::function<bool(const QString& file, const QString& archive)> packFile;
    // Hands the report to the mail sender; false when there is none.
    std::function<bool(const QString& subject, const QStringList& body, const QString& attachment)>
        sendReport;
    // What the rules need to know of an error that other layers raise (the engine condition
    // of a database error); nothing for errors it does not know.
    std::function<std::optional<ErrorInfo>(const std::exception&)> describe;
};

// The application's error handler: every error that reaches the event loop, and every error
// the program reports, gets a Portuguese reaction. The platform's own error box never shows.
class ApplicationErrorHandler {
public:
    static void setHooks(ErrorHandlerHooks hooks);
    static ErrorHandlerHooks& hooks();

    // The handler itself.
    static void ApplicationEventsException(const ErrorInfo& error);
    // Hands a caught exception to the handler (silent stops stay silent); for code that
    // must go on after an error instead of unwinding to the event loop.
    static void handleException(std::exception_ptr error);
    // The error report offered for errors that match no rule. `screen` is the picture of the
    // screen taken when the error was met; it is written (packed, then the loose file removed)
    // only when the user sends or keeps the report.
    static void errorReport(const ErrorInfo& error, const QImage& screen = {});
};

// The application object: errors thrown by event handlers reach the error handler instead of
// ending the program.
class TavorineApplication : public QApplication {
    Q_OBJECT

public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
