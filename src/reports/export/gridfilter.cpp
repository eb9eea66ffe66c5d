/*
 * Turns the filter box's per-field texts into a parameterized SQL condition and lists a field's
 * stored values for the box to offer. parseFieldFilter splits a text first on standalone "or",
 * then splits each alternative on "and", and hands each term to parseTerm. parseTerm picks a null,
 * comparison, pattern or equality form and reads the value by the field's type through readValue.
 * Each term's values join the params list in the same order as its "?" placeholders join the SQL.
 * buildFilter joins the fields' conditions with andConditions and stops at the first text that
 * does not fit, while fieldValues queries distinct column values and renders them as export cells.
 */
#include "reports/export/gridfilter.h"

#include "core/brformat.h"
#include "core/money.h"
#include "data/base.h"
#include "data/dialect.h"
#include "reports/export/datasetexport.h"
#include "reports/export/tablewriter.h"

#include <QSqlQuery>

#include <QRegularExpression>

namespace {

using schema::ColumnType;

bool isTextType(ColumnType type) {
    return type == ColumnType::Char || type == ColumnType::Varchar || type == ColumnType::Text;
}

// Splits on the word `word` standing alone between blanks (any case).
QStringList splitOnWord(const QString& text, const QString& word) {
    // Blanks are required on both sides, so words like "Orlando" or "band" are not split, and the
    // case-insensitive option lets "a OR b" split into "a" and "b".
    const QRegularExpression re(QStringLiteral("\\s+") + word + QStringLiteral("\\s+"),
                                QRegularExpression::CaseInsensitiveOption);
    return text.split(re);
}

// A typed value for the field; nothing when the text does not fit.
std::optional<QVariant> readValue(const FilterField& field, const QString& raw) {
    // Only the text types below take raw as given; every other type parses this trimmed copy.
    const QString text = raw.trimmed();
    switch (field.type) {
    case ColumnType::Char:
    case ColumnType::Varchar:
    case ColumnType::Text:
        return QVariant(raw);
    case ColumnType::Integer:
    case ColumnType::AutoInc: {
        bool ok = false;
        QString plain = text;
        // Thousand separators are dropped before parsing, so with "." as the separator "1.234"
        // reads as 1234.
        plain.remove(BrFormat::ThousandSeparator);
        const qlonglong value = plain.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return QVariant(value);
    }
    case ColumnType::Float: {
        const auto value = BrFormat::parseNumber(text);
        if (!value)
            return std::nullopt;
        return QVariant(*value);
    }
    case ColumnType::Money: {
        const auto value = Money::parse(text);
        if (!value)
            return std::nullopt;
        return QVariant(value->cents());
    }
    case ColumnType::Date: {
        const QDate date = BrFormat::parseDate(text);
        if (!date.isValid())
            return std::nullopt;
        return QVariant(date);
    }
    case ColumnType::Time: {
        const QTime time = BrFormat::parseTime(text);
        if (!time.isValid())
            return std::nullopt;
        return QVariant(time);
    }
    case ColumnType::DateTime: {
        const QDate date = BrFormat::parseDate(text);
        if (!date.isValid())
            return std::nullopt;
        // A date-time field is compared from midnight of the typed date; no time part is read.
        return QVariant(QDateTime(date, QTime(0, 0)));
    }
    case ColumnType::Logical: {
        const QString lower = text.toLower();
        // Matches are exact after lowercasing: "Sim" is true, while "simm" fits neither list and
        // the term fails.
        for (const char* yes : {"sim", "s", "true", "verdadeiro", "1", "y"})
            if (lower == QLatin1String(yes))
                return QVariant(true);
        for (const char* no : {"não", "nao", "n", "false", "falso", "0"})
            if (lower == QString::fromUtf8(no))
                return QVariant(false);
        return std::nullopt;
    }
    // Binary fields take no typed value, so every comparison or equality term on them fails;
    // "null" is handled before readValue is reached.
    case ColumnType::Binary:
        return std::nullopt;
    }
    return std::nullopt;
}

// A user's pattern for LIKE: "%" stays a wildcard, "_" and "\" are plain characters.
QString userPattern(const QString& text) {
    // Each "_" or "\" gets a backslash before it, so "a_b%" becomes "a\_b%": the underscore
    // matches only itself while "%" still matches any run.
    QString pattern;
    for (const QChar c : text) {
        if (c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern;
}

// One term's SQL fragment with its bound values, in the order of its placeholders.
struct Term {
    QString sql;
    QVariantList params;
};

std::optional<Term> parseTerm(const FilterField& field, const QString& rawTerm,
                              const SqlDialect& dialect) {
    const QString column = field.column;
    const QString term = rawTerm.trimmed();
    // The word null alone means no value; for text types an empty string counts as no value too,
    // giving "(col IS NULL OR col = '')".
    if (term.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
        if (isTextType(field.type))
            return Term{QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column), {}};
        return Term{column + QStringLiteral(" IS NULL"), {}};
    }
    // Two-character operators are tried first so that ">= 5" is not read as ">" followed by "= 5".
    static const char* const kOperators[] = {"<>", ">=", "<=", ">", "<", "="};
    for (const char* op : kOperators) {
        const QLatin1String symbol(op);
        if (!term.startsWith(symbol))
            continue;
        // An operator followed by an unreadable value rejects the whole term rather than falling
        // back to a pattern.
        const auto value = readValue(field, term.mid(symbol.size()).trimmed());
        if (!value)
            return std::nullopt;
        // Text equality goes through the dialect's case-insensitive comparison; the other
        // operators compare as written.
        if (isTextType(field.type) && symbol == QLatin1String("="))
            return Term{dialect.equalsIgnoreCase(column, QStringLiteral("?")),
                        {dialect.toDatabase(*value)}};
        return Term{column + QLatin1Char(' ') + symbol + QStringLiteral(" ?"),
                    {dialect.toDatabase(*value)}};
    }
    // Without an operator a text term is a starts-with search: a "%" in it makes the typed text
    // the pattern, otherwise likePrefixPattern builds the prefix pattern.
    if (isTextType(field.type)) {
        if (term.contains(QLatin1Char('%')))
            return Term{dialect.startsWithIgnoreCase(column, QStringLiteral("?")),
                        {userPattern(term)}};
        return Term{dialect.startsWithIgnoreCase(column, QStringLiteral("?")),
                    {SqlDialect::likePrefixPattern(term)}};
    }
    // Other types without an operator need an exact match of the typed value.
    const auto value = readValue(field, term);
    if (!value)
        return std::nullopt;
    return Term{column + QStringLiteral(" = ?"), {dialect.toDatabase(*value)}};
}

QString invalidValue(const FilterField& field, const QString& text) {
    return QStringLiteral("'%1' is not a valid value for field '%2'")
        .arg(text.trimmed(), field.title.isEmpty() ? field.column : field.title);
}

} // namespace

FieldFilterResult parseFieldFilter(const FilterField& field, const QString& text,
                                   const SqlDialect& dialect) {
    FieldFilterResult result;
    // A blank text yields an empty condition, which andConditions later skips, and no error.
    if (text.trimmed().isEmpty()) {
        result.condition = SqlCondition{};
        return result;
    }
    QStringList alternatives;
    QVariantList params;
    for (const QString& alternative : splitOnWord(text.trimmed(), QStringLiteral("or"))) {
        QStringList all;
        for (const QString& rawTerm : splitOnWord(alternative, QStringLiteral("and"))) {
            // An empty piece between two joining words fails the whole text, and the message
            // quotes the full text.
            if (rawTerm.trimmed().isEmpty()) {
                result.error = invalidValue(field, text);
                return result;
            }
            const auto term = parseTerm(field, rawTerm, dialect);
            if (!term) {
                result.error = invalidValue(field, rawTerm);
                return result;
            }
            all << term->sql;
            params << term->params;
        }
        // A lone term is used bare; several are parenthesised, so "a and b or c" becomes "((A AND
        // B) OR C)".
        alternatives << (all.size() == 1 ? all.first()
                                         : QLatin1Char('(') + all.join(QStringLiteral(" AND ")) +
                                               QLatin1Char(')'));
    }
    result.condition = SqlCondition{
        alternatives.size() == 1
            ? alternatives.first()
            : QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')'),
        params};
    return result;
}

