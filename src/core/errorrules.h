#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

// What the database engines report, reduced to the conditions the error rules react to.
enum class EngineCondition {
    None,
    UniqueViolation,  // a unique key or index refused a value
    NotNullViolation, // a required column got no value
    TableLocked,      // the database or table is locked by another workstation
    RecordInEdit,     // the record is being edited elsewhere
    DeleteChanged,    // the record to delete was changed by another workstation
    DeleteDeleted,    // the record to delete was already deleted
    EditChanged,      // the record to edit was changed by another workstation
    EditDeleted,      // the record to edit was already deleted
    ReadOnly,         // the database refuses writes
    Damaged,          // the database file is damaged
    ConnectionLimit,  // no further connection is admitted
    ConnectionLost,   // the server connection was lost
    StructureInUse,   // the structure upgrade met other workstations using the database
};

// An error that reached the application's error handler.
struct ErrorInfo {
    QString message;
    QString className; // the kind of error, for the report
    EngineCondition condition = EngineCondition::None;
    QString table; // the table and column an engine condition names, when it names them
    QString column;
};

// The handler's reaction to an error.
struct ErrorReaction {
    enum class Kind {
        Message,         // show `text` (information, OK)
        MessageThenEnd,  // show `text`, then end the program
        DamagedDatabase, // run the damaged-database procedure
        DamagedDatabaseThenEnd,
        EndSilently,
        AbandonEdit, // press Esc on the user's behalf
        Nothing,
        Report, // offer the error report
    };
    Kind kind = Kind::Nothing;
    QString text;
    int rule = 0;
};

// What the rules need to know about the program's state.
struct ErrorContext {
    QString title = QStringLiteral("Tavorine");
    QString databaseFileName;
    // The display label of `column` of `table` in the dataset being edited or inserted (any
    // table when `table` is empty); empty when there is none.
    std::function<QString(const QString& table, const QString& column)> fieldLabel;
};

// The first rule that matches the error, in the handler's order.
ErrorReaction classifyError(const ErrorInfo& error, const ErrorContext& context);

// The question that offers the error report for an unmatched error.
QString errorReportQuestion(const QString& message);

// A stop that the user chose (declining a question): it ends the command without a message.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "silent abort"; }
};

// An error that knows what the error rules need (engine condition, table, column).
class ReportedError : public std::runtime_error {
public:
    explicit ReportedError(ErrorInfo info)
        : std::runtime_error(info.message.toStdString())
        , m_info(std::move(info)) {}
    const ErrorInfo& info() const { return m_info; }

private:
    ErrorInfo m_info;
};
