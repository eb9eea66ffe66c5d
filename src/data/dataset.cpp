/*
 * Presents either a stored table or a query result as a Qt table model that commands browse, edit
 * and save like a cursor. A table dataset reads only the row identities in its order, then reads
 * rows in blocks into a cache keyed by identity; a query dataset reads every row when opened.
 * Edits go into a buffer that Post writes inside a Transaction, checking that the row still holds
 * the values the user saw, and retrying a given code when another workstation took it. Delete runs
 * the same check, and a row found changed or gone raises a DataError with its condition.
 * Transactions nest through the data module's shared depth and doomed flag, so only the outermost
 * scope begins and ends the engine's transaction.
 */
#include "data/dataset.h"

#include "core/brformat.h"
#include "core/money.h"
#include "data/base.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <exception>

namespace {

// Rows read per block. A block starts a quarter block before the row asked for, so the rows above
// and below both come in: row 100 reads rows 84 to 147, and row 5 reads rows 0 to 63.
constexpr int BlockSize = 64;
// When the cache holds more than this many records, the next block read empties it first. This
// bounds memory, and records dropped this way are read again when next shown.
constexpr int CacheLimit = 5000;

// A column known to the schema by name alone (for query results).
const schema::Column* columnNamed(const QString& name) {
    // Built once, on first use. Names are upper-cased, so lookups ignore case, and when several
    // tables declare the same name the first table in schema order wins.
    static const QHash<QString, const schema::Column*> columns = [] {
        QHash<QString, const schema::Column*> t;
        for (const schema::Table& table : schema::tables())
            for (const schema::Column& c : table.columns)
                if (!t.contains(c.name.toUpper()))
                    t.insert(c.name.toUpper(), &c);
        return t;
    }();
    return columns.value(name.toUpper(), nullptr);
}

// A name the schema does not know, such as a computed column of a query, is taken as Varchar.
schema::ColumnType typeOfColumn(const QString& name) {
    const schema::Column* c = columnNamed(name);
    return c != nullptr ? c->type : schema::ColumnType::Varchar;
}

// The field name as the schema spells it (engines that fold names give them back folded).
QString declaredName(const QString& name) {
    // A name the schema does not know is returned as given.
    const schema::Column* c = columnNamed(name);
    return c != nullptr ? c->name : name;
}

// Null, invalid and blank strings count as empty; a zero number or a false flag does not. Both the
// required-field check and the decision to give a code rely on this.
bool isEmptyValue(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().isEmpty();
    return false;
}

} // namespace

// Keeps the engine's error so describeDataError can classify it through the dialect.
DataError::DataError(const QString& message, QSqlError error)
    : std::runtime_error(message.toStdString())
    , m_error(std::move(error)) {
}

// For conditions found by the dataset itself (a record changed or deleted elsewhere), where there
// is no engine error.
DataError::DataError(const QString& message, EngineCondition condition)
    : std::runtime_error(message.toStdString())
    , m_condition(condition) {
}

// A DataError carrying its own condition is returned as it is. Otherwise the dialect classifies
// its engine error, which gives the condition, table and column. A RequiredFieldError becomes a
// not-null violation whose column is the field's display label. Any other exception gives nullopt,
// which tells the caller it is not a data error.
std::optional<ErrorInfo> describeDataError(const SqlDialect& dialect, const std::exception& error) {
    ErrorInfo info;
    info.message = QString::fromStdString(error.what());
    if (const auto* data = dynamic_cast<const DataError*>(&error)) {
        if (data->condition() != EngineCondition::None) {
            info.condition = data->condition();
            return info;
        }
        const EngineError engine = dialect.engineError(data->sqlError());
        info.condition = engine.condition;
        info.table = engine.table;
        info.column = engine.column;
        return info;
    }
    if (const auto* required = dynamic_cast<const RequiredFieldError*>(&error)) {
        info.condition = EngineCondition::NotNullViolation;
        info.column = required->label();
        return info;
    }
    return std::nullopt;
}

// The message names the label the user sees; the field name is kept for code that must find the
// column.
RequiredFieldError::RequiredFieldError(const QString& field, const QString& label)
    : std::runtime_error(
          QStringLiteral("É obrigatório o preenchimento do campo \"%1\".").arg(label).toStdString())
    , m_field(field)
    , m_label(label) {
}

QString RequiredFieldError::message() const {
    return QString::fromStdString(what());
}

TDataSet::TDataSet(TDM& dm, const QString& name, QObject* parent)
    : QAbstractTableModel(parent)
    , m_dm(dm) {
    // The object name is the dataset name used in its warnings and error messages.
    setObjectName(name);
}

TDataSet::~TDataSet() = default;

void TDataSet::setTableName(const QString& table) {
    // Only while closed. A table and a query exclude each other: each setter clears the other
    // source.
    Q_ASSERT(!Active());
    m_table = table;
    m_sql.clear();
}

void TDataSet::setSql(const QString& select, const QVariantList& params) {
    Q_ASSERT(!Active());
    m_table.clear();
    m_sql = select;
    m_sqlParams = params;
}

void TDataSet::setFilter(const QString& condition, const QVariantList& params) {
    // The condition is SQL text placed in the WHERE clause of the key read and of Locate, with its
    // values bound before any other. Only table datasets use it, and an open dataset is read again
    // at once.
    m_filter = condition;
    m_filterParams = params;
    if (Active())
        Refresh();
}

void TDataSet::setOrderBy(const QString& orderBy) {
    m_orderBy = orderBy;
    if (Active())
        Refresh();
}

QString TDataSet::orderClause() const {
    // The order always ends with the row identity, which makes it total, so rows with equal sort
    // values keep the same order on every read. Without an explicit order the table's declared key
    // columns are used: keys A and B give "A, B, <identity>".
    const QString id = m_dm.dialect().rowIdentity();
    QString order = m_orderBy;
    if (order.isEmpty()) {
        const schema::Table* t = schema::table(m_table);
        if (t != nullptr && !t->keyColumns().isEmpty())
            order = t->keyColumns().join(QStringLiteral(", "));
    }
    return order.isEmpty() ? id : order + QStringLiteral(", ") + id;
}

