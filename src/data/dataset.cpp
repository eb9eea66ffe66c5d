#include "data/dataset.h"

#include "app/core/brformat.h"
#include "app/core/money.h"
#include "data/base.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <exception>

namespace {

constexpr int BlockSize = 64;
constexpr int CacheLimit = 5000;

// A column known to the schema by name alone (for query results).
const schema::Column* columnNamed(const QString& name) {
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

schema::ColumnType typeOfColumn(const QString& name) {
    const schema::Column* c = columnNamed(name);
    return c != nullptr ? c->type : schema::ColumnType::Varchar;
}

// The field name as the schema spells it (engines that fold names give them back folded).
QString declaredName(const QString& name) {
    const schema::Column* c = columnNamed(name);
    return c != nullptr ? c->name : name;
}

bool isEmptyValue(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().isEmpty();
    return false;
}

} // namespace

DataError::DataError(const QString& message, QSqlError error)
    : std::runtime_error(message.toStdString())
    , m_error(std::move(error)) {
}

std::optional<ErrorInfo> describeDataError(const SqlDialect& dialect, const std::exception& error) {
    ErrorInfo info;
    info.message = QString::fromStdString(error.what());
    if (const auto* data = dynamic_cast<const DataError*>(&error)) {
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
    setObjectName(name);
}

TDataSet::~TDataSet() = default;

void TDataSet::setTableName(const QString& table) {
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
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(m_dm.dialect().rowIdentity(), m_table);
    if (!m_filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_filter;
    return sql + QStringLiteral(" ORDER BY ") + orderClause();
}

[[noreturn]] void TDataSet::fail(const QString& what, const QSqlError& error) const {
    m_dm.noteEngineError(error);
    qWarning("%s: %s: %s", qPrintable(name()), qPrintable(what), qPrintable(error.text()));
    throw DataError(QStringLiteral("%1: %2").arg(what, error.databaseText()), error);
}

void TDataSet::loadKeys() {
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
            if (rec.isEmpty())
                throw DataError(QStringLiteral("Tabela inexistente: %1").arg(m_table), QSqlError());
            const schema::Table* t = schema::table(m_table);
            for (int i = 0; i < rec.count(); ++i) {
                if (rec.fieldName(i).compare(m_dm.dialect().rowIdentity(), Qt::CaseInsensitive) ==
                    0)
                    continue;
                const schema::Column* c = t != nullptr ? t->column(rec.fieldName(i)) : nullptr;
                m_fields << (c != nullptr ? c->name : rec.fieldName(i));
                m_types.push_back(c != nullptr ? c->type : typeOfColumn(rec.fieldName(i)));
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
    m_state = DataSetState::Browse;
    endResetModel();
    setPosition(RecordCount() > 0 ? 0 : -1);
    emit stateChanged();
    if (AfterOpen)
        AfterOpen(*this);
}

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
    if (isQuery()) {
        const int pos = m_pos;
        Close();
        Open();
        MoveTo(qMin(pos, RecordCount() - 1));
        return;
    }
    reloadKeysAt(currentKey());
}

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

void TDataSet::setPosition(int row) {
    m_pos = row;
    const int n = RecordCount();
    if (n == 0) {
        m_pos = -1;
        m_bof = m_eof = true;
    }
    emit currentChanged();
}

void TDataSet::requireBrowse(const char* operation) const {
    if (m_state == DataSetState::Inactive)
        throw DataError(QStringLiteral("%1: conjunto de dados fechado (%2)")
                            .arg(name(), QLatin1String(operation)),
                        QSqlError());
}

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

bool TDataSet::Locate(const QString& field, const QVariant& value, LocateOptions options) {
    requireBrowse("Locate");
    const int column = fieldIndex(field);
    if (column < 0)
        throw DataError(QStringLiteral("Campo inexistente: %1").arg(field), QSqlError());
    const QString text = value.toString();
    const Qt::CaseSensitivity cs =
        options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    auto matches = [&](const QVariant& v) {
        if (options.partialKey)
            return v.toString().startsWith(text, cs);
        if (m_types[column] == schema::ColumnType::Varchar ||
            m_types[column] == schema::ColumnType::Char ||
            m_types[column] == schema::ColumnType::Text)
            return v.toString().compare(text, cs) == 0;
        return v == value;
    };

    if (isQuery()) {
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (matches(m_rows[i][column]))
                return MoveTo(static_cast<int>(i));
        return false;
    }

    // Over a table the engine finds the first match in the dataset's order through its
    // indexes; the texts compared without case must still agree here (the engine folds only
    // unaccented letters).
    const SqlDialect& d = m_dm.dialect();
    const QString id = d.rowIdentity();
    const QString col = m_fields[column];
    QString condition;
    QVariant bound;
    if (options.partialKey) {
        condition = options.caseInsensitive
                        ? d.startsWithIgnoreCase(col, QStringLiteral("?"))
                        : QStringLiteral("substr(%1, 1, %2) = ?").arg(col).arg(text.size());
        bound = options.caseInsensitive ? QVariant(SqlDialect::likePrefixPattern(text))
                                        : QVariant(text);
    } else {
        // A value without letters (a code) compares the same either way, and plain equality
        // can use the column's own index.
        const bool letters =
            std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isLetter(); });
        condition = options.caseInsensitive && letters
                        ? d.equalsIgnoreCase(col, QStringLiteral("?"))
                        : col + QStringLiteral(" = ?");
        bound = d.toDatabase(value);
    }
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
    q.addBindValue(bound);
    if (!q.exec())
        fail(QStringLiteral("Locate"), q.lastError());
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

int TDataSet::fieldIndex(const QString& field) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

schema::ColumnType TDataSet::fieldType(const QString& field) const {
    const int i = fieldIndex(field);
    return i >= 0 ? m_types[i] : schema::ColumnType::Varchar;
}

void TDataSet::fetchBlock(int row) const {
    if (m_cache.size() > CacheLimit)
        m_cache.clear();
    const int n = RecordCount();
    const int from = qMax(0, row - BlockSize / 4);
    const int to = qMin(n, from + BlockSize);
    const QString id = m_dm.dialect().rowIdentity();
    QStringList marks;
    for (int i = from; i < to; ++i)
        marks << QStringLiteral("?");
    QSqlQuery q = m_dm.newQuery();
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT %1 AS row_identity, %2 FROM %3 WHERE %1 IN (%4)")
                       .arg(id, m_fields.join(QStringLiteral(", ")), m_table,
                            marks.join(QStringLiteral(", ")))))
        fail(QStringLiteral("read"), q.lastError());
    for (int i = from; i < to; ++i)
        q.addBindValue(m_keys[static_cast<size_t>(i)]);
    if (!q.exec())
        fail(QStringLiteral("read"), q.lastError());
    while (q.next()) {
        QVariantList rec;
        rec.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            rec << m_dm.dialect().fromDatabase(q.value(i + 1), m_types[static_cast<size_t>(i)]);
        m_cache.insert(q.value(0).toLongLong(), std::move(rec));
    }
}

