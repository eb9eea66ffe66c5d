/*
 * Runs a browse list over one table: the charge list when the table is COBRANCAS, the patient list
 * otherwise. BuscSession shows either the table itself or a separate query dataset; AtualizaBusca
 * turns the options into a plan with planBusca, filters the table or reopens the query, reruns the
 * tab queries and relocates the current key. BuscGridModel shows whichever dataset grid() returns
 * to a view, and its reset is wrapped around every rebuild by ReloadScope. Ticked keys live in a
 * set that rebuilds and finish check against the database. BuscWinControl is a single child of the
 * controller, made on first request.
 */
#include "registers/buscsession.h"

#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"

#include <QGuiApplication>
#include <QSqlQuery>

namespace {

// SkyBlue marks ticked rows; the other three colour charge rows by how much of the charge is paid.
const QColor SkyBlue(166, 202, 240);
const QColor MoneyGreen(192, 220, 192);
const QColor PartlyPaid(255, 255, 179);
const QColor Unpaid(227, 201, 185);

TDataSet::LocateOptions prefixNoCase() {
    return {true, true};
}

// Empty for an inactive dataset; otherwise column 0 of every record, which gives the tab captions.
QStringList firstColumn(const TDataSet& ds) {
    QStringList out;
    if (!ds.Active())
        return out;
    for (int r = 0; r < ds.RecordCount(); ++r)
        out << ds.value(r, 0).toString();
    return out;
}

// The grid's rows are reset for the scope of a rebuild, whatever leaves it.
class ReloadScope {
public:
    // beginReload here and endReload in the destructor keep the model's reset calls paired even
    // when an exception leaves AtualizaBusca's block early.
    explicit ReloadScope(BuscGridModel& model)
        : m_model(model) {
        m_model.beginReload();
    }
    ~ReloadScope() { m_model.endReload(); }
    ReloadScope(const ReloadScope&) = delete;
    ReloadScope& operator=(const ReloadScope&) = delete;

private:
    BuscGridModel& m_model;
};

// Keys per statement when the ticked keys are checked against the list.
constexpr int KeysPerStatement = 500;

} // namespace