QString TDataSet::selectKeys() const {
    // Only the identities are read here; the rows themselves are read later, block by block.
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(m_dm.dialect().rowIdentity(), m_table);
    if (!m_filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_filter;
    return sql + QStringLiteral(" ORDER BY ") + orderClause();
}

[[noreturn]] void TDataSet::fail(const QString& what, const QSqlError& error) const {
    // The data module is told first, so a lost server connection is restored by the next
    // statement. The thrown message carries the engine's own text.
    m_dm.noteEngineError(error);
    qWarning("%s: %s: %s", qPrintable(name()), qPrintable(what), qPrintable(error.text()));
    throw DataError(QStringLiteral("%1: %2").arg(what, error.databaseText()), error);
}

void TDataSet::loadKeys() {
    // The cache is emptied along with the keys, because the identities it is keyed by may no
    // longer be in the list.
    m_keys.clear();
    m_cache.clear();
    QSqlQuery q = m_dm.newQuery();
    q.setForwardOnly(true);
    if (!q.prepare(selectKeys()))
        fail(QStringLiteral("open"), q.lastError());
    for (const QVariant& p : m_filterParams)
        q.addBindValue(m_dm.dialect().toDatabase(p));
    if (!q.exec())
        fail(QStringLiteral("open"), q.lastError());
    while (q.next())
        m_keys.push_back(q.value(0).toLongLong());
}

// Opening twice does nothing. On failure the fields are cleared and the reset is ended before
// rethrowing, so the dataset stays Inactive and views see it empty.
void TDataSet::Open() {
    if (Active())
        return;
    if (!m_dm.Connected())
        throw DataError(QStringLiteral("O banco de dados não está conectado."), QSqlError());
    beginResetModel();
    m_fields.clear();
    m_types.clear();
    m_rows.clear();
    try {
        // A query is read whole now: the names come back in the schema's spelling and the types
        // come from the schema by name.
        if (isQuery()) {
            QSqlQuery q = m_dm.newQuery();
            q.setForwardOnly(true);
            if (!q.prepare(m_sql))
                fail(QStringLiteral("open"), q.lastError());
            for (const QVariant& p : m_sqlParams)
                q.addBindValue(m_dm.dialect().toDatabase(p));
            if (!q.exec())
                fail(QStringLiteral("open"), q.lastError());
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i) {
                m_fields << declaredName(rec.fieldName(i));
                m_types.push_back(typeOfColumn(rec.fieldName(i)));
            }
            while (q.next()) {
                QVariantList row;
                row.reserve(rec.count());
                for (int i = 0; i < rec.count(); ++i)
                    row << m_dm.dialect().fromDatabase(q.value(i), m_types[i]);
                m_rows.push_back(std::move(row));
            }
        } else {
            const QSqlRecord rec = m_dm.tableRecord(m_table);
            // An empty record means the table does not exist.
            if (rec.isEmpty())
                throw DataError(QStringLiteral("Tabela inexistente: %1").arg(m_table), QSqlError());
            const schema::Table* t = schema::table(m_table);
            for (int i = 0; i < rec.count(); ++i) {
                // The row identity is never a field; it is held only in the key list.
                if (rec.fieldName(i).compare(m_dm.dialect().rowIdentity(), Qt::CaseInsensitive) ==
                    0)
                    continue;
                const schema::Column* c = t != nullptr ? t->column(rec.fieldName(i)) : nullptr;
                m_fields << (c != nullptr ? c->name : rec.fieldName(i));
                m_types.push_back(c != nullptr ? c->type : typeOfColumn(rec.fieldName(i)));
                // Required marks come from NOT NULL schema columns, except auto-increment ones. A
                // mark set earlier with setRequired, true or false, is kept, because only missing
                // names are filled.
                if (c != nullptr && c->notNull && c->type != schema::ColumnType::AutoInc &&
                    !m_required.contains(c->name.toUpper()))
                    m_required.insert(c->name.toUpper(), true);
            }
            loadKeys();
        }
    } catch (...) {
        m_fields.clear();
        m_types.clear();
        endResetModel();
        throw;
    }
    // The state is Browse before the first row is positioned, so setPosition reads the first block
    // and AfterOpen runs on an open dataset.
    m_state = DataSetState::Browse;
    endResetModel();
    setPosition(RecordCount() > 0 ? 0 : -1);
    emit stateChanged();
    if (AfterOpen)
        AfterOpen(*this);
}

// Any edit in progress is dropped without being saved.
void TDataSet::Close() {
    if (!Active())
        return;
    beginResetModel();
    m_keys.clear();
    m_cache.clear();
    m_rows.clear();
    m_buffer.clear();
    m_original.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_state = DataSetState::Inactive;
    endResetModel();
    emit stateChanged();
}

void TDataSet::Refresh() {
    if (!Active())
        return;
    // A query is read again in full and keeps its position by index, clamped to the new last row;
    // on an empty result MoveTo(-1) just returns false.
    if (isQuery()) {
        const int pos = m_pos;
        Close();
        Open();
        MoveTo(qMin(pos, RecordCount() - 1));
        return;
    }
    // A table keeps its current record by identity, not by index.
    reloadKeysAt(currentKey());
}

// Stays on the record with `key`. When that record is gone it goes to the first row, or to -1 when
// the table is empty. The search is linear over the keys.
void TDataSet::reloadKeysAt(qint64 key) {
    beginResetModel();
    loadKeys();
    endResetModel();
    int row = -1;
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key) {
            row = static_cast<int>(i);
            break;
        }
    setPosition(row >= 0 ? row : (RecordCount() > 0 ? 0 : -1));
}

int TDataSet::RecordCount() const {
    return static_cast<int>(isQuery() ? m_rows.size() : m_keys.size());
}

