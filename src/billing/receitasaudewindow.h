#pragma once

#include "billing/receitasaude.h"

#include <QDialog>

#include <functional>

class QDateEdit;
class QLabel;
class QStandardItemModel;
class QTabBar;
class QTableView;
class TDM;

// "Recibos do Receita Saúde": the received payments of a period, to inform, informed, and
// informed ones set back to pending.
class TWinReceitaSaude : public QDialog {
    Q_OBJECT

public:
    // `botaoGrid`: the grid's corner button (export or filter).
    TWinReceitaSaude(TDM& dm, std::function<void(QTableView*)> botaoGrid,
                     QWidget* parent = nullptr);

    // Reads the listing again for the period and situation shown.
    void refresh();

    QDateEdit* DataInicial = nullptr;
    QDateEdit* DataFinal = nullptr;
    QTabBar* Situacao = nullptr;
    QTableView* Grid = nullptr;
    QLabel* Resumo = nullptr;

private:
    TDM& m_dm;
    QStandardItemModel* m_model = nullptr;
};

// The date payments were informed on, between `earliest` and today (today first); nothing when
// cancelled.
std::optional<QDate> chooseInformDateDialog(const QDate& earliest, QWidget* parent = nullptr);