const QVariantList& TDataSet::recordAt(int row) const {
    static const QVariantList none;
    if (row < 0 || row >= RecordCount())
        return none;
    if (isQuery())
        return m_rows[static_cast<size_t>(row)];
    const qint64 key = m_keys[static_cast<size_t>(row)];
    auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd()) {
        fetchBlock(row);
        it = m_cache.constFind(key);
        if (it == m_cache.constEnd())
            return none; // deleted by someone else since the keys were read
    }
    return *it;
}

QVariant TDataSet::value(int row, int column) const {
    const QVariantList& rec = recordAt(row);
    return column >= 0 && column < rec.size() ? rec[column] : QVariant();
}

QVariant TDataSet::FieldByName(const QString& field) const {
    const int i = fieldIndex(field);
    if (i < 0)
        throw DataError(QStringLiteral("Campo inexistente: %1").arg(field), QSqlError());
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer[i];
    return value(m_pos, i);
}

void TDataSet::setFieldValue(const QString& field, const QVariant& value) {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DataError(QStringLiteral("%1: registro não está em edição").arg(name()), QSqlError());
    const int i = fieldIndex(field);
    if (i < 0)
        throw DataError(QStringLiteral("Campo inexistente: %1").arg(field), QSqlError());
    m_buffer[i] = value;
}

void TDataSet::setDisplayLabel(const QString& field, const QString& label) {
    m_labels.insert(field.toUpper(), label);
    const int i = fieldIndex(field);
    if (i >= 0)
        emit headerDataChanged(Qt::Horizontal, i, i);
}

QString TDataSet::displayLabel(const QString& field) const {
    return m_labels.value(field.toUpper(), field);
}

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

qint64 TDataSet::currentKey() const {
    if (isQuery() || m_pos < 0 || m_pos >= RecordCount())
        return -1;
    return m_keys[static_cast<size_t>(m_pos)];
}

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

void TDataSet::Edit() {
    requireBrowse("Edit");
    if (isQuery())
        throw DataError(QStringLiteral("%1: consulta somente leitura").arg(name()), QSqlError());
    if (m_state != DataSetState::Browse)
        return;
    if (m_pos < 0)
        throw DataError(QStringLiteral("%1: nenhum registro para alterar").arg(name()),
                        QSqlError());
    m_original = recordAt(m_pos);
    m_buffer = m_original;
    setState(DataSetState::Edit);
}

void TDataSet::checkRequired() const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (isRequired(m_fields[i]) && isEmptyValue(m_buffer[i]))
            throw RequiredFieldError(m_fields[i], displayLabel(m_fields[i]));
}