// The row is not range-checked here. Only an empty dataset forces -1 with both ends set; otherwise
// the callers set bof and eof themselves.
void TDataSet::setPosition(int row) {
    m_pos = row;
    const int n = RecordCount();
    if (n == 0) {
        m_pos = -1;
        m_bof = m_eof = true;
    }
    // The rows around the current one are read now, by the command that moved, so a grid
    // showing them does not wait for a queued read.
    if (m_pos >= 0)
        cachedAt(m_pos);
    emit currentChanged();
}

// Only a closed dataset is refused. In Edit or Insert the moving commands post first, so a save
// that throws leaves the position unchanged.
void TDataSet::requireBrowse(const char* operation) const {
    if (m_state == DataSetState::Inactive)
        throw DataError(QStringLiteral("%1: conjunto de dados fechado (%2)")
                            .arg(name(), QLatin1String(operation)),
                        QSqlError());
}

// Bof is set even on a non-empty dataset, so a loop reading with Prior stops here.
void TDataSet::First() {
    requireBrowse("First");
    if (m_state != DataSetState::Browse)
        Post();
    setPosition(RecordCount() > 0 ? 0 : -1);
    m_bof = true;
    m_eof = RecordCount() == 0;
}

void TDataSet::Last() {
    requireBrowse("Last");
    if (m_state != DataSetState::Browse)
        Post();
    setPosition(RecordCount() - 1);
    m_eof = true;
    m_bof = RecordCount() == 0;
}

// At the last row the position stays and only eof is set: with three rows, Next at row 2 leaves
// row 2 and eof true. This is what ends a "while not eof" loop.
void TDataSet::Next() {
    requireBrowse("Next");
    if (m_state != DataSetState::Browse)
        Post();
    if (m_pos + 1 < RecordCount()) {
        setPosition(m_pos + 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

// At the first row the position stays and only bof is set.
void TDataSet::Prior() {
    requireBrowse("Prior");
    if (m_state != DataSetState::Browse)
        Post();
    if (m_pos > 0) {
        setPosition(m_pos - 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

// An out-of-range row returns false before any pending edit is posted, so nothing is saved.
bool TDataSet::MoveTo(int row) {
    requireBrowse("MoveTo");
    if (row < 0 || row >= RecordCount())
        return false;
    if (m_state != DataSetState::Browse)
        Post();
    setPosition(row);
    m_bof = m_eof = false;
    return true;
}

// Moves to the first row in the dataset's order whose field matches. Returns false, with the
// position unchanged, when none matches. An unknown field throws.
bool TDataSet::Locate(const QString& field, const QVariant& value, LocateOptions options) {
    requireBrowse("Locate");
    const int column = fieldIndex(field);
    if (column < 0)
        throw DataError(QStringLiteral("Campo inexistente: %1").arg(field), QSqlError());
    const QString text = value.toString();
    const Qt::CaseSensitivity cs =
        options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // A prefix searched without case ignores accents too, by the search key.
    const QString textKey = SqlDialect::searchKey(text);
    // Searching a prefix without case compares search keys; a prefix with case compares text; a
    // whole value of a text column compares text under the chosen case; any other type compares
    // values exactly.
    auto matches = [&](const QVariant& v) {
        if (options.partialKey && options.caseInsensitive)
            return SqlDialect::searchKey(v.toString()).startsWith(textKey);
        if (options.partialKey)
            return v.toString().startsWith(text, cs);
        if (m_types[column] == schema::ColumnType::Varchar ||
            m_types[column] == schema::ColumnType::Char ||
            m_types[column] == schema::ColumnType::Text)
            return v.toString().compare(text, cs) == 0;
        return v == value;
    };

    // A query is searched over the rows already held.
    if (isQuery()) {
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (matches(m_rows[i][column]))
                return MoveTo(static_cast<int>(i));
        return false;
    }

    // Over a table the engine finds the first match in the dataset's order through its
    // indexes; each candidate is checked again here by the same comparison.
    const SqlDialect& d = m_dm.dialect();
    const QString id = d.rowIdentity();
    const QString col = m_fields[column];
    QString condition;
    QVariantList bound;
    const schema::Column* keyColumn = schema::searchKeyColumn(m_table, col);
    // The key range applies only when the dataset has read the key column. Otherwise the dialect's
    // case-insensitive LIKE prefix on the column itself is used.
    if (options.partialKey && options.caseInsensitive && keyColumn != nullptr &&
        fieldIndex(keyColumn->name) >= 0) {
        // A range of the column's search key, served by its index. A row written without
        // its key (by an older program or plain SQL) is a candidate too, checked here.
        condition = QStringLiteral("(%1 OR %2 IS NULL)")
                        .arg(d.searchKeyStartsWith(keyColumn->name), keyColumn->name);
        bound = SqlDialect::searchKeyPrefixBounds(text);
    } else if (options.partialKey && options.caseInsensitive) {
        condition = d.startsWithIgnoreCase(col, QStringLiteral("?"));
        bound = {SqlDialect::likePrefixPattern(text)};
    } else if (options.partialKey) {
        // The case-sensitive prefix compares the column's first characters: "Ana" gives
        // substr(col, 1, 3) = ?.
        condition = QStringLiteral("substr(%1, 1, %2) = ?").arg(col).arg(text.size());
        bound = {text};
    } else {
        // A value without letters (a code) compares the same either way, and plain equality
        // can use the column's own index.
        const bool letters =
            std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isLetter(); });
        condition = options.caseInsensitive && letters
                        ? d.equalsIgnoreCase(col, QStringLiteral("?"))
                        : col + QStringLiteral(" = ?");
        bound = {d.toDatabase(value)};
    }
    // The filter's placeholders come first in the text and its values are bound first below, so
    // the two lists line up.
    QString where = condition;
    if (!m_filter.isEmpty())
        where = QStringLiteral("(%1) AND %2").arg(m_filter, condition);
    QSqlQuery q = m_dm.newQuery();
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY %5")
                       .arg(id, col, m_table, where, orderClause())))
        fail(QStringLiteral("Locate"), q.lastError());
    for (const QVariant& p : m_filterParams)
        q.addBindValue(d.toDatabase(p));
    for (const QVariant& b : bound)
        q.addBindValue(b);
    if (!q.exec())
        fail(QStringLiteral("Locate"), q.lastError());
    // A row the engine matched but that is not in the key list (inserted since the keys were read)
    // is skipped, and the search goes on to the next candidate.
    while (q.next()) {
        if (!matches(d.fromDatabase(q.value(1), m_types[column])))
            continue;
        const qint64 key = q.value(0).toLongLong();
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] == key)
                return MoveTo(static_cast<int>(i));
    }
    return false;
}