// Dataset names carry winNum, so window 3 uses QuerySQL3, AbasDSQL3 and AbasISQL3. Selection mode
// is never on for the charge list, whatever the caller asks.
BuscSession::BuscSession(TDM& dm, TDataSet& table, BuscTipo tipo, bool selectionMode, int winNum,
                         QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_table(table)
    , m_tipo(tipo)
    , m_charges(table.tableName().compare(QLatin1String("COBRANCAS"), Qt::CaseInsensitive) == 0)
    , m_selectionMode(selectionMode && !m_charges)
    , m_winNum(winNum) {
    m_query = std::make_unique<TDataSet>(dm, QStringLiteral("QuerySQL%1").arg(winNum));
    m_query->setTableName(table.tableName());
    m_states = std::make_unique<TDataSet>(dm, QStringLiteral("AbasDSQL%1").arg(winNum));
    // Keeping the default text means a first rebuild whose plan asks for the same states does not
    // reopen the state query.
    const SqlCondition def = defaultStateQuery(m_charges);
    m_stateSql = def.sql; // the tab filling reads the default states
    m_states->setSql(m_stateSql);
    m_plans = std::make_unique<TDataSet>(dm, QStringLiteral("AbasISQL%1").arg(winNum));
    m_plans->setSql(QStringLiteral("SELECT CON_CONVENIO FROM CONVENIO ORDER BY CON_CONVENIO"));
    // Both tab queries announce each open, so the tabs can refill after refreshTabQueries or a
    // rebuild.
    for (TDataSet* q : {m_states.get(), m_plans.get()})
        q->AfterOpen = [this](TDataSet& ds) {
            emit tabQueryOpened(&ds);
        };
    options.charges = m_charges;
    columns = m_charges ? chargeColumns() : patientColumns(m_selectionMode);
    // The table is opened before the model exists, because the model's first reload reads its
    // field indexes.
    if (!m_table.Active())
        m_table.Open();
    m_model = std::make_unique<BuscGridModel>(*this);
}

BuscSession::~BuscSession() = default;

TDataSet& BuscSession::grid() const {
    return m_showsQuery ? *m_query : m_table;
}

QStringList BuscSession::searchFields() const {
    return ::searchFields(columns, m_charges);
}

// The moved column becomes the search column, which searchMaxLength, PesqLabelText and
// ProcuraRegistro read as column 0; when moveColumnFirst refuses, nothing is reloaded and the
// result is false.
bool BuscSession::ColunaPesquisa(const QString& title) {
    if (!moveColumnFirst(columns, title))
        return false;
    m_model->reload();
    return true;
}

// 32767 when the column has no schema entry, a size of zero or less, or a Date or Money type;
// otherwise the declared size, so a column of size 40 gives 40.
int BuscSession::searchMaxLength() const {
    const schema::Table* t = schema::table(m_table.tableName());
    const schema::Column* c = t != nullptr ? t->column(columns.value(0).field) : nullptr;
    if (c == nullptr || c->size <= 0 || c->type == schema::ColumnType::Date ||
        c->type == schema::ColumnType::Money)
        return 32767;
    return c->size;
}

QString BuscSession::PesqLabelText() const {
    return QStringLiteral("Pes&quisar caracteres por: ") + columns.value(0).title;
}

QString BuscSession::keyField() const {
    return m_charges ? QStringLiteral("ChaveBoleto") : QStringLiteral("PAC_CODPACIENTE");
}

// Empty for an inactive grid or a row out of range.
QString BuscSession::keyAt(int row) const {
    const TDataSet& g = grid();
    if (!g.Active() || row < 0 || row >= g.RecordCount())
        return {};
    return g.value(row, g.fieldIndex(keyField())).toString();
}

QString BuscSession::currentKey() const {
    return keyAt(grid().RecNo());
}

QString BuscSession::caption() const {
    return listCaption(grid().Active() ? grid().RecordCount() : 0);
}

// With rows listed, the count is at least 1, because with nothing ticked finish takes the current
// row: 10 rows and no ticks give 1, no rows give 0.
QString BuscSession::selectionCaptionText() const {
    const int rows = grid().Active() ? grid().RecordCount() : 0;
    return selectionCaption(rows, rows == 0 ? 0 : qMax(1, selectedCount()));
}

// The current key is read first so the rebuilt list can return to the same record; a pending edit
// of the charge table is cancelled before its filter changes.
bool BuscSession::AtualizaBusca() {
    const QString key = m_table.Active() ? currentKey() : QString();
    if (m_charges && m_table.State() != DataSetState::Browse && m_table.Active())
        m_table.Cancel();
    const BuscPlan plan = planBusca(options, m_dm.dialect());
    bool ok = true;
    {
        ReloadScope reload(*m_model);
        // The new list is read before anything of the last good one is let go.
        if (plan.tablePath) {
            ok = setTableFilter(plan.tableFilter);
            if (ok) {
                m_query->Close();
                m_showsQuery = false;
            }
        } else {
            // The query is replaced only when it opens, so after a failure the list keeps showing
            // the query it already had, or the table when it showed no query.
            ok = openQuery(plan) && setTableFilter(plan.tableFilter);
            m_showsQuery = m_showsQuery || ok;
        }
        if (ok) {
            m_listFilter = plan.filter;
            options.end = plan.end;
            // The state query runs again only when its text changed.
            if (plan.stateSql.sql != m_stateSql || plan.stateSql.params != m_stateParams) {
                m_states->Close();
                m_states->setSql(plan.stateSql.sql, plan.stateSql.params);
                // A failed state query is tried again on the next rebuild.
                const bool read = reopen(*m_states);
                m_stateSql = read ? plan.stateSql.sql : QString();
                m_stateParams = read ? plan.stateSql.params : QVariantList();
            }
        }
        if (!key.isEmpty() && grid().Active())
            grid().Locate(keyField(), key);
    }
    // Ticks whose keys no longer pass the new list filter are dropped; the check goes to the
    // database, not to the rows already read.
    if (ok && m_selectionMode && !m_selected.isEmpty()) {
        const QStringList listed = listedKeys(selectedKeys());
        const QStringList ticked = selectedKeys();
        for (const QString& k : ticked)
            if (!listed.contains(k))
                select(k, false);
    }
    emit rebuilt();
    return ok;
}

// The new dataset is opened before the old one is released, and this runs inside the ReloadScope,
// so endReload reconnects the model to the new dataset.
bool BuscSession::openQuery(const BuscPlan& plan) {
    auto next = std::make_unique<TDataSet>(m_dm, m_query->name());
    next->setTableName(m_table.tableName());
    next->setFilter(plan.filter.sql, plan.filter.params);
    next->setOrderBy(plan.orderBy);
    try {
        next->Open();
    } catch (const DataError&) {
        m_dm.reportError(std::current_exception());
        return false;
    }
    m_query = std::move(next);
    return true;
}

// An unchanged filter already on the table costs nothing, and a first empty filter is only
// recorded. When setting fails, the former filter is put back, if one was recorded, and the result
// is false.
bool BuscSession::setTableFilter(const SqlCondition& filter) {
    if (m_tableFilter && m_tableFilter->sql == filter.sql &&
        m_tableFilter->params == filter.params && m_table.filter() == filter.sql)
        return true;
    if (!m_tableFilter && filter.isEmpty() && m_table.filter().isEmpty()) {
        m_tableFilter = filter;
        return true;
    }
    const std::optional<SqlCondition> former = m_tableFilter;
    try {
        m_table.setFilter(filter.sql, filter.params);
        m_tableFilter = filter;
        return true;
    } catch (const DataError&) {
        m_dm.reportError(std::current_exception());
    }
    try {
        if (former)
            m_table.setFilter(former->sql, former->params);
    } catch (const DataError&) {
        m_dm.reportError(std::current_exception());
    }
    return false;
}

// Closes before opening so the query rereads; a failure is reported and gives false.
bool BuscSession::reopen(TDataSet& query) {
    query.Close();
    try {
        query.Open();
        return true;
    } catch (const DataError&) {
        m_dm.reportError(std::current_exception());
        return false;
    }
}

// Keys go in groups of KeysPerStatement: 1203 keys make three statements of 500, 500 and 203
// placeholders. The list filter's params come first, then the group's keys, matching the order of
// the placeholders in the text. The result is in the order the database returns rows, not the
// order of keys.
QStringList BuscSession::listedKeys(const QStringList& keys) const {
    QStringList listed;
    const QString table = m_table.tableName();
    const QString where =
        m_listFilter.isEmpty() ? QString() : QStringLiteral("(%1) AND ").arg(m_listFilter.sql);
    for (qsizetype from = 0; from < keys.size(); from += KeysPerStatement) {
        const QStringList part = keys.mid(from, KeysPerStatement);
        QVariantList params = m_listFilter.params;
        for (const QString& k : part)
            params << k;
        QSqlQuery q = m_dm.newQuery();
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3%1 IN (%4)")
                .arg(keyField(), table, where,
                     QStringList(part.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        if (!m_dm.ProcessaSQL(q, sql, false, params)) {
            // Unknown: keep them all rather than drop a tick the user sees.
            return keys;
        }
        while (q.next())
            listed << m_dm.dialect().fromDatabase(q.value(0), schema::ColumnType::Char).toString();
    }
    return listed;
}

QStringList BuscSession::stateCaptions() const {
    return firstColumn(*m_states);
}

QStringList BuscSession::planCaptions() const {
    return firstColumn(*m_plans);
}

// The plan tab query always reruns; the states only when asked.
void BuscSession::refreshTabQueries(bool states) {
    reopen(*m_plans);
    if (states)
        reopen(*m_states);
}

// Moves the table, not the grid, to the grid's current key; false for a blank key or an inactive
// table.
bool BuscSession::locateCurrent() {
    const QString key = currentKey();
    return !key.trimmed().isEmpty() && m_table.Active() && m_table.Locate(keyField(), key);
}

// Checks run in order: empty text, empty list, the query shown, then the table. A match found only
// in the table is a row hidden by the tabs, so the list is reset and positioned on it, giving
// FoundAfterReset.
BuscSession::Search BuscSession::ProcuraRegistro(const QString& text, bool messages) {
    if (text.isEmpty()) {
        if (messages)
            ExibeMensagem(QStringLiteral("Digite o texto que deseja procurar na tabela!"),
                          mtInformation, mbOK);
        return Search::EmptyText;
    }
    if (!grid().Active() || grid().IsEmpty()) {
        if (messages)
            ExibeMensagem(QStringLiteral("Nenhum registro foi encontrado!"), mtInformation, mbOK);
        return Search::EmptyList;
    }
    const QString field = columns.value(0).field;
    // What the list shows first; then the table, which holds the rows hidden by the tabs.
    if (m_showsQuery && m_query->Active() && m_query->fieldIndex(field) >= 0 &&
        m_query->Locate(field, text, prefixNoCase()))
        return Search::Found;
    if (m_table.fieldIndex(field) < 0 || !m_table.Locate(field, text, prefixNoCase())) {
        if (messages)
            ExibeMensagem(QStringLiteral("Nenhum registro foi encontrado!"), mtInformation, mbOK);
        return Search::NotFound;
    }
    if (!m_showsQuery)
        return Search::Found;
    // The key is read before reset, because the rebuild moves the table.
    const QString tableKey = m_table.FieldByName(keyField()).toString();
    reset();
    grid().Locate(keyField(), tableKey);
    return Search::FoundAfterReset;
}

// onReset runs before the rebuild, so whatever it changes takes part in the new list.
void BuscSession::reset() {
    clearSelection();
    options.S.clear();
    options.I.clear();
    options.D.clear();
    options.order = 0;
    if (onReset)
        onReset();
    AtualizaBusca();
}

// An empty key or a tick already in the asked state changes nothing, so selectionChanged fires
// only on a real change.
void BuscSession::select(const QString& key, bool on) {
    if (key.isEmpty() || m_selected.contains(key) == on)
        return;
    if (on)
        m_selected.insert(key);
    else
        m_selected.remove(key);
    emit selectionChanged(key, on);
}

QStringList BuscSession::selectedKeys() const {
    QStringList keys(m_selected.cbegin(), m_selected.cend());
    keys.sort();
    return keys;
}

void BuscSession::clearSelection() {
    const QStringList keys = selectedKeys();
    for (const QString& k : keys)
        select(k, false);
}

// The ticked colour applies only when more than one key is ticked. For charges, ValorBoleto 10000
// with ValorPago 4000 gives PartlyPaid, with 0 gives Unpaid, and with 10000 or more gives
// MoneyGreen.
std::optional<QColor> BuscSession::rowColor(int row) const {
    const TDataSet& g = grid();
    if (!g.Active() || g.IsEmpty())
        return std::nullopt;
    if (m_selected.size() > 1 && m_selected.contains(keyAt(row)))
        return SkyBlue;
    if (!m_charges)
        return std::nullopt;
    const qint64 charged = g.value(row, g.fieldIndex(QStringLiteral("ValorBoleto"))).toLongLong();
    const qint64 paid = g.value(row, g.fieldIndex(QStringLiteral("ValorPago"))).toLongLong();
    if (charged > paid)
        return paid > 0 ? PartlyPaid : Unpaid;
    return MoneyGreen;
}

// The result needs ok, a non-empty active grid and a non-blank current key. The chosen keys are
// worked out before the table's filter is cleared; if the table can no longer find the current
// key, a warning is shown, codList is left as it was and the result is false. codList is appended
// to, never replaced.
bool BuscSession::finish(bool ok, bool multReg, QStringList& codList, bool clearFilter) {
    const TDataSet& g = grid();
    const QString key = currentKey();
    const bool result = ok && g.Active() && !g.IsEmpty() && !key.trimmed().isEmpty();
    // Only what the list shows counts as chosen: a tick hidden by a filter is not.
    const QStringList chosen = !result || !multReg    ? QStringList()
                               : m_selected.isEmpty() ? QStringList{key}
                                                      : listedKeys(selectedKeys());
    if (clearFilter && !m_table.filter().isEmpty())
        m_table.clearFilter();
    if (result && !m_table.Locate(keyField(), key)) {
        ExibeMensagem(recordGoneText(), mtWarning, mbOK);
        return false;
    }
    if (result && multReg)
        codList += chosen;
    return result;
}

// ---- Grid face

BuscGridModel::BuscGridModel(BuscSession& session)
    : m_session(session) {
    // The first reload builds the field index cache and the connection to the grid's rows.
    reload();
}

void BuscGridModel::beginReload() {
    beginResetModel();
}

// A column whose field the grid lacks gets -1, and data then returns nothing for it.
void BuscGridModel::endReload() {
    m_fieldIndex.clear();
    TDataSet& g = m_session.grid();
    for (const BuscColumn& c : m_session.columns)
        m_fieldIndex << g.fieldIndex(c.field);
    // Rows read after the view asked for them are shown when they come, from whichever
    // dataset the list is showing now.
    disconnect(m_gridRows);
    m_gridRows =
        connect(&g, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    // A change to any rows of the dataset repaints those rows across every column
                    // of the list.
                    if (columnCount() > 0)
                        emit dataChanged(index(from.row(), 0), index(to.row(), columnCount() - 1));
                });
    endResetModel();
}

void BuscGridModel::reload() {
    beginReload();
    endReload();
}

// No rows while the grid is inactive.
int BuscGridModel::rowCount(const QModelIndex& parent) const {
    const TDataSet& g = m_session.grid();
    return parent.isValid() || !g.Active() ? 0 : g.RecordCount();
}

int BuscGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_session.columns.size());
}

