#pragma once

#include "core/errorrules.h"

#include "data/schema.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class TDM;

// Thrown by a hook to stop a post or delete (or a command) without any message.
class Abort : public SilentAbort {
public:
    const char* what() const noexcept override { return "Abort"; }
};

// An engine error on a dataset operation; the application error handler turns it into a
// Portuguese message.
class DataError : public std::runtime_error {
public:
    DataError(const QString& message, QSqlError error);
    // A condition found by the program itself (a record changed or deleted elsewhere).
    DataError(const QString& message, EngineCondition condition);
    const QSqlError& sqlError() const { return m_error; }
    // The condition found by the program; None when the engine's error tells it.
    EngineCondition condition() const { return m_condition; }

private:
    QSqlError m_error;
    EngineCondition m_condition = EngineCondition::None;
};

// A required field left empty on post.
class RequiredFieldError : public std::runtime_error {
public:
    RequiredFieldError(const QString& field, const QString& label);
    QString field() const { return m_field; }
    QString label() const { return m_label; }
    // "É obrigatório o preenchimento do campo "label"."
    QString message() const;

private:
    QString m_field;
    QString m_label;
};

// What the application's error handler needs to know of a data error (the engine condition,
// table and column; the label of a required field); nothing for other errors.
class SqlDialect;
std::optional<ErrorInfo> describeDataError(const SqlDialect& dialect, const std::exception& error);

enum class DataSetState { Inactive, Browse, Edit, Insert };

// A named table or query of the data module with a current record.
//
// Over a table, the dataset keeps the row identities of its (filtered, ordered) rows and
// reads the records themselves in blocks when they are needed, so a table of hundreds of
// thousands of rows opens and moves at once; it can be edited. Over a query, it keeps every
// row and is read-only.
class TDataSet : public QAbstractTableModel {
    Q_OBJECT

public:
    using Hook = std::function<void(TDataSet&)>;

    TDataSet(TDM& dm, const QString& name, QObject* parent = nullptr);
    ~TDataSet() override;

    QString name() const { return objectName(); }
    TDM& dm() const { return m_dm; }

    // Source: a stored table, or a SELECT with bound values. Only while closed.
    void setTableName(const QString& table);
    QString tableName() const { return m_table; }
    void setSql(const QString& select, const QVariantList& params = {});
    QString sql() const { return m_sql; }
    bool isQuery() const { return m_table.isEmpty(); }

    // A condition on the table's rows with placeholders and their values, and an order.
    // Take effect at the next Open (or at once when open).
    void setFilter(const QString& condition, const QVariantList& params = {});
    QString filter() const { return m_filter; }
    QVariantList filterParams() const { return m_filterParams; }
    void clearFilter() { setFilter({}); }
    void setOrderBy(const QString& orderBy);

    void Open();
    void Close();
    // Reads the rows again, staying on the current record when it still exists.
    void Refresh();
    bool Active() const { return m_state != DataSetState::Inactive; }
    DataSetState State() const { return m_state; }

    // Navigation. RecNo is 0-based; -1 on an empty dataset.
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const { return m_pos; }
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    void First();
    void Last();
    void Next();
    void Prior();
    bool MoveTo(int row);

    struct LocateOptions {
        bool caseInsensitive = true;
        bool partialKey = false; // prefix match
    };
    // Moves to the first record, in the dataset's order, whose field matches; false when
    // none does (the current record is kept).
    bool Locate(const QString& field, const QVariant& value, LocateOptions options);
    bool Locate(const QString& field, const QVariant& value) { return Locate(field, value, {}); }