// Case-insensitive and linear; the first match wins; -1 when the field is absent.
int TDataSet::fieldIndex(const QString& field) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

schema::ColumnType TDataSet::fieldType(const QString& field) const {
    const int i = fieldIndex(field);
    // An unknown field is taken as Varchar.
    return i >= 0 ? m_types[i] : schema::ColumnType::Varchar;
}

// Reads the rows from index `from` up to `to` (exclusive) by their identities, bound one
// placeholder each. Column 0 is the identity and the listed columns follow from 1. The engine
// returns the rows in its own order, so callers match them by identity.
QSqlQuery TDataSet::selectRows(const QStringList& columns, int from, int to) const {
    const QString id = m_dm.dialect().rowIdentity();
    QStringList marks;
    for (int i = from; i < to; ++i)
        marks << QStringLiteral("?");
    QSqlQuery q = m_dm.newQuery();
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT %1 AS row_identity, %2 FROM %3 WHERE %1 IN (%4)")
                       .arg(id, columns.join(QStringLiteral(", ")), m_table,
                            marks.join(QStringLiteral(", ")))))
        fail(QStringLiteral("read"), q.lastError());
    for (int i = from; i < to; ++i)
        q.addBindValue(m_keys[static_cast<size_t>(i)]);
    if (!q.exec())
        fail(QStringLiteral("read"), q.lastError());
    return q;
}

void TDataSet::fetchBlock(int row) const {
    if (m_cache.size() > CacheLimit)
        m_cache.clear();
    const int n = RecordCount();
    const int from = qMax(0, row - BlockSize / 4);
    const int to = qMin(n, from + BlockSize);
    // A grid's rows without their pictures: a block of patients with photos would otherwise
    // read megabytes to show names.
    QStringList columns;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_types[static_cast<size_t>(i)] != schema::ColumnType::Binary)
            columns << m_fields[i];
    // True when at least one binary column was left out of the read.
    const bool pictures = columns.size() < m_fields.size();
    QSqlQuery q = selectRows(columns, from, to);
    while (q.next()) {
        // A row already held stays as the user saw it: replacing it here would hide another
        // workstation's change from the check its save makes, and write over it.
        if (m_cache.contains(q.value(0).toLongLong()))
            continue;
        CachedRecord rec;
        rec.values.reserve(m_fields.size());
        rec.raw.reserve(m_fields.size());
        // A table with no binary columns has nothing more to read for this record.
        rec.picturesRead = !pictures;
        int column = 1;
        for (int i = 0; i < m_fields.size(); ++i) {
            const schema::ColumnType type = m_types[static_cast<size_t>(i)];
            // A binary column takes a null placeholder, and the result column advances only for
            // the columns actually read.
            rec.raw << (type == schema::ColumnType::Binary ? QVariant() : q.value(column++));
            rec.values << m_dm.dialect().fromDatabase(rec.raw.constLast(), type);
        }
        m_cache.insert(q.value(0).toLongLong(), std::move(rec));
    }
}

// Reads the binary columns of one row into its cached record the first time they are needed. A row
// deleted meanwhile keeps null pictures but is still marked read, so the read is not repeated.
const TDataSet::CachedRecord* TDataSet::withPictures(int row) const {
    const CachedRecord* found = cachedAt(row);
    if (found == nullptr || found->picturesRead)
        return found;
    const qint64 key = m_keys[static_cast<size_t>(row)];
    QStringList columns;
    QList<int> indexes;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_types[static_cast<size_t>(i)] == schema::ColumnType::Binary) {
            columns << m_fields[i];
            indexes << i;
        }
    QSqlQuery q = m_dm.newQuery();
    q.setForwardOnly(true);
    if (!q.prepare(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                .arg(columns.join(QStringLiteral(", ")), m_table, m_dm.dialect().rowIdentity())))
        fail(QStringLiteral("read"), q.lastError());
    q.addBindValue(key);
    if (!q.exec())
        fail(QStringLiteral("read"), q.lastError());
    CachedRecord& rec = m_cache[key];
    if (q.next())
        for (int c = 0; c < indexes.size(); ++c) {
            const int i = indexes[c];
            rec.raw[i] = q.value(c);
            rec.values[i] = m_dm.dialect().fromDatabase(rec.raw[i], schema::ColumnType::Binary);
        }
    rec.picturesRead = true;
    return &rec;
}

// Returns null for a query, for a row out of range, and for a row deleted elsewhere. The pointer
// points into the cache's hash, so the next block read may invalidate it.
const TDataSet::CachedRecord* TDataSet::cachedAt(int row) const {
    if (isQuery() || row < 0 || row >= RecordCount())
        return nullptr;
    const qint64 key = m_keys[static_cast<size_t>(row)];
    auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd()) {
        fetchBlock(row);
        it = m_cache.constFind(key);
        if (it == m_cache.constEnd())
            return nullptr; // deleted by someone else since the keys were read
    }
    return &*it;
}

const QVariantList& TDataSet::recordAt(int row) const {
    // Missing rows get a reference to a shared empty list, never a dangling one.
    static const QVariantList none;
    if (row < 0 || row >= RecordCount())
        return none;
    if (isQuery())
        return m_rows[static_cast<size_t>(row)];
    const CachedRecord* rec = cachedAt(row);
    return rec != nullptr ? rec->values : none;
}

