/*
 * Tests parseFieldFilter, which turns the text typed for one grid column into an SqlCondition: SQL
 * with ? placeholders plus a list of values to bind, or an error when the text does not fit the
 * column's type. fieldOf maps a short kind name to a FilterField, and codes runs a condition
 * against the PACIENTE table. The database test fills a fresh database once for each engine row,
 * then checks the filtered codes, fieldValues, and that no row was lost. fieldsJoin covers
 * buildFilter, which joins several columns' filters, and andConditions, which puts a window's own
 * condition in front.
 */
#include "data/datatestsupport.h"

#include "data/base.h"
#include "data/dialect.h"
#include "reports/export/gridfilter.h"

#include "support/testmain.h"

#include <QSqlQuery>

// The filter box's language becomes columns, operators and bound values; run on a real
// database it narrows to the rows meant and no typed text ever changes the statement.

namespace {

using schema::ColumnType;

// The column, caption and type of the text field; error messages name a field by its caption.
FilterField nameField() {
    return {QStringLiteral("PAC_PACIENTE"), QStringLiteral("Nome"), ColumnType::Varchar};
}

// Any kind not listed here, "text" included, falls back to the name field.
FilterField fieldOf(const QString& kind) {
    if (kind == QLatin1String("date"))
        return {QStringLiteral("PAC_DATANASCIMENTO"), QStringLiteral("Nascimento"),
                ColumnType::Date};
    if (kind == QLatin1String("money"))
        return {QStringLiteral("VALOR"), QStringLiteral("Valor"), ColumnType::Money};
    if (kind == QLatin1String("float"))
        return {QStringLiteral("INDICE"), QStringLiteral("Índice"), ColumnType::Float};
    if (kind == QLatin1String("bool"))
        return {QStringLiteral("ATIVO"), QStringLiteral("Ativo"), ColumnType::Logical};
    return nameField();
}

// The condition's SQL follows WHERE as it stands and its values are bound in order, so params must
// follow the order of the ? marks. An empty condition lists every row.
QStringList codes(TDM& dm, const SqlCondition& condition) {
    QSqlQuery q = dm.newQuery();
    QString sql = QStringLiteral("SELECT PAC_CODPACIENTE FROM PACIENTE");
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition.sql;
    sql += QStringLiteral(" ORDER BY PAC_CODPACIENTE");
    QStringList out;
    // Failures come back as one readable string holding the SQL, so QCOMPARE shows the statement
    // instead of a bare mismatch.
    if (!q.prepare(sql))
        return {QStringLiteral("prepare failed: ") + sql};
    for (const QVariant& p : condition.params)
        q.addBindValue(p);
    if (!q.exec())
        return {QStringLiteral("exec failed: ") + sql};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

class TstGridFilter : public QObject {
    Q_OBJECT

private slots:
    void textToSql_data();
    void textToSql();
    void unfitValues_data();
    void unfitValues();
    void narrowsOnDatabase_data();
    void narrowsOnDatabase();
    void fieldsJoin();
};

void TstGridFilter::textToSql_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    // ESCAPE '\' lets the filter escape % and _ typed by the user so that they match only
    // themselves.
    const QString like = QStringLiteral("PAC_PACIENTE LIKE ? ESCAPE '\\'");
    // "or", in any case, splits the text into alternatives; each becomes a prefix match with %
    // added and the whole is wrapped in parentheses.
    QTest::newRow("or") << "text"
                        << "Silva or Souza" << QStringLiteral("(%1 OR %1)").arg(like)
                        << QVariantList{"Silva%", "Souza%"};
    QTest::newRow("OR any case") << "text"
                                 << "Silva OR Souza" << QStringLiteral("(%1 OR %1)").arg(like)
                                 << QVariantList{"Silva%", "Souza%"};
    // Text that already holds % is used as the user's own pattern, with nothing added.
    QTest::newRow("pattern") << "text"
                             << "%ana%" << like << QVariantList{"%ana%"};
    // An underscore is escaped to match only itself, and the prefix % is still added.
    QTest::newRow("underscore is plain") << "text"
                                         << "a_b" << like << QVariantList{"a\\_b%"};
    // For text columns "null" also matches empty strings; for dates it means IS NULL only. Neither
    // binds a value.
    QTest::newRow("null text") << "text"
                               << "null"
                               << "(PAC_PACIENTE IS NULL OR PAC_PACIENTE = '')" << QVariantList{};
    QTest::newRow("null date") << "date"
                               << "NULL"
                               << "PAC_DATANASCIMENTO IS NULL" << QVariantList{};
    // Money values are bound as whole cents: 100,50 becomes 10050.
    QTest::newRow("money greater") << "money"
                                   << ">100,50"
                                   << "VALOR > ?" << QVariantList{10050};
    QTest::newRow("money thousands") << "money"
                                     << "1.234,56"
                                     << "VALOR = ?" << QVariantList{123456};
    QTest::newRow("negative money") << "money"
                                    << "<= -0,01"
                                    << "VALOR <= ?" << QVariantList{-1};
    QTest::newRow("float") << "float"
                           << "<>1,5"
                           << "INDICE <> ?" << QVariantList{1.5};
    // "and" joins two terms, and dates are bound as ISO text.
    QTest::newRow("date range") << "date"
                                << ">= 01/03/2024 and < 01/04/2024"
                                << "(PAC_DATANASCIMENTO >= ? AND PAC_DATANASCIMENTO < ?)"
                                << QVariantList{"2024-03-01", "2024-04-01"};
    // Day first: 05/03/2024 is 5 March.
    QTest::newRow("day first") << "date"
                               << "05/03/2024"
                               << "PAC_DATANASCIMENTO = ?" << QVariantList{"2024-03-05"};
    QTest::newRow("quote") << "text"
                           << "O'Brien" << like << QVariantList{"O'Brien%"};
    // Text that reads as SQL still ends up only as a bound value, so the statement keeps its fixed
    // form.
    QTest::newRow("injection") << "text"
                               << "x'); DELETE FROM PACIENTE --" << like
                               << QVariantList{"x'); DELETE FROM PACIENTE --%"};
    // A leading = asks for an exact match, with case ignored through COLLATE NOCASE.
    QTest::newRow("equals text") << "text"
                                 << "= Ana"
                                 << "PAC_PACIENTE = ? COLLATE NOCASE" << QVariantList{"Ana"};
    QTest::newRow("boolean") << "bool"
                             << "sim"
                             << "ATIVO = ?" << QVariantList{1};
    // Blank text gives a condition with empty SQL and no values, not an error.
    QTest::newRow("empty") << "text"
                           << "   "
                           << "" << QVariantList{};
}

void TstGridFilter::textToSql() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    const SqliteDialect dialect;
    const FieldFilterResult result = parseFieldFilter(fieldOf(kind), text, dialect);
    QVERIFY2(result.condition.has_value(), qPrintable(result.error));
    QCOMPARE(result.condition->sql, sql);
    QCOMPARE(result.condition->params.size(), params.size());
    for (qsizetype i = 0; i < params.size(); ++i)
        QCOMPARE(result.condition->params[i].toString(), params[i].toString());
}