    // Fields of the current record.
    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString& field) const;
    QVariant FieldByName(const QString& field) const;
    QVariant value(int row, int column) const;
    // Rows from..from+count-1 in the dataset's order, only `columns` (typed as value() gives
    // them), read past the cache: for exports of whole lists.
    QList<QVariantList> readRows(int from, int count, const QList<int>& columns) const;
    // Only in Edit or Insert.
    void setFieldValue(const QString& field, const QVariant& value);
    schema::ColumnType fieldType(const QString& field) const;

    void setDisplayLabel(const QString& field, const QString& label);
    QString displayLabel(const QString& field) const;
    void setRequired(const QString& field, bool required);
    bool isRequired(const QString& field) const;

    // The register code column of the table: a new record saved without a code gets the next
    // one (TDM::Maximo) inside the saving transaction, and a fresh one when another
    // workstation took it meanwhile.
    void setCodeField(const QString& field) { m_codeField = field; }
    QString codeField() const { return m_codeField; }

    // Editing (table datasets). An edit or delete finds its row by its identity, its declared
    // key and the values read for the columns it writes (or, for a delete, every column): a
    // record changed or deleted by another workstation raises a DataError with the matching
    // condition and changes nothing; the record being edited keeps its values.
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // Hooks; a hook may throw Abort to stop silently. BeforePost runs before the saving
    // transaction (it may ask questions); BeforeDelete runs inside the deleting transaction,
    // so the rows it removes go with the record or not at all (it must not ask anything);
    // AfterPost and AfterDelete run after the commit.
    Hook OnNewRecord;
    Hook BeforePost;
    Hook AfterPost;
    Hook BeforeDelete;
    Hook AfterDelete;
    // Asked before the deleting transaction begins (it may ask the user): false keeps the
    // record, and nothing changes.
    std::function<bool(TDataSet&)> ConfirmDelete;
    Hook AfterOpen;
    // Runs inside the saving transaction once the row is written, with the row's identity
    // (rowIdentity): rows of other tables that must go with this one are written here, so a
    // failure undoes the record too. It must not ask anything.
    std::function<void(TDataSet&, qint64 identity)> WithinPost;

    // The grid face. A row not read yet is read on a queued call (never while the view
    // paints); dataChanged tells when it has come.
    bool rowLoaded(int row) const;
    void requestRow(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void currentChanged();
    void stateChanged();

private:
    struct CachedRecord {
        QVariantList values; // as the program uses them
        QVariantList raw;    // as the engine gave them, for the "where unchanged" checks
        // Block reads leave the picture (binary) columns out: they are read for the record
        // in use only.
        bool picturesRead = true;
    };
    // The record of `row` with its pictures read.
    const CachedRecord* withPictures(int row) const;
    // Reads the rows the grid asked for and are not read yet (queued, never while painting).
    void fetchPending();
    const CachedRecord* cachedAt(int row) const;
    // The search-key columns follow the columns they fold (schema::Column::keyOf).
    void writeSearchKeys();
    qint64 insertRow();
    void updateRow(qint64 key);
    // The conflict met when an update or delete of the row read as `raw` found no row:
    // deleted, or changed.
    [[noreturn]] void conflict(qint64 key, const QVariantList& raw, bool deleting);
    // The row of that identity and declared key is still stored.
    bool rowExists(qint64 key, const QVariantList& raw);
    // "<identity> AND <key> AND <columns>" matching the values read as `raw`; appends their
    // values to `values`.
    QString unchangedCondition(const QList<int>& columns, const QVariantList& raw,
                               QVariantList& values) const;
    QString orderClause() const;
    QString selectKeys() const;
    // Reads the row keys again and moves to the row of `key` (the first row when gone).
    void reloadKeysAt(qint64 key);
    void loadKeys();
    const QVariantList& recordAt(int row) const;
    void fetchBlock(int row) const;
    // The rows `from`..`to` - 1 of a table, by their identities: the identity, then `columns`.
    QSqlQuery selectRows(const QStringList& columns, int from, int to) const;
    void setPosition(int row);
    void requireBrowse(const char* operation) const;
    void checkRequired() const;
    void setState(DataSetState state);
    qint64 currentKey() const;
    [[noreturn]] void fail(const QString& what, const QSqlError& error) const;

    TDM& m_dm;
    QString m_table;
    QString m_sql;
    QVariantList m_sqlParams;
    QString m_filter;
    QVariantList m_filterParams;
    QString m_orderBy;

    DataSetState m_state = DataSetState::Inactive;
    QStringList m_fields;
    std::vector<schema::ColumnType> m_types;
    QHash<QString, QString> m_labels;
    QHash<QString, bool> m_required;

    // Table datasets: row identities in order, and a cache of read records.
    std::vector<qint64> m_keys;
    mutable QHash<qint64, CachedRecord> m_cache;
    // Rows the grid asked for that are not read yet.
    mutable QList<int> m_pendingRows;
    mutable bool m_fetchQueued = false;
    QString m_codeField;
    // Query datasets: every row.
    std::vector<QVariantList> m_rows;

    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    QVariantList m_buffer;
    QVariantList m_original;
    QVariantList m_originalRaw;
};

// A transaction of the data module's connection: commits when the scope ends normally,
// rolls back when an exception leaves it. Nested scopes join the outer transaction; an inner
// rollback dooms the outer one, which then rolls back instead of committing. A transaction
// that cannot begin throws DataError. On SQLite it begins IMMEDIATE, so a unit that reads
// and then writes waits for another workstation's write instead of failing halfway.
//
// The state belongs to the connection: when the connection is closed or replaced (a repair,
// a reconnection) while the transaction is open, its work is gone and it ends as failed.
class Transaction {
public:
    explicit Transaction(TDM& dm);
    // Throws DataError when the commit at the end of the scope fails (and no other exception
    // is on its way).
    ~Transaction() noexcept(false);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Ends the transaction now; false when it was doomed or the engine refused (everything
    // was rolled back then).
    bool commit();
    void rollback();

private:
    TDM& m_dm;
    quint64 m_connection = 0;
    bool m_owner = false;
    bool m_done = false;
    bool m_result = false;
    int m_uncaught = 0;
};