// Reads the chosen columns of a range straight from the engine, without using or filling the
// cache. With 12 rows, from 10 and count 5 gives rows 10 and 11. A column index out of range reads
// NULL and gives a null value, which keeps positions aligned.
QList<QVariantList> TDataSet::readRows(int from, int count, const QList<int>& columns) const {
    QList<QVariantList> out;
    const int to = qMin(RecordCount(), from + count);
    if (from < 0 || from >= to)
        return out;
    out.reserve(to - from);
    if (isQuery()) {
        for (int r = from; r < to; ++r) {
            const QVariantList& rec = m_rows[static_cast<size_t>(r)];
            QVariantList row;
            row.reserve(columns.size());
            for (int c : columns)
                row << rec.value(c);
            out << row;
        }
        return out;
    }
    QStringList names;
    for (int c : columns)
        names << (c >= 0 && c < m_fields.size() ? m_fields[c] : QStringLiteral("NULL"));
    QSqlQuery q = selectRows(names, from, to);
    QHash<qint64, QVariantList> byKey;
    byKey.reserve(to - from);
    while (q.next()) {
        QVariantList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i) {
            const int c = columns[i];
            row << (c >= 0 && c < m_fields.size()
                        ? m_dm.dialect().fromDatabase(q.value(i + 1),
                                                      m_types[static_cast<size_t>(c)])
                        : QVariant());
        }
        byKey.insert(q.value(0).toLongLong(), std::move(row));
    }
    // A row deleted by someone else since the keys were read comes empty.
    for (int i = from; i < to; ++i)
        out << byKey.value(m_keys[static_cast<size_t>(i)], QVariantList(columns.size()));
    return out;
}

// Null for a row or column out of range, or for a row that could not be read.
QVariant TDataSet::value(int row, int column) const {
    const QVariantList& rec = recordAt(row);
    return column >= 0 && column < rec.size() ? rec[column] : QVariant();
}

void TDataSet::fetchPending() {
    // The flag is cleared first, so a row asked for while these are being read queues another
    // call.
    m_fetchQueued = false;
    const QList<int> rows = std::exchange(m_pendingRows, {});
    if (!Active() || isQuery())
        return;
    int first = -1;
    int last = -1;
    try {
        for (int row : rows) {
            if (row < 0 || row >= RecordCount() ||
                m_cache.contains(m_keys[static_cast<size_t>(row)]))
                continue;
            fetchBlock(row);
            first = first < 0 ? row : qMin(first, row);
            last = qMax(last, row);
        }
    } catch (...) {
        // Nothing to throw to: the grid asked while painting. Reported; the rows stay empty.
        m_dm.reportError(std::current_exception());
        return;
    }
    // The repaint covers a block on each side of the rows read, because each block brings in its
    // neighbours as well: rows 100 and 130 repaint rows 36 to 194, clamped to the dataset.
    if (first >= 0)
        emit dataChanged(index(qMax(0, first - BlockSize), 0),
                         index(qMin(RecordCount() - 1, last + BlockSize), columnCount() - 1));
}

// While editing, the value comes from the buffer. A binary field of a table reads the pictures on
// demand. With no current row the value is invalid rather than an error; an unknown field throws.
QVariant TDataSet::FieldByName(const QString& field) const {
    const int i = fieldIndex(field);
    if (i < 0)
        throw DataError(QStringLiteral("Campo inexistente: %1").arg(field), QSqlError());
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer[i];
    if (m_types[static_cast<size_t>(i)] == schema::ColumnType::Binary && !isQuery()) {
        const CachedRecord* rec = m_pos >= 0 ? withPictures(m_pos) : nullptr;
        return rec != nullptr ? rec->values.value(i) : QVariant();
    }
    return value(m_pos, i);
}

void TDataSet::setFieldValue(const QString& field, const QVariant& value) {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DataError(QStringLiteral("%1: registro não está em edição").arg(name()), QSqlError());
    const int i = fieldIndex(field);
    if (i < 0)
        throw DataError(QStringLiteral("Campo inexistente: %1").arg(field), QSqlError());
    // Stored as given, with no type conversion; the dialect converts it when the row is written.
    m_buffer[i] = value;
}

void TDataSet::setDisplayLabel(const QString& field, const QString& label) {
    // The label is kept even when the field is not open yet; the header is repainted only for a
    // field present now.
    m_labels.insert(field.toUpper(), label);
    const int i = fieldIndex(field);
    if (i >= 0)
        emit headerDataChanged(Qt::Horizontal, i, i);
}

QString TDataSet::displayLabel(const QString& field) const {
    return m_labels.value(field.toUpper(), field);
}

// A mark set here overrides the one Open derives from the schema.
void TDataSet::setRequired(const QString& field, bool required) {
    m_required.insert(field.toUpper(), required);
}

bool TDataSet::isRequired(const QString& field) const {
    return m_required.value(field.toUpper(), false);
}

void TDataSet::setState(DataSetState state) {
    m_state = state;
    emit stateChanged();
}

// -1 for a query, or when there is no current row.
qint64 TDataSet::currentKey() const {
    if (isQuery() || m_pos < 0 || m_pos >= RecordCount())
        return -1;
    return m_keys[static_cast<size_t>(m_pos)];
}

// The new record gets a buffer of nulls and has no row in the model until Post reloads the keys.
// The position is left where it was, and OnNewRecord may fill defaults.
void TDataSet::Append() {
    requireBrowse("Append");
    if (isQuery())
        throw DataError(QStringLiteral("%1: consulta somente leitura").arg(name()), QSqlError());
    if (m_state != DataSetState::Browse)
        Post();
    m_buffer = QVariantList(m_fields.size());
    m_original.clear();
    setState(DataSetState::Insert);
    if (OnNewRecord)
        OnNewRecord(*this);
}

// Editing again does nothing. The pictures are read too, so the buffer holds every column. A
// record deleted elsewhere since the keys were read raises EditDeleted.
void TDataSet::Edit() {
    requireBrowse("Edit");
    if (isQuery())
        throw DataError(QStringLiteral("%1: consulta somente leitura").arg(name()), QSqlError());
    if (m_state != DataSetState::Browse)
        return;
    if (m_pos < 0)
        throw DataError(QStringLiteral("%1: nenhum registro para alterar").arg(name()),
                        QSqlError());
    // The values the user sees are the ones a save checks are still stored.
    const CachedRecord* rec = withPictures(m_pos);
    if (rec == nullptr)
        conflict(currentKey(), {}, false);
    m_original = rec->values;
    m_originalRaw = rec->raw;
    m_buffer = m_original;
    setState(DataSetState::Edit);
}

