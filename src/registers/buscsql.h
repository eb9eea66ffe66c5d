#pragma once

#include <QDate>
#include <QList>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>

class SqlDialect;

// A condition with placeholders and the values bound to them.
struct SqlCondition {
    QString sql;
    QVariantList params;
    bool isEmpty() const { return sql.isEmpty(); }
};

// The mode of a browse window, from its `Tipo` text.
enum class BuscTipo { Cliente, Cobranca, Outro };
BuscTipo buscTipo(const QString& tipo);

// The choices that select and order the list of a browse window.
struct BuscOptions {
    bool charges = false; // the browsed table is COBRANCAS, else PACIENTE
    // Captions of the active tabs (professional, health plan, state); empty for "all".
    QString S;
    QString I;
    QString D;
    int order = 0;     // 0 "Aleatório", 1 "Nome", 2 "Código"
    int situation = 0; // charges: 0 any, 1 unpaid, 2 paid
    bool dateOn = false;
    QDate start;
    QDate end;
    int listagem = 0; // patients: 0 any sex, 1 male, 2 female; charges: 0/1 no/with document date
    SqlCondition cobrFilter; // charge filter of the billing window (CobrFilter)
    SqlCondition filtraCobr; // extra charge condition (FiltraCobrText)
    SqlCondition userFilter; // the filter box's condition (FiltrarTable)
};

// How the list is obtained: the table with its own filter, or the filtered and ordered list.
struct BuscPlan {
    bool tablePath = true;
    SqlCondition filter; // the table's filter (table path) or the list's selection
    // The table's filter on either path: the choices other than tabs and situation, so the
    // table holds every row the list shows and the search can look past the tabs.
    SqlCondition tableFilter;
    QString orderBy;       // the list's order (query path; empty: the table's order)
    SqlCondition stateSql; // the state query
    QDate end;             // the end date after the start-after-end rule
};

// Builds the list of a browse window from its choices. Every value is bound.
BuscPlan planBusca(const BuscOptions& options, const SqlDialect& dialect);
// The state query when no tab filters.
SqlCondition defaultStateQuery(bool charges);

// One column of the grid: field, display width in characters, title.
struct BuscColumn {
    QString field;
    int width = 0;
    QString title;
    QString line() const; // "field\twidth\ttitle"
};
QList<BuscColumn> patientColumns(bool selectionMode);
QList<BuscColumn> chargeColumns();
// The titles offered as search fields: column order, no duplicates, without the columns that
// cannot be searched.
QStringList searchFields(const QList<BuscColumn>& columns, bool charges);
// Moves the column titled `title` (blanks ignored) to the front; false when there is none.
bool moveColumnFirst(QList<BuscColumn>& columns, const QString& title);

// The record under the cursor is no longer in the table (deleted by another workstation).
QString recordGoneText();
// "Registros na listagem: N. Selecione o registro desejado."
QString listCaption(int rows);
// "Registros na listagem: N. Registros selecionados: M"
QString selectionCaption(int rows, int selected);

// What the tab filling reads: professionals (name, sex), health plans, states.
struct AbasData {
    struct Professional {
        QString name;
        QString sex;
    };
    QList<Professional> professionals;
    QStringList plans;
    QStringList states;
    bool ok = false;
    QSqlError error; // why a query failed (when not stopped)
};
// Runs the three tab queries on a connection of its own, cloned from `connectionName`; may
// run on a worker thread. `professionalCode` restricts the professionals when not empty.
// `stop` is checked between queries.
AbasData fetchAbas(const QString& connectionName, bool charges, const QString& professionalCode,
                   const std::function<bool()>& stop = {});