void TstGridFilter::unfitValues_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // Each row must be refused: impossible dates, month-first dates, words in numeric or date
    // columns, an operator with nothing after it, and a dangling "and".
    QTest::newRow("31 February") << "date"
                                 << "31/02/2024";
    QTest::newRow("month first") << "date"
                                 << "03/13/2024";
    QTest::newRow("word in a date") << "date"
                                    << "ontem";
    // A bad second term spoils the whole filter, even though the first term is valid.
    QTest::newRow("second term") << "date"
                                 << ">= 01/03/2024 and < 32/04/2024";
    QTest::newRow("money text") << "money"
                                << "> cem";
    QTest::newRow("money dot decimals") << "money"
                                        << "100.5";
    QTest::newRow("float") << "float"
                           << "1,2,3";
    QTest::newRow("empty after operator") << "money"
                                          << ">=";
    QTest::newRow("dangling and") << "date"
                                  << ">= 01/03/2024 and";
    QTest::newRow("boolean") << "bool"
                             << "talvez";
}

void TstGridFilter::unfitValues() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    const SqliteDialect dialect;
    const FieldFilterResult result = parseFieldFilter(fieldOf(kind), text, dialect);
    QVERIFY(!result.condition.has_value());
    // The error rules read it as rule 11.
    QVERIFY2(result.error.contains(QLatin1String("is not a valid value for field")),
             qPrintable(result.error));
}

void TstGridFilter::narrowsOnDatabase_data() {
    // One row per entry from addEngineRows, so the database checks run once for each engine listed
    // there.
    addEngineRows();
}

