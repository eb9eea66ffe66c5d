/*
 * Reads a statement's result into a named in-memory report source, converting each value by the
 * declared type of its column when the schema knows that column. Parameters pass through the
 * dialect's toDatabase before binding, and values come back through fromDatabase. An optional step
 * callback is asked every RowsPerStep rows and can end the reading. companyRows reads the clinic
 * table by the same path.
 */
#include "reports/catalogue/reportrows.h"

#include "data/base.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "reports/catalogue/fixedlisting.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace catalogue {

namespace {

// Column names carry their table's prefix, so a name alone gives its declared type.
const schema::Column* declaredColumn(const QString& upperName) {
    // Built once, on the first call, from every schema table; a name declared twice keeps the last
    // table's column, because insert replaces.
    static const QHash<QString, const schema::Column*> columns = [] {
        QHash<QString, const schema::Column*> all;
        for (const schema::Table& table : schema::tables())
            for (const schema::Column& column : table.columns)
                all.insert(column.name.toUpper(), &column);
        return all;
    }();
    // An unknown name, such as a computed or aliased column, gives nullptr, and that column's
    // values are kept as read.
    return columns.value(upperName);
}

} // namespace

std::optional<std::shared_ptr<report::MemorySource>> readRows(TDM& dm, const QString& name,
                                                              const QString& sql,
                                                              const QVariantList& params,
                                                              const ReadStep& step) {
    QSqlQuery q = dm.newQuery();
    // The rows are read once, in order, so the query never moves backward.
    q.setForwardOnly(true);
    QVariantList bound;
    bound.reserve(params.size());
    for (const QVariant& value : params)
        bound.append(dm.dialect().toDatabase(value));
    if (!dm.ProcessaSQL(q, sql, false, bound))
        return std::nullopt;
    const QSqlRecord record = q.record();
    QStringList fields;
    QList<const schema::Column*> declared;
    for (int i = 0; i < record.count(); ++i) {
        // Field names are upper-cased for both the source and the schema lookup, so the case the
        // driver reports does not matter.
        fields.append(record.fieldName(i).toUpper());
        declared.append(declaredColumn(fields.last()));
    }
    const SqlDialect& dialect = dm.dialect();
    auto source = std::make_shared<report::MemorySource>(name, fields);
    while (q.next()) {
        QVariantList values;
        values.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            values.append(declared[i] != nullptr
                              ? dialect.fromDatabase(q.value(i), declared[i]->type)
                              : q.value(i));
        source->appendRow(std::move(values));
        // Every RowsPerStep-th row asks step; a false answer drops the rows read and returns
        // nullopt, the same result as a failed statement, so callers that must tell them apart
        // track the stop themselves.
        if (step && source->rowCount() % RowsPerStep == 0 && !step(source->rowCount()))
            return std::nullopt;
    }
    return source;
}

std::optional<std::shared_ptr<report::MemorySource>> companyRows(TDM& dm) {
    // Every row of EMPRESA is read; registerListing uses only the first.
    return readRows(dm, QString::fromLatin1(CompanySource),
                    QStringLiteral("SELECT EMP_EMPRESA, EMP_ENDERECO, EMP_BAIRRO, EMP_TELEFONE, "
                                   "EMP_CGC, EMP_CIDADE, EMP_ESTADO, EMP_CEP, EMP_INSCRICAO, "
                                   "EMP_TIPOPROFISS FROM EMPRESA"));
}

} // namespace catalogue