// Throws for the first required field, in field order, that is empty. The code field is exempt
// only on insert.
void TDataSet::checkRequired() const {
    for (int i = 0; i < m_fields.size(); ++i) {
        // A missing code is given when the record is saved.
        if (m_state == DataSetState::Insert &&
            m_fields[i].compare(m_codeField, Qt::CaseInsensitive) == 0)
            continue;
        if (isRequired(m_fields[i]) && isEmptyValue(m_buffer[i]))
            throw RequiredFieldError(m_fields[i], displayLabel(m_fields[i]));
    }
}

// Builds the WHERE clause "identity = ? AND ..." with a null-safe equality for each declared key
// column and each listed column, key columns first and no column twice. The raw values as read are
// appended to `values` in the same order. The caller puts the identity in `values` first. Raw
// values are compared, so the test does not depend on conversions.
QString TDataSet::unchangedCondition(const QList<int>& columns, const QVariantList& raw,
                                     QVariantList& values) const {
    const SqlDialect& d = m_dm.dialect();
    QStringList parts{d.rowIdentity() + QStringLiteral(" = ?")};
    QList<int> checked;
    if (const schema::Table* t = schema::table(m_table))
        for (const QString& k : t->keyColumns())
            if (const int i = fieldIndex(k); i >= 0)
                checked << i;
    for (int i : columns)
        if (!checked.contains(i))
            checked << i;
    for (int i : std::as_const(checked)) {
        parts << d.nullSafeEquals(m_fields[i], QStringLiteral("?"),
                                  m_types[static_cast<size_t>(i)]);
        values << raw.value(i);
    }
    return parts.join(QStringLiteral(" AND "));
}

// True when a row with this identity still holds the same declared key.
bool TDataSet::rowExists(qint64 key, const QVariantList& raw) {
    // The identity and the declared key: a new row that took the identity of a deleted one
    // is another record.
    QVariantList values{key};
    const QString where = unchangedCondition({}, raw, values);
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q, QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(m_table, where), false,
                          values))
        fail(QStringLiteral("read"), q.lastError());
    const bool found = q.next();
    // Releases the statement at once instead of leaving it open on the connection.
    q.finish();
    return found;
}

void TDataSet::conflict(qint64 key, const QVariantList& raw, bool deleting) {
    // With no values seen, the record is taken as gone. Otherwise "exists" means the record is
    // still there but changed.
    const bool exists = key >= 0 && !raw.isEmpty() && rowExists(key, raw);
    // What is shown of the record is read again, so the user sees what the other
    // workstation left.
    m_cache.remove(key);
    EngineCondition condition;
    QString text;
    if (deleting) {
        condition = exists ? EngineCondition::DeleteChanged : EngineCondition::DeleteDeleted;
        text = exists ? QStringLiteral("O registro que você está tentando excluir foi alterado "
                                       "por outro usuário na rede.")
                      : QStringLiteral("O registro que você está tentando excluir já foi "
                                       "excluído por outro usuário na rede!");
    } else {
        condition = exists ? EngineCondition::EditChanged : EngineCondition::EditDeleted;
        text = exists ? QStringLiteral("O registro que você está tentando editar foi alterado por "
                                       "outro usuário na rede.")
                      : QStringLiteral("O registro que você está tentando editar já foi excluído "
                                       "por outro usuário na rede!");
    }
    qWarning("%s: %s", qPrintable(name()), qPrintable(text));
    // Always throws, with a condition the error handler can tell apart from engine errors.
    throw DataError(text, condition);
}

// Each search-key column is recomputed from the buffer value of the column it folds, and a null
// source gives a null key. A key or source column the dataset did not read is skipped.
void TDataSet::writeSearchKeys() {
    const schema::Table* table = schema::table(m_table);
    if (table == nullptr)
        return;
    for (const schema::Column* key : schema::searchKeyColumns(*table)) {
        const int keyIndex = fieldIndex(key->name);
        const int source = fieldIndex(key->keyOf);
        if (keyIndex < 0 || source < 0)
            continue;
        const QVariant& text = m_buffer[source];
        m_buffer[keyIndex] = text.isNull() ? QVariant(QMetaType(QMetaType::QString))
                                           : QVariant(SqlDialect::searchKey(text.toString()));
    }
}

qint64 TDataSet::insertRow() {
    const SqlDialect& d = m_dm.dialect();
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (int i = 0; i < m_fields.size(); ++i) {
        // An auto-increment column left null is omitted so the engine assigns it. When every
        // column is omitted, DEFAULT VALUES is used.
        if (m_types[i] == schema::ColumnType::AutoInc && m_buffer[i].isNull())
            continue;
        names << m_fields[i];
        marks << QStringLiteral("?");
        values << d.toDatabase(m_buffer[i]);
    }
    const QString sql =
        names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(m_table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    QSqlQuery q = m_dm.newQuery();
    if (!q.prepare(sql + d.returningRowIdentity()))
        fail(QStringLiteral("insert"), q.lastError());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        fail(QStringLiteral("insert"), q.lastError());
    // The identity comes from the dialect's RETURNING clause when there is one, otherwise from the
    // driver's last insert id.
    return q.next() ? q.value(0).toLongLong() : q.lastInsertId().toLongLong();
}

void TDataSet::updateRow(qint64 key) {
    const SqlDialect& d = m_dm.dialect();
    QStringList sets;
    QVariantList values;
    QList<int> written;
    for (int i = 0; i < m_fields.size(); ++i) {
        // Only changed columns are written. Null against non-null counts as a change even when the
        // two values compare equal.
        if (m_buffer[i] == m_original.value(i) &&
            m_buffer[i].isNull() == m_original.value(i).isNull())
            continue;
        sets << m_fields[i] + QStringLiteral(" = ?");
        values << d.toDatabase(m_buffer[i]);
        written << i;
    }
    if (sets.isEmpty())
        return;
    const QString where = unchangedCondition(written, m_originalRaw, values);
    // The identity goes between the SET values and the check values: two changed columns give [v1,
    // v2, identity, key values..., raw1, raw2].
    values.insert(sets.size(), key);
    QSqlQuery q = m_dm.newQuery();
    if (!q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                       .arg(m_table, sets.join(QStringLiteral(", ")), where)))
        fail(QStringLiteral("update"), q.lastError());
    for (const QVariant& v : std::as_const(values))
        q.addBindValue(v);
    if (!q.exec())
        fail(QStringLiteral("update"), q.lastError());
    // No row matched, so the record was changed or deleted elsewhere since it was read.
    if (q.numRowsAffected() == 0)
        conflict(key, m_originalRaw, false);
}