std::optional<SqlCondition> buildFilter(const QList<FilterField>& fields, const QStringList& texts,
                                        const SqlDialect& dialect, QString* error) {
    SqlCondition all;
    // Fields and texts are paired by index; extra entries on either side are ignored.
    for (qsizetype i = 0; i < fields.size() && i < texts.size(); ++i) {
        const FieldFilterResult one = parseFieldFilter(fields[i], texts[i], dialect);
        // The first field that fails ends the loop, and its message goes to error when one is
        // given.
        if (!one.condition) {
            if (error)
                *error = one.error;
            return std::nullopt;
        }
        all = andConditions(all, *one.condition);
    }
    return all;
}

SqlCondition andConditions(const SqlCondition& a, const SqlCondition& b) {
    // Empty sides drop out, so joining onto the empty start adds no parentheses; two non-empty
    // sides give "(a) AND (b)", with a's params before b's to match the placeholder order.
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return SqlCondition{QLatin1Char('(') + a.sql + QStringLiteral(") AND (") + b.sql +
                            QLatin1Char(')'),
                        a.params + b.params};
}

QStringList fieldValues(TDM& dm, const QString& table, const FilterField& field, int limit) {
    QStringList values;
    // Without a table or a column the list is empty and no query runs.
    if (table.isEmpty() || field.column.isEmpty())
        return values;
    // Names come from the dataset, never from what the user typed.
    QSqlQuery q = dm.newQuery();
    q.setForwardOnly(true);
    // Distinct non-null values come back sorted by the database, at most limit of them.
    const QString sql =
        QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL ORDER BY %1 LIMIT %3")
            .arg(field.column, table)
            .arg(limit);
    if (!dm.ProcessaSQL(q, sql, false))
        return values;
    ExportColumn column;
    column.type = cellTypeOf(field.type);
    // Float values are written with two decimals and others with none, matching how the box reads
    // them back.
    column.decimals = field.type == ColumnType::Float ? 2 : 0;
    while (q.next()) {
        const QVariant v =
            exportTyped(dm.dialect().fromDatabase(q.value(0), field.type), field.type);
        const QString text = exportCellText(v, column);
        // Empty renderings are dropped, and a text equal to the one just added is skipped, since
        // neighbouring distinct values can render alike, for example 1.001 and 1.004 both as
        // "1,00".
        if (!text.isEmpty() && (values.isEmpty() || values.last() != text))
            values << text;
    }
    return values;
}
