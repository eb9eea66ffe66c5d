/*
 * Keeps report rows in memory and finds report sources by name. MemorySource builds a lower-case
 * field-name-to-column index once in its constructor, stores rows padded to the field count, and
 * answers value lookups by row and field name. stringListSource and dataSetSource fill a
 * MemorySource, the first from a list of texts and the second from an open dataset read by
 * position. SourceSet holds shared sources, matches names ignoring case, and replaces a source
 * when one is added again under a name it already holds.
 */
#include "reports/engine/sources.h"

#include "data/dataset.h"

namespace report {

MemorySource::MemorySource(QString name, QStringList fields)
    : m_name(std::move(name))
    , m_fields(std::move(fields)) {
    // The index holds lower-case names so that lookups ignore case. If two fields differ only in
    // case, insert keeps the later column for that name.
    for (int i = 0; i < m_fields.size(); ++i)
        m_index.insert(m_fields[i].toLower(), i);
}

int MemorySource::fieldIndex(const QString& field) const {
    return m_index.value(field.toLower(), -1);
}

QVariant MemorySource::value(int row, const QString& field) const {
    const int column = fieldIndex(field);
    // A row out of range or an unknown field gives an invalid QVariant instead of failing. For
    // example, row 5 of a five-row source returns {}.
    if (row < 0 || row >= rowCount() || column < 0)
        return {};
    const QVariantList& values = m_rows[static_cast<size_t>(row)];
    // The length check keeps the column inside this row's list, even though appendRow pads short
    // rows.
    return column < values.size() ? values[column] : QVariant();
}

void MemorySource::appendRow(QVariantList values) {
    // Short rows are padded so that every field has a (null) value.
    while (values.size() < m_fields.size())
        values.append(QVariant());
    m_rows.push_back(std::move(values));
}

std::shared_ptr<MemorySource> stringListSource(const QString& name, const QStringList& lines) {
    auto source = std::make_shared<MemorySource>(name, QStringList{QStringLiteral("Linha")});
    source->reserve(static_cast<int>(lines.size()));
    for (const QString& line : lines)
        source->appendRow({line});
    return source;
}

std::shared_ptr<MemorySource> dataSetSource(const QString& name, TDataSet& dataSet) {
    const QStringList fields = dataSet.fieldNames();
    auto source = std::make_shared<MemorySource>(name, fields);
    // An inactive dataset still gives a source with the dataset's field names, but with zero rows.
    if (!dataSet.Active())
        return source;
    // Rows are read by position, so the current record does not move and no scroll hook runs.
    const int count = dataSet.RecordCount();
    // Reserving the record count up front avoids growing the row vector while the rows are copied.
    source->reserve(count);
    for (int row = 0; row < count; ++row) {
        QVariantList values;
        values.reserve(fields.size());
        for (int column = 0; column < fields.size(); ++column)
            values.append(dataSet.value(row, column));
        source->appendRow(std::move(values));
    }
    return source;
}

void SourceSet::add(std::shared_ptr<const DataSource> source) {
    if (!source)
        return;
    // A source added again under the same name replaces the earlier one.
    for (auto& existing : m_sources)
        if (existing->name().compare(source->name(), Qt::CaseInsensitive) == 0) {
            // The replacement takes the earlier source's place, so the order of names() does not
            // change.
            existing = std::move(source);
            return;
        }
    m_sources.push_back(std::move(source));
}

const DataSource* SourceSet::find(const QString& name) const {
    for (const auto& source : m_sources)
        if (source->name().compare(name, Qt::CaseInsensitive) == 0)
            return source.get();
    return nullptr;
}

QStringList SourceSet::names() const {
    QStringList result;
    for (const auto& source : m_sources)
        result.append(source->name());
    return result;
}

} // namespace report