// Runs BeforePost, the required check and the search keys, then writes in a transaction together
// with WithinPost. A failed post throws and leaves the dataset in Edit or Insert with its buffer.
void TDataSet::Post() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (BeforePost)
        BeforePost(*this);
    checkRequired();
    writeSearchKeys();

    const bool inserting = m_state == DataSetState::Insert;
    // A code is given only on insert.
    const int codeColumn = inserting ? fieldIndex(m_codeField) : -1;
    qint64 key = -1;
    // A code taken meanwhile by another workstation (or an older program that keeps no
    // high-water mark) gets a fresh one on the next try.
    constexpr int CodeAttempts = 5;
    qlonglong taken = 0;
    for (int attempt = 1;; ++attempt) {
        // Evaluated on each attempt, because a failed attempt empties the code again.
        const bool giveCode = codeColumn >= 0 && isEmptyValue(m_buffer[codeColumn]);
        try {
            // One transaction per attempt. The code is reserved inside it, so an attempt that
            // fails rolls its reservation back.
            Transaction tr(m_dm);
            if (giveCode)
                m_buffer[codeColumn] = m_dm.Maximo(m_fields[codeColumn], m_table, taken);
            if (inserting)
                key = insertRow();
            else
                updateRow(key = currentKey());
            if (WithinPost)
                WithinPost(*this, key);
            if (!tr.commit())
                throw DataError(QStringLiteral("%1: a gravação não foi concluída").arg(name()),
                                m_dm.lastTransactionError());
            break;
        } catch (const DataError& e) {
            // Only a unique violation on an insert that was given a code is retried, up to five
            // attempts. Any other DataError is rethrown at once. A code taken as 000042 makes the
            // next attempt ask for a code above 42.
            const bool codeTaken = giveCode && m_dm.dialect().engineError(e.sqlError()).condition ==
                                                   EngineCondition::UniqueViolation;
            // On any failure the given code is emptied again, so the next Post gives a fresh one
            // and never saves a stale code.
            if (giveCode) {
                taken = m_buffer[codeColumn].toString().toLongLong();
                m_buffer[codeColumn] = QVariant();
            }
            if (!codeTaken || attempt == CodeAttempts)
                throw;
        }
    }
    m_buffer.clear();
    m_original.clear();
    m_originalRaw.clear();
    // The saved record is read again from the engine the next time it is shown.
    m_cache.remove(key);
    m_state = DataSetState::Browse;
    if (inserting) {
        // An insert reloads the keys so the new record takes its place in the order and becomes
        // current.
        reloadKeysAt(key);
    } else {
        emit dataChanged(index(m_pos, 0), index(m_pos, columnCount() - 1));
        emit currentChanged();
    }
    emit stateChanged();
    if (AfterPost)
        AfterPost(*this);
}

// Nothing to remove from the model: an appended record never entered it.
void TDataSet::Cancel() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    m_buffer.clear();
    m_original.clear();
    m_originalRaw.clear();
    setState(DataSetState::Browse);
    emit currentChanged();
}

void TDataSet::Delete() {
    requireBrowse("Delete");
    if (isQuery())
        throw DataError(QStringLiteral("%1: consulta somente leitura").arg(name()), QSqlError());
    // A record being inserted was never stored, so deleting it only discards it.
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_state == DataSetState::Edit)
        Cancel();
    if (m_pos < 0)
        return;
    const qint64 key = currentKey();
    // The hook may refuse, and then nothing changes.
    if (ConfirmDelete && !ConfirmDelete(*this))
        return;
    // A record deleted elsewhere since the keys were read raises DeleteDeleted.
    const CachedRecord* rec = cachedAt(m_pos);
    if (rec == nullptr)
        conflict(key, {}, true);
    // Every column as the user saw it: a record changed meanwhile is not deleted unseen. (A
    // copy: the hooks may read other rows, which can renew the cache.)
    const CachedRecord seen = *rec;
    // Binary columns are left out of the check, because their raw values are held only after the
    // pictures are read.
    QList<int> columns;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_types[static_cast<size_t>(i)] != schema::ColumnType::Binary)
            columns << i;
    QVariantList values{key};
    const QString where = unchangedCondition(columns, seen.raw, values);
    try {
        // BeforeDelete and the high-water mark run inside the same transaction as the DELETE, so
        // they are undone with it.
        Transaction tr(m_dm);
        if (BeforeDelete)
            BeforeDelete(*this);
        // A code given before the high-water mark existed (or by another program) is kept
        // there, so it never passes to a new record.
        if (const int c = fieldIndex(m_codeField); c >= 0) {
            bool numeric = false;
            const qlonglong code = seen.values[c].toString().trimmed().toLongLong(&numeric);
            // A code that is not a number is not kept.
            if (numeric)
                m_dm.keepCodeMark(m_fields[c], m_table, code);
        }
        QSqlQuery q = m_dm.newQuery();
        if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, where)))
            fail(QStringLiteral("delete"), q.lastError());
        for (const QVariant& v : std::as_const(values))
            q.addBindValue(v);
        if (!q.exec())
            fail(QStringLiteral("delete"), q.lastError());
        // No row matched, so the record was changed or deleted elsewhere; conflict also drops its
        // cache entry.
        if (q.numRowsAffected() == 0)
            conflict(key, seen.raw, true);
        if (!tr.commit())
            throw DataError(QStringLiteral("%1: a exclusão não foi concluída").arg(name()),
                            m_dm.lastTransactionError());
    } catch (...) {
        // The row is repainted so what was read again shows. The transaction has already rolled
        // back as the scope unwound.
        emit dataChanged(index(m_pos, 0), index(m_pos, columnCount() - 1));
        emit currentChanged();
        throw;
    }
    // The row leaves the model without reading the keys again; the position moves to the next row,
    // or to the new last row.
    const int row = m_pos;
    beginRemoveRows({}, row, row);
    m_keys.erase(m_keys.begin() + row);
    m_cache.remove(key);
    endRemoveRows();
    setPosition(qMin(row, RecordCount() - 1));
    if (AfterDelete)
        AfterDelete(*this);
}