// -1 when the list has no Selected column, and then no cell is checkable.
int BuscGridModel::selectedColumn() const {
    for (int c = 0; c < m_session.columns.size(); ++c)
        if (m_session.columns[c].field == QLatin1String("Selected"))
            return c;
    return -1;
}

QVariant BuscGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= m_fieldIndex.size())
        return {};
    // Nothing is read while the view paints: a row not read yet comes on a queued call.
    if (const TDataSet& g = m_session.grid(); g.Active() && !g.rowLoaded(index.row())) {
        g.requestRow(index.row());
        return {};
    }
    const BuscColumn& col = m_session.columns[index.column()];
    // The Selected column shows only its check state and the row colours, never text.
    if (col.field == QLatin1String("Selected")) {
        if (role == Qt::CheckStateRole)
            return m_session.isSelected(m_session.keyAt(index.row())) ? Qt::Checked : Qt::Unchecked;
        if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
            return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const int fi = m_fieldIndex[index.column()];
        if (fi < 0)
            return {};
        const TDataSet& g = m_session.grid();
        return g.data(g.index(index.row(), fi), role);
    }
    case Qt::BackgroundRole: {
        const std::optional<QColor> c = m_session.rowColor(index.row());
        return c ? QVariant(*c) : QVariant();
    }
    case Qt::ForegroundRole:
        // Text turns black whenever rowColor gives a background, keeping it readable on the
        // coloured rows.
        return m_session.rowColor(index.row()) ? QVariant(QColor(Qt::black)) : QVariant();
    case Qt::TextAlignmentRole:
        if (col.field == QLatin1String("DataVencimento") ||
            col.field == QLatin1String("DataPagamento"))
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

// Only check changes in the Selected column are taken; the whole row is repainted because the tick
// can change the row colour.
bool BuscGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != selectedColumn())
        return false;
    m_session.select(m_session.keyAt(index.row()), value.toInt() == static_cast<int>(Qt::Checked));
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

Qt::ItemFlags BuscGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == selectedColumn())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant BuscGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_session.columns.size())
        return m_session.columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- Controller state

BuscSession* BuscWinControl::active() const {
    // nullptr when WinAtivo is outside 1 to MaxWindows.
    return WinAtivo >= 1 && WinAtivo <= MaxWindows ? Sessions[WinAtivo].data() : nullptr;
}

// Looked up by object name among the controller's direct children and created as one on first use,
// so each controller has one and owns it.
BuscWinControl& buscWinControl(TComponentes& controller) {
    auto* c = controller.findChild<BuscWinControl*>(QStringLiteral("BuscWinControl"),
                                                    Qt::FindDirectChildrenOnly);
    if (c == nullptr) {
        c = new BuscWinControl(&controller);
        c->setObjectName(QStringLiteral("BuscWinControl"));
    }
    return *c;
}
