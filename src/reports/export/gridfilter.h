#pragma once

#include "data/schema.h"
#include "registers/buscsql.h"

#include <QList>
#include <QString>

#include <optional>

class SqlDialect;
class TDM;

// The condition language of the filter box, one text per field:
//   "Silva or Souza"           either
//   ">= 01/03/2024 and < 01/04/2024"   both ("and" binds before "or")
//   "null"                     no value
//   "%ana%"                    a pattern ("%" any run of characters)
//   "<>", ">=", "<=", ">", "<", "=" then a value: a comparison
//   anything else              the field starts with it (texts; equality for other types)
// Values are read by the field's type: "1.234,56" for numbers and money, dd/mm/aaaa for dates
// (05/03/2024 is 5 March), "sim"/"não" for yes/no fields. Every value is bound, never pasted.

struct FilterField {
    QString column; // the dataset's column
    QString title;  // what the filter box shows
    schema::ColumnType type = schema::ColumnType::Varchar;
};

struct FieldFilterResult {
    std::optional<SqlCondition> condition; // empty when a value does not fit the field
    // Why not, in the form the error rules know ("… is not a valid value for field …").
    QString error;
};

// The condition of one field's text (an empty condition for an empty text).
FieldFilterResult parseFieldFilter(const FilterField& field, const QString& text,
                                   const SqlDialect& dialect);

// The conditions of several fields, all of them holding; empty when none is given. Empty when
// a field's text does not fit (its error in `error`).
std::optional<SqlCondition> buildFilter(const QList<FilterField>& fields, const QStringList& texts,
                                        const SqlDialect& dialect, QString* error = nullptr);

// "(a) AND (b)", either may be empty.
SqlCondition andConditions(const SqlCondition& a, const SqlCondition& b);

// The distinct values of a field of `table`, in order and written as the filter box reads them
// (dates dd/mm/aaaa, numbers "1.234,56"); at most `limit`.
QStringList fieldValues(TDM& dm, const QString& table, const FilterField& field, int limit = 1000);