bool TDataSet::rowLoaded(int row) const {
    // Queries and rows out of range count as loaded, so data() never queues them.
    return isQuery() || row < 0 || row >= RecordCount() ||
           m_cache.contains(m_keys[static_cast<size_t>(row)]);
}

void TDataSet::requestRow(int row) const {
    // The view asks while painting: the rows are read on a queued call and shown then.
    if (rowLoaded(row))
        return;
    // Each row is queued once, and at most one queued call is pending at a time.
    if (!m_pendingRows.contains(row))
        m_pendingRows.append(row);
    if (!m_fetchQueued) {
        m_fetchQueued = true;
        // data() is const, but reading rows fills the cache and emits dataChanged, so the queued
        // call works on the object itself.
        auto* self = const_cast<TDataSet*>(this);
        QMetaObject::invokeMethod(
            self, [self] { self->fetchPending(); }, Qt::QueuedConnection);
    }
}

int TDataSet::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RecordCount();
}

int TDataSet::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

QVariant TDataSet::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // A row not yet read shows empty now, and the queued read repaints it.
    if (!rowLoaded(index.row())) {
        requestRow(index.row());
        return {};
    }
    const QVariant v = value(index.row(), index.column());
    // The edit role gives the converted value; the display role gives it formatted by type, with
    // money stored in cents and binary columns shown as nothing. Other roles give nothing.
    if (role == Qt::EditRole)
        return v;
    if (role != Qt::DisplayRole || v.isNull())
        return {};
    switch (m_types[static_cast<size_t>(index.column())]) {
    case schema::ColumnType::Date:
        return BrFormat::date(v.toDate());
    case schema::ColumnType::Time:
        return BrFormat::time(v.toTime());
    case schema::ColumnType::DateTime:
        return BrFormat::dateTime(v.toDateTime());
    case schema::ColumnType::Money:
        return BrFormat::money(Money::fromCents(v.toLongLong()));
    case schema::ColumnType::Binary:
        return {};
    default:
        return v;
    }
}

// Only horizontal display headers get the field label; everything else is left to the base class.
QVariant TDataSet::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return displayLabel(m_fields[section]);
}

// ---- Transaction

Transaction::Transaction(TDM& dm)
    : m_dm(dm)
    , m_connection(dm.connectionSerial())
    , m_uncaught(std::uncaught_exceptions()) {
    // Only the outermost scope begins the engine transaction; nested scopes only raise the depth.
    // A failed begin throws before the depth changes, and the object is then never built. The
    // count of uncaught exceptions is recorded so the destructor can tell whether it runs during
    // unwinding.
    TDM::TransactionState& state = m_dm.transactionState();
    if (state.depth == 0) {
        if (!m_dm.beginTransaction())
            throw DataError(
                QStringLiteral("Não foi possível iniciar a gravação no banco de dados."),
                m_dm.lastTransactionError());
        m_owner = true;
        // A new outermost transaction starts with no inner rollback recorded.
        state.doomed = false;
    }
    ++state.depth;
}

// A scope not ended explicitly rolls back when an exception thrown inside it is unwinding, and
// otherwise commits. A failed commit then throws from the destructor.
Transaction::~Transaction() noexcept(false) {
    if (m_done)
        return;
    if (std::uncaught_exceptions() > m_uncaught) {
        rollback();
        return;
    }
    if (!commit())
        throw DataError(QStringLiteral("A gravação no banco de dados não foi concluída."),
                        m_dm.lastTransactionError());
}

// Ends the scope once; later calls return the first result. When the connection changed since the
// scope began, the depth is not touched and the result is false. An inner scope only reports
// whether the transaction is still fit to commit. The owner rolls back instead of committing when
// an inner scope rolled back: outer commit after an inner rollback gives false. A failed commit is
// also rolled back.
bool Transaction::commit() {
    if (m_done)
        return m_result;
    m_done = true;
    m_result = false;
    // The connection was closed or replaced meanwhile: the work went with it.
    if (m_connection != m_dm.connectionSerial()) {
        qWarning("transaction: the connection ended before the commit");
        return false;
    }
    TDM::TransactionState& state = m_dm.transactionState();
    --state.depth;
    if (!m_owner)
        return m_result = !state.doomed;
    if (state.doomed) {
        m_dm.rollbackTransaction();
        state.doomed = false;
        return false;
    }
    if (m_dm.commitTransaction())
        return m_result = true;
    m_dm.rollbackTransaction();
    return false;
}

// An inner scope cannot roll back the engine alone, so it marks the transaction doomed and the
// owner rolls back at its end. The owner rolls back at once.
void Transaction::rollback() {
    if (m_done)
        return;
    m_done = true;
    m_result = false;
    if (m_connection != m_dm.connectionSerial())
        return;
    TDM::TransactionState& state = m_dm.transactionState();
    --state.depth;
    if (!m_owner) {
        state.doomed = true;
        return;
    }
    m_dm.rollbackTransaction();
    state.doomed = false;
}
