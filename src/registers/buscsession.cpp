#include "registers/buscsession.h"

#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"

#include <QGuiApplication>

namespace {

const QColor SkyBlue(166, 202, 240);
const QColor MoneyGreen(192, 220, 192);
const QColor PartlyPaid(255, 255, 179);
const QColor Unpaid(227, 201, 185);

TDataSet::LocateOptions prefixNoCase() {
    return {true, true};
}

QStringList firstColumn(const TDataSet& ds) {
    QStringList out;
    if (!ds.Active())
        return out;
    for (int r = 0; r < ds.RecordCount(); ++r)
        out << ds.value(r, 0).toString();
    return out;
}

void reopen(TDataSet& ds) {
    ds.Close();
    try {
        ds.Open();
    } catch (const DataError& e) {
        qWarning("%s: %s", qPrintable(ds.name()), e.what());
    }
}

} // namespace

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
    const SqlCondition def = defaultStateQuery(m_charges);
    m_stateSql = def.sql; // the tab filling reads the default states
    m_states->setSql(m_stateSql);
    m_plans = std::make_unique<TDataSet>(dm, QStringLiteral("AbasISQL%1").arg(winNum));
    m_plans->setSql(QStringLiteral("SELECT CON_CONVENIO FROM CONVENIO ORDER BY CON_CONVENIO"));
    for (TDataSet* q : {m_states.get(), m_plans.get()})
        q->AfterOpen = [this](TDataSet& ds) {
            emit tabQueryOpened(&ds);
        };
    options.charges = m_charges;
    columns = m_charges ? chargeColumns() : patientColumns(m_selectionMode);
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

bool BuscSession::ColunaPesquisa(const QString& title) {
    if (!moveColumnFirst(columns, title))
        return false;
    m_model->reload();
    return true;
}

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

QString BuscSession::selectionCaptionText() const {
    const int rows = grid().Active() ? grid().RecordCount() : 0;
    return selectionCaption(rows, rows == 0 ? 0 : qMax(1, selectedCount()));
}

void BuscSession::AtualizaBusca() {
    const QString key = m_table.Active() ? currentKey() : QString();
    if (m_charges && m_table.State() != DataSetState::Browse && m_table.Active())
        m_table.Cancel();
    const BuscPlan plan = planBusca(options, m_dm.dialect());
    options.end = plan.end;
    m_model->beginReload();
    if (plan.tablePath) {
        if (m_table.filter() != plan.filter.sql || !plan.filter.isEmpty())
            m_table.setFilter(plan.filter.sql, plan.filter.params);
        m_query->Close();
        m_showsQuery = false;
    } else {
        m_query->Close();
        m_query->setFilter(plan.filter.sql, plan.filter.params);
        m_query->setOrderBy(plan.orderBy);
        try {
            m_query->Open();
        } catch (const DataError& e) {
            qWarning("AtualizaBusca: %s", e.what());
            m_query->Close();
        }
        m_showsQuery = true;
    }
    // The state query runs again only when its text changed.
    if (plan.stateSql.sql != m_stateSql || plan.stateSql.params != m_stateParams) {
        m_stateSql = plan.stateSql.sql;
        m_stateParams = plan.stateSql.params;
        m_states->Close();
        m_states->setSql(m_stateSql, m_stateParams);
        reopen(*m_states);
    }
    if (!key.isEmpty() && grid().Active())
        grid().Locate(keyField(), key);
    m_model->endReload();
    emit rebuilt();
}

QStringList BuscSession::stateCaptions() const {
    return firstColumn(*m_states);
}

QStringList BuscSession::planCaptions() const {
    return firstColumn(*m_plans);
}

void BuscSession::refreshTabQueries(bool states) {
    reopen(*m_plans);
    if (states)
        reopen(*m_states);
}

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
    if (m_table.fieldIndex(field) < 0 || !m_table.Locate(field, text, prefixNoCase())) {
        if (messages)
            ExibeMensagem(QStringLiteral("Nenhum registro foi encontrado!"), mtInformation, mbOK);
        return Search::NotFound;
    }
    if (!m_showsQuery)
        return Search::Found;
    const QString tableKey = m_table.FieldByName(keyField()).toString();
    if (m_query->Active() && m_query->Locate(field, text, prefixNoCase()))
        return Search::Found;
    reset();
    grid().Locate(keyField(), tableKey);
    return Search::FoundAfterReset;
}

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

bool BuscSession::finish(bool ok, bool multReg, QStringList& codList, bool clearFilter) {
    const TDataSet& g = grid();
    const QString key = currentKey();
    const bool result = ok && g.Active() && !g.IsEmpty() && !key.trimmed().isEmpty();
    if (result && multReg) {
        const QStringList chosen = m_selected.isEmpty() ? QStringList{key} : selectedKeys();
        codList += chosen;
    }
    if (clearFilter && !m_table.filter().isEmpty())
        m_table.clearFilter();
    if (result)
        m_table.Locate(keyField(), key);
    return result;
}

// ---- Grid face

BuscGridModel::BuscGridModel(BuscSession& session)
    : m_session(session) {
    reload();
}

void BuscGridModel::beginReload() {
    beginResetModel();
}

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
                    if (columnCount() > 0)
                        emit dataChanged(index(from.row(), 0), index(to.row(), columnCount() - 1));
                });
    endResetModel();
}

void BuscGridModel::reload() {
    beginReload();
    endReload();
}

int BuscGridModel::rowCount(const QModelIndex& parent) const {
    const TDataSet& g = m_session.grid();
    return parent.isValid() || !g.Active() ? 0 : g.RecordCount();
}

int BuscGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_session.columns.size());
}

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
    return WinAtivo >= 1 && WinAtivo <= MaxWindows ? Sessions[WinAtivo].data() : nullptr;
}

BuscWinControl& buscWinControl(TComponentes& controller) {
    auto* c = controller.findChild<BuscWinControl*>(QStringLiteral("BuscWinControl"),
                                                    Qt::FindDirectChildrenOnly);
    if (c == nullptr) {
        c = new BuscWinControl(&controller);
        c->setObjectName(QStringLiteral("BuscWinControl"));
    }
    return *c;
}
