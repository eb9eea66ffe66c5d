#pragma once

#include "registers/buscsql.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class TDM;
class TDataSet;
class BuscGridModel;

// The logic of one browse window, without widgets: the browsed table, the filtered list, the
// state query, the columns, the search and the selection.
class BuscSession : public QObject {
    Q_OBJECT

public:
    BuscSession(TDM& dm, TDataSet& table, BuscTipo tipo, bool selectionMode, int winNum,
                QObject* parent = nullptr);
    ~BuscSession() override;

    TDM& dm() const { return m_dm; }
    TDataSet& table() const { return m_table; }
    // QuerySQL: the filtered and ordered list (over the same table).
    TDataSet& query() const { return *m_query; }
    // AbasDSQL: the states of the listed records.
    TDataSet& states() const { return *m_states; }
    // AbasISQL: the health plans, kept open once the tabs are filled.
    TDataSet& plans() const { return *m_plans; }
    // The dataset the grid shows.
    TDataSet& grid() const;
    bool showsQuery() const { return m_showsQuery; }
    bool charges() const { return m_charges; }
    BuscTipo tipo() const { return m_tipo; }
    bool selectionMode() const { return m_selectionMode; }
    int winNum() const { return m_winNum; }
    BuscGridModel& model() const { return *m_model; }

    // The choices; set by the window before each rebuild.
    BuscOptions options;
    // The grid's columns.
    QList<BuscColumn> columns;
    QStringList searchFields() const;
    // The search-field change: the column first. False when no column has that title.
    bool ColunaPesquisa(const QString& title);
    // The size of the field of the first column (the search box's maximum length).
    int searchMaxLength() const;
    QString PesqLabelText() const;

    // Rebuilds the list from the options (options.end may be moved by the date rule). A query
    // that fails is reported through the data module's error handler and the last good list
    // stays (false then). In selection mode, ticked rows the new list hides are unticked.
    bool AtualizaBusca();
    // The captions of the state query.
    QStringList stateCaptions() const;
    QStringList planCaptions() const;
    // Opens the plan query again (and the state query when `states`); each opening is told
    // through tabQueryOpened.
    void refreshTabQueries(bool states);

    QString keyField() const;
    QString keyAt(int row) const;
    QString currentKey() const;
    // Positions the browsed table on the record under the grid's cursor, found by its key;
    // false (the table not moved) when the table no longer holds it.
    bool locateCurrent();
    QString caption() const;
    QString selectionCaptionText() const;

    enum class Search { Found, FoundAfterReset, NotFound, EmptyText, EmptyList };
    // Locates the first record whose first-column field starts with `text` (any case).
    // With `messages`, empty text and nothing found are told through the message service.
    Search ProcuraRegistro(const QString& text, bool messages);
    // Sets the tab and order choices back to "all" (the window follows through onReset).
    void reset();
    std::function<void()> onReset;

    // Selection (by key).
    void select(const QString& key, bool on);
    bool isSelected(const QString& key) const { return m_selected.contains(key); }
    int selectedCount() const { return static_cast<int>(m_selected.size()); }
    QStringList selectedKeys() const;
    void clearSelection();

    // Background of a row: selection and charge payment colours.
    std::optional<QColor> rowColor(int row) const;

    // The end of the window: the result, CodList, the table's filter and position.
    bool finish(bool ok, bool multReg, QStringList& codList, bool clearFilter);

signals:
    void rebuilt();
    void selectionChanged(const QString& key, bool on);
    // A tab query was opened (by a rebuild, a refresh or a workstation notice).
    void tabQueryOpened(TDataSet* query);

private:
    TDM& m_dm;
    TDataSet& m_table;
    std::unique_ptr<TDataSet> m_query;
    std::unique_ptr<TDataSet> m_states;
    std::unique_ptr<TDataSet> m_plans;
    std::unique_ptr<BuscGridModel> m_model;
    BuscTipo m_tipo;
    bool m_charges;
    bool m_selectionMode;
    int m_winNum;
    bool m_showsQuery = false;
    // Opens the list query for the plan into a new dataset; false (reported) when it fails.
    bool openQuery(const BuscPlan& plan);
    // Sets the table's filter; false (reported, the former filter restored) when it fails.
    bool setTableFilter(const SqlCondition& filter);
    // Reopens a tab query; false (reported) when it fails.
    bool reopen(TDataSet& query);
    // Of the ticked keys, those the list holds.
    QStringList listedKeys(const QStringList& keys) const;
    QString m_stateSql;
    QVariantList m_stateParams;
    // The table's filter as last set here, and the list's selection.
    std::optional<SqlCondition> m_tableFilter;
    SqlCondition m_listFilter;
    QSet<QString> m_selected;
};

// The grid's face: the column list over the dataset the grid shows, with the selection
// check boxes and the row colours.
class BuscGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit BuscGridModel(BuscSession& session);
    void reload();
    void beginReload();
    void endReload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    int selectedColumn() const;

private:
    BuscSession& m_session;
    QList<int> m_fieldIndex;
    QMetaObject::Connection m_gridRows;
};

// The browse windows' shared state, kept by the controller.
class BuscWinControl : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    static constexpr int MaxWindows = 3;

    int WinAtivo = 0;
    int ItemColuna = 0;
    QStringList CodList;
    // Charge filter and extra charge condition of the billing windows (bound values).
    SqlCondition CobrFilter;
    SqlCondition FiltraCobrText;
    // The patient table's "Selected" column is visible: multiple selection.
    bool TBPacientSelectedVisible = false;
    // The professional of the booking (or consultations) window, restricting the tabs.
    std::function<QString()> professionalRestriction;
    // Slots 1..3.
    QPointer<BuscSession> Sessions[MaxWindows + 1];
    // The windows of the slots (the widget layer fills them).
    QPointer<QObject> BuscWin[MaxWindows + 1];
    BuscSession* active() const;
};

class TComponentes;
// The controller's browse state (created on first use).
BuscWinControl& buscWinControl(TComponentes& controller);