void TDataSet::Post() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (BeforePost)
        BeforePost(*this);
    checkRequired();

    const SqlDialect& d = m_dm.dialect();
    QSqlQuery q = m_dm.newQuery();
    qint64 key = -1;
    if (m_state == DataSetState::Insert) {
        QStringList names;
        QStringList marks;
        QVariantList values;
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_types[i] == schema::ColumnType::AutoInc && m_buffer[i].isNull())
                continue;
            names << m_fields[i];
            marks << QStringLiteral("?");
            values << d.toDatabase(m_buffer[i]);
        }
        const QString sql = names.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(m_table, names.join(QStringLiteral(", ")),
                                           marks.join(QStringLiteral(", ")));
        if (!q.prepare(sql + d.returningRowIdentity()))
            fail(QStringLiteral("insert"), q.lastError());
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            fail(QStringLiteral("insert"), q.lastError());
        key = q.next() ? q.value(0).toLongLong() : q.lastInsertId().toLongLong();
    } else {
        key = currentKey();
        QStringList sets;
        QVariantList values;
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_buffer[i] == m_original.value(i) &&
                m_buffer[i].isNull() == m_original.value(i).isNull())
                continue;
            sets << m_fields[i] + QStringLiteral(" = ?");
            values << d.toDatabase(m_buffer[i]);
        }
        if (!sets.isEmpty()) {
            if (!q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                               .arg(m_table, sets.join(QStringLiteral(", ")), d.rowIdentity())))
                fail(QStringLiteral("update"), q.lastError());
            for (const QVariant& v : values)
                q.addBindValue(v);
            q.addBindValue(key);
            if (!q.exec())
                fail(QStringLiteral("update"), q.lastError());
            if (q.numRowsAffected() == 0)
                throw DataError(QStringLiteral("O registro foi excluído por outro usuário."),
                                QSqlError());
        }
    }
    const bool inserted = m_state == DataSetState::Insert;
    m_buffer.clear();
    m_original.clear();
    m_cache.remove(key);
    m_state = DataSetState::Browse;
    if (inserted) {
        reloadKeysAt(key);
    } else {
        emit dataChanged(index(m_pos, 0), index(m_pos, columnCount() - 1));
        emit currentChanged();
    }
    emit stateChanged();
    if (AfterPost)
        AfterPost(*this);
}

void TDataSet::Cancel() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    m_buffer.clear();
    m_original.clear();
    setState(DataSetState::Browse);
    emit currentChanged();
}

void TDataSet::Delete() {
    requireBrowse("Delete");
    if (isQuery())
        throw DataError(QStringLiteral("%1: consulta somente leitura").arg(name()), QSqlError());
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_state == DataSetState::Edit)
        Cancel();
    if (m_pos < 0)
        return;
    if (BeforeDelete)
        BeforeDelete(*this);
    const qint64 key = currentKey();
    QSqlQuery q = m_dm.newQuery();
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                       .arg(m_table, m_dm.dialect().rowIdentity())))
        fail(QStringLiteral("delete"), q.lastError());
    q.addBindValue(key);
    if (!q.exec())
        fail(QStringLiteral("delete"), q.lastError());
    const int row = m_pos;
    beginRemoveRows({}, row, row);
    m_keys.erase(m_keys.begin() + row);
    m_cache.remove(key);
    endRemoveRows();
    setPosition(qMin(row, RecordCount() - 1));
    if (AfterDelete)
        AfterDelete(*this);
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
    const QVariant v = value(index.row(), index.column());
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

QVariant TDataSet::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return displayLabel(m_fields[section]);
}

// ---- Transaction

Transaction::Transaction(TDM& dm)
    : m_dm(dm)
    , m_uncaught(std::uncaught_exceptions()) {
    if (m_dm.transactionDepth == 0) {
        m_owner = m_dm.IBD().transaction();
        if (!m_owner)
            qWarning("transaction: %s", qPrintable(m_dm.IBD().lastError().text()));
    }
    ++m_dm.transactionDepth;
}

Transaction::~Transaction() {
    if (!m_done) {
        if (std::uncaught_exceptions() > m_uncaught)
            rollback();
        else
            commit();
    }
}

bool Transaction::commit() {
    if (m_done)
        return true;
    m_done = true;
    --m_dm.transactionDepth;
    if (!m_owner)
        return true;
    if (m_dm.IBD().commit())
        return true;
    qWarning("commit: %s", qPrintable(m_dm.IBD().lastError().text()));
    m_dm.IBD().rollback();
    return false;
}

void Transaction::rollback() {
    if (m_done)
        return;
    m_done = true;
    --m_dm.transactionDepth;
    if (m_owner)
        m_dm.IBD().rollback();
}
