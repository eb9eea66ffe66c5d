#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class TDataSet;

namespace report {

// Rows a report reads, by name ("Etiq", "TBExport", "Empresa"). Rows are read before the
// layout runs (on the interface thread, where the datasets live), so laying out may run on a
// worker thread.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual QString name() const = 0;
    virtual QStringList fieldNames() const = 0;
    virtual int rowCount() const = 0;
    // The value of `field` (any case) in `row`; an invalid QVariant for an unknown field.
    virtual QVariant value(int row, const QString& field) const = 0;
};

// Rows held in memory: the general source, and what the others are copied into.
class MemorySource : public DataSource {
public:
    MemorySource(QString name, QStringList fields);
    QString name() const override { return m_name; }
    QStringList fieldNames() const override { return m_fields; }
    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    QVariant value(int row, const QString& field) const override;

    void reserve(int rows) { m_rows.reserve(static_cast<size_t>(rows)); }
    // One value per field, in the order of fieldNames().
    void appendRow(QVariantList values);
    int fieldIndex(const QString& field) const;

private:
    QString m_name;
    QStringList m_fields;
    QHash<QString, int> m_index; // lower-case field name -> column
    std::vector<QVariantList> m_rows;
};

// A list of texts as a source with the one field "Linha" (the item lists of the document
// forms).
std::shared_ptr<MemorySource> stringListSource(const QString& name, const QStringList& lines);

// The rows of an open dataset, read from its first row to its last (its current row and
// filter are kept). Reads on the calling thread.
std::shared_ptr<MemorySource> dataSetSource(const QString& name, TDataSet& dataSet);

// The sources of one run, found by name (any case).
class SourceSet {
public:
    void add(std::shared_ptr<const DataSource> source);
    const DataSource* find(const QString& name) const;
    QStringList names() const;

private:
    std::vector<std::shared_ptr<const DataSource>> m_sources;
};

} // namespace report
