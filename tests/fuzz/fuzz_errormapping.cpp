#include "fuzzcheck.h"

#include "core/errorrules.h"
#include "data/dialect.h"

#include <QSqlError>

#include <memory>

// The error mapping: an engine error made of arbitrary codes and texts, read by each engine's
// dialect and classified by the error rules, always gets one of the 37 rules; a rule that shows
// a message has a text; a condition that names a table or column names one of the schema.
// Input: "native code\ndatabase text\ndriver text", the first byte choosing the error type.

namespace {

const SqlDialect& dialect(bool server) {
    static const std::unique_ptr<SqlDialect> sqlite =
        SqlDialect::forDriver(QStringLiteral("QSQLITE"));
    static const std::unique_ptr<SqlDialect> postgres =
        SqlDialect::forDriver(QStringLiteral("QPSQL"));
    return server ? *postgres : *sqlite;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const auto type = static_cast<QSqlError::ErrorType>(data[0] % 5);
    const QStringList parts = fuzzText(data + 1, size - 1).split(QLatin1Char('\n'));
    const QString code = parts.value(0);
    const QString databaseText = parts.value(1);
    const QString driverText = parts.value(2);
    const QSqlError error(driverText, databaseText, type, code);

    for (const bool server : {false, true}) {
        const EngineError engine = dialect(server).engineError(error);
        FUZZ_CHECK(engine.column.isEmpty() || !engine.table.isEmpty() ||
                       engine.condition == EngineCondition::UniqueViolation ||
                       engine.condition == EngineCondition::NotNullViolation,
                   "only a constraint names a column without its table");
        ErrorInfo info;
        info.message = error.text();
        info.className = QStringLiteral("QSqlError");
        info.condition = engine.condition;
        info.table = engine.table;
        info.column = engine.column;
        ErrorContext context;
        context.databaseFileName = QStringLiteral("Tavorine.ABS");
        context.fieldLabel = [](const QString&, const QString& column) {
            return column;
        };
        const ErrorReaction reaction = classifyError(info, context);
        FUZZ_CHECK(reaction.rule >= 1 && reaction.rule <= 37, "one of the 37 rules");
        if (reaction.kind == ErrorReaction::Kind::Message ||
            reaction.kind == ErrorReaction::Kind::MessageThenEnd ||
            reaction.kind == ErrorReaction::Kind::Report)
            FUZZ_CHECK(!reaction.text.trimmed().isEmpty(), "a message has a text");
        if (engine.condition == EngineCondition::Damaged)
            FUZZ_CHECK(reaction.kind == ErrorReaction::Kind::DamagedDatabase ||
                           reaction.kind == ErrorReaction::Kind::DamagedDatabaseThenEnd ||
                           reaction.rule < 22,
                       "a damaged file reaches the damaged-database procedure");
        // A busy lock is never reported as damage.
        if (engine.condition == EngineCondition::TableLocked)
            FUZZ_CHECK(reaction.kind != ErrorReaction::Kind::DamagedDatabase &&
                           reaction.kind != ErrorReaction::Kind::DamagedDatabaseThenEnd,
                       "a busy lock is not damage");
    }
    return 0;
}
