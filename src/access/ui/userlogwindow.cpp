#include "access/ui/userlogwindow.h"

#include "access/usercontrol.h"
#include "core/brformat.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Levels outside 0 to 3 show as their number, so level 7 shows "7".
QString TUserLogWindow::levelName(int level) {
    switch (level) {
    case 0:
        return QStringLiteral("Acesso");
    case 1:
        return QStringLiteral("Alteração");
    case 2:
        return QStringLiteral("Erro de login");
    case 3:
        return QStringLiteral("Erro");
    default:
        return QString::number(level);
    }
}

TUserLogWindow::TUserLogWindow(UserControl& store, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_user(new QComboBox(this))
    , m_level(new QComboBox(this))
    , m_from(new QDateEdit(QDate::currentDate().addDays(-30), this))
    , m_to(new QDateEdit(QDate::currentDate(), this))
    , m_grid(new QTableWidget(0, 4, this)) {
    setObjectName(QStringLiteral("UserLogWindow"));
    setWindowTitle(QStringLiteral("Log de Usuários"));
    m_user->addItem(QStringLiteral("Todos"), -1);
    // users(false) lists accounts only, not profiles.
    for (const UserRecord& u : store.users(false))
        m_user->addItem(u.name, u.id);
    m_level->addItem(QStringLiteral("Todos"), -1);
    for (int level = 0; level <= 3; ++level)
        m_level->addItem(levelName(level), level);
    for (QDateEdit* d : {m_from, m_to}) {
        d->setDisplayFormat(BrFormat::shortDateFormat());
        d->setCalendarPopup(true);
        d->setLocale(BrFormat::locale());
    }
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Data/Hora"), QStringLiteral("Usuário"),
                                       QStringLiteral("Nível"), QStringLiteral("Mensagem")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Usuário :"), this));
    filter->addWidget(m_user);
    filter->addWidget(new QLabel(QStringLiteral("Nível :"), this));
    filter->addWidget(m_level);
    filter->addWidget(new QLabel(QStringLiteral("De :"), this));
    filter->addWidget(m_from);
    filter->addWidget(new QLabel(QStringLiteral("Até :"), this));
    filter->addWidget(m_to);
    auto* run = new QPushButton(QStringLiteral("&Filtrar"), this);
    connect(run, &QPushButton::clicked, this, &TUserLogWindow::filtrar);
    filter->addWidget(run);
    auto* close = new QPushButton(QStringLiteral("&Fechar"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    filter->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(m_grid);
    resize(820, 480);
    filtrar();
}

void TUserLogWindow::filtrar() {
    UserLogFilter f;
    if (m_user->currentData().toInt() >= 0)
        f.userId = m_user->currentData().toInt();
    if (m_level->currentData().toInt() >= 0)
        f.level = m_level->currentData().toInt();
    f.from = m_from->date();
    f.to = m_to->date();
    const QList<UserLogEntry> entries = m_store.logEntries(f);
    // Clearing the rows first makes each run replace the last result instead of appending to it.
    m_grid->setRowCount(0);
    for (const UserLogEntry& e : entries) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        // Date and time are formatted separately and joined with a space.
        m_grid->setItem(row, 0,
                        new QTableWidgetItem(BrFormat::date(e.when.date()) + QLatin1Char(' ') +
                                             BrFormat::longTime(e.when.time())));
        m_grid->setItem(row, 1, new QTableWidgetItem(e.userName));
        m_grid->setItem(row, 2, new QTableWidgetItem(levelName(e.level)));
        m_grid->setItem(row, 3, new QTableWidgetItem(e.message));
    }
}