void TstGridFilter::narrowsOnDatabase() {
    TAVORINE_USE_ENGINE_OF_ROW();
    TDM dm;
    // A newly created database file for each run, so earlier rows never leak in.
    QVERIFY(dm.ConfigDB(freshDatabasePath(QStringLiteral("filter.ABS"))));
    const QString pac = "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                        "PAC_DATANASCIMENTO) VALUES (?, ?, ?, ?)";
    // Patient 000005 has a typed null date, which the null and range checks rely on.
    const QList<QVariantList> patients = {
        {"000001", "000101", "Ana Silva", QDate(2024, 3, 1)},
        {"000002", "000101", "Souza Mariana", QDate(2024, 3, 31)},
        {"000003", "000101", "Bruno O'Brien", QDate(2024, 4, 1)},
        {"000004", "000101", "O'Brien Carla", QDate(2024, 2, 29)},
        {"000005", "000101", "silvana", QVariant(QMetaType(QMetaType::QDate))},
        {"000006", "000101", "x'); DELETE FROM PACIENTE -- ok", QDate(2024, 3, 5)},
    };
    for (const QVariantList& p : patients) {
        QSqlQuery q = dm.newQuery();
        QVERIFY(dm.ProcessaSQL(q, pac, true, p));
    }
    const SqlDialect& dialect = dm.dialect();
    // run gives the matching codes, or the parse error as a single entry so that a failure shows
    // why.
    auto run = [&](const QString& kind, const QString& text) {
        const FieldFilterResult r = parseFieldFilter(fieldOf(kind), text, dialect);
        return r.condition ? codes(dm, *r.condition) : QStringList{r.error};
    };
    // 000005's lower-case name matches "Silva%", so matching ignores case here; 000001 has the
    // word only in the middle, which a prefix match does not reach.
    QCOMPARE(run("text", "Silva or Souza"), (QStringList{"000002", "000005"}));
    QCOMPARE(run("text", "%ana%"), (QStringList{"000001", "000002", "000005"}));
    QCOMPARE(run("date", "null"), QStringList{"000005"});
    // The range is half-open: 000003, on the upper bound, is left out, as is 000004 from the month
    // before.
    QCOMPARE(run("date", ">= 01/03/2024 and < 01/04/2024"),
             (QStringList{"000001", "000002", "000006"}));
    QCOMPARE(run("date", "05/03/2024"), QStringList{"000006"});
    // Without %, only the name that starts with the quoted word matches; with % on both sides,
    // both rows that contain it do.
    QCOMPARE(run("text", "O'Brien"), QStringList{"000004"});
    QCOMPARE(run("text", "%O'Brien%"), (QStringList{"000003", "000004"}));
    QCOMPARE(run("text", "x'); DELETE FROM PACIENTE --"), QStringList{"000006"});
    // Nothing was deleted.
    QCOMPARE(codes(dm, {}).size(), patients.size());
    // A field's values, in order, as the filter reads them back; no nulls.
    const QStringList dates =
        fieldValues(dm, QStringLiteral("PACIENTE"), fieldOf(QStringLiteral("date")));
    QCOMPARE(dates,
             (QStringList{"29/02/2024", "01/03/2024", "05/03/2024", "31/03/2024", "01/04/2024"}));
    // A value read back this way works as filter input and finds its row.
    QCOMPARE(run("date", QStringLiteral("= ") + dates[2]), QStringList{"000006"});
    // The last argument caps how many values come back.
    QCOMPARE(fieldValues(dm, QStringLiteral("PACIENTE"), nameField(), 2).size(), 2);
    dm.FechaBD();
    dropTestDatabases();
}

void TstGridFilter::fieldsJoin() {
    const SqliteDialect dialect;
    const QList<FilterField> fields = {nameField(), fieldOf("date"), fieldOf("money")};
    QString error;
    // The blank date text adds nothing; each non-empty filter is wrapped in parentheses and joined
    // with AND, and its values are bound in field order.
    const auto joined = buildFilter(fields, {"Ana", "", ">100,50"}, dialect, &error);
    QVERIFY2(joined.has_value(), qPrintable(error));
    QCOMPARE(joined->sql, QStringLiteral("(PAC_PACIENTE LIKE ? ESCAPE '\\') AND (VALOR > ?)"));
    QCOMPARE(joined->params, (QVariantList{"Ana%", 10050}));
    // The window's own selection goes first, its values before the filter's.
    const SqlCondition window{QStringLiteral("PAC_SEXO = ?"), {QStringLiteral("F")}};
    const SqlCondition both = andConditions(window, *joined);
    QVERIFY(both.sql.startsWith(QStringLiteral("(PAC_SEXO = ?) AND (")));
    QCOMPARE(both.params.first().toString(), QStringLiteral("F"));
    // One value from the window plus two from the filter.
    QCOMPARE(both.params.size(), 3);
    // One unfit field: no filter at all.
    QVERIFY(!buildFilter(fields, {"Ana", "31/02/2024", ""}, dialect, &error).has_value());
    QVERIFY(error.contains(QLatin1String("Nascimento")));
}

TAVORINE_TEST_MAIN(TstGridFilter)
#include "tst_gridfilter.moc"
