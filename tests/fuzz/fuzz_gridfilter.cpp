/*
 * Picks one of ten column types from the first byte and parses the rest as a filter typed for a
 * column C. A refusal must carry the rule-11 message. A condition must bind one value per '?' and,
 * once its fixed escape and empty-string fragments are removed, use only a small set of
 * characters. When it is not empty, it must also prepare and run in SQLite against an in-memory
 * table.
 */
#include "fuzzcheck.h"

#include "data/dialect.h"
#include "reports/export/gridfilter.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

// parseFieldFilter on any typed text: either a rule-11 error or a condition whose text holds
// nothing typed (only the column, operators and placeholders, one value bound per
// placeholder) and which the engine runs. The first byte chooses the field's type.

namespace {

QSqlDatabase& memoryDatabase() {
    static int argc = 1;
    static char name[] = "fuzz_gridfilter";
    static char* argv[] = {name, nullptr};
    // QSqlDatabase needs an application object before a driver loads, so one is made here when
    // none exists yet.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    // Made once, on first use, and never deleted, so the connection outlives every input of the
    // run.
    static QSqlDatabase* db = [] {
        auto* d = new QSqlDatabase(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                             QStringLiteral("fuzz_gridfilter")));
        d->setDatabaseName(QStringLiteral(":memory:"));
        FUZZ_CHECK(d->open(), "in-memory database opens");
        QSqlQuery q(*d);
        // Column C has no declared type, so text, an integer and NULL are stored as given, and a
        // condition meets all three kinds of value.
        FUZZ_CHECK(q.exec(QStringLiteral("CREATE TABLE T (C)")), "table created");
        FUZZ_CHECK(q.exec(QStringLiteral("INSERT INTO T VALUES ('a'), (1), (NULL)")),
                   "rows inserted");
        return d;
    }();
    return *db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const schema::ColumnType kTypes[] = {
        schema::ColumnType::Varchar, schema::ColumnType::Char,     schema::ColumnType::Integer,
        schema::ColumnType::Float,   schema::ColumnType::Money,    schema::ColumnType::Date,
        schema::ColumnType::Time,    schema::ColumnType::DateTime, schema::ColumnType::Logical,
        schema::ColumnType::Text};
    // The first byte picks the type by remainder: a byte of 12 gives 12 % 10 = 2, which is
    // Integer.
    const FilterField field{QStringLiteral("C"), QStringLiteral("Campo"),
                            kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))]};
    const QString text = fuzzText(data + 1, size - 1);
    static const SqliteDialect dialect;
    const FieldFilterResult result = parseFieldFilter(field, text, dialect);
    if (!result.condition) {
        FUZZ_CHECK(result.error.contains(QLatin1String("is not a valid value for field")),
                   "an unfit value is told as rule 11");
        return 0;
    }
    const SqlCondition& c = *result.condition;
    FUZZ_CHECK(c.sql.count(QLatin1Char('?')) == c.params.size(), "one value per placeholder");
    QString fixed = c.sql;
    // These fixed fragments hold a backslash and quotes, which lie outside the set below, so they
    // are removed before the character check.
    fixed.remove(QStringLiteral("ESCAPE '\\'"));
    fixed.remove(QStringLiteral("= ''"));
    // This is a set of characters, not of words: the column name, the placeholder, brackets,
    // comparison signs, space and the letters of the keywords.
    static const QString allowed = QStringLiteral("C?()<>= ISNULLORANDLIKECOLLATENOCASE");
    for (const QChar ch : fixed)
        FUZZ_CHECK(allowed.contains(ch), "the condition holds no typed character");
    // An empty condition has nothing to run.
    if (c.isEmpty())
        return 0;
    QSqlQuery q(memoryDatabase());
    FUZZ_CHECK(q.prepare(QStringLiteral("SELECT COUNT(*) FROM T WHERE ") + c.sql),
               "the condition prepares");
    for (const QVariant& p : c.params)
        q.addBindValue(p);
    FUZZ_CHECK(q.exec() && q.next(), "the condition runs");
    return 0;
}
