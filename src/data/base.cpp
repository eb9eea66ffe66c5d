#include "data/base.h"

#include "app/core/serveraddress.h"
#include "app/core/traduz.h"
#include "data/periodo.h"
#include "version.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSqlRecord>

#include <algorithm>

namespace {

TDM* g_instance = nullptr;
int g_connectionSerial = 0;

// The wait cursor while a statement runs, where there is a screen.
class BusyCursor {
public:
    BusyCursor()
        : m_active(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_active)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor() {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_active;
};

bool isIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

} // namespace

QString RetZero(const QString& ZEROS, int QUANT) {
    return ZEROS.rightJustified(QUANT, QLatin1Char('0'));
}

int bankListIndex(int bankNumber) {
    switch (bankNumber) {
    case 1:
        return 1;
    case 4:
        return 13;
    case 21:
        return 11;
    case 33:
        return 2;
    case 41:
        return 10;
    case 70:
        return 14;
    case 85:
        return 19;
    case 104:
        return 3;
    case 237:
        return 5;
    case 341:
        return 6;
    case 389:
        return 7;
    case 399:
        return 12;
    case 422:
        return 17;
    case 748:
        return 8;
    case 756:
        return 9;
    default:
        return 0;
    }
}

TDM::TDM(QObject* parent)
    : QObject(parent)
    , runningVersion(QStringLiteral(TAVORINE_VERSION)) {
    setObjectName(QStringLiteral("DM"));
    if (g_instance == nullptr)
        g_instance = this;
    m_connectionName = QStringLiteral("Tavorine-%1").arg(++g_connectionSerial);
    m_dialect = SqlDialect::forDriver(QStringLiteral("QSQLITE"));
    ProgressCaptions.insert(QStringLiteral("AGENDACONSULTA"),
                            QStringLiteral("Carregando registros dos agendamentos..."));
    ProgressCaptions.insert(QStringLiteral("MHorarioMarc"),
                            QStringLiteral("Carregando registros de horários..."));
    ProgressCaptions.insert(QStringLiteral("HORARIO"),
                            QStringLiteral("Carregando registros de profissionais..."));
    createRegisterDataSets();
}

TDM::~TDM() {
    FechaBD();
    if (g_instance == this)
        g_instance = nullptr;
}

TDM* TDM::instance() {
    return g_instance;
}

void TDM::createRegisterDataSets() {
    TBEspec = addDataSet(QStringLiteral("TBEspec"), QStringLiteral("ESPECIALIDADE"));
    TBConv = addDataSet(QStringLiteral("TBConv"), QStringLiteral("CONVENIO"));
    TBProfiss = addDataSet(QStringLiteral("TBProfiss"), QStringLiteral("MEDICO"));
    TBPacient = addDataSet(QStringLiteral("TBPacient"), QStringLiteral("PACIENTE"));
    TBCobr = addDataSet(QStringLiteral("TBCobr"), QStringLiteral("COBRANCAS"));
    TBRelat = addDataSet(QStringLiteral("TBRelat"), QStringLiteral("RELATORIO"));
    TBTipCons = addDataSet(QStringLiteral("TBTipCons"), QStringLiteral("TIPOCONSULTA"));
    CadEmp = addDataSet(QStringLiteral("CadEmp"), QStringLiteral("EMPRESA"));
    CadVers = addDataSet(QStringLiteral("CadVers"), QStringLiteral("VERSAO"));
}

TDataSet* TDM::addDataSet(const QString& name, const QString& table) {
    if (TDataSet* existing = dataSet(name))
        return existing;
    auto* ds = new TDataSet(*this, name, this);
    if (!table.isEmpty())
        ds->setTableName(table);
    m_dataSets.emplace(name, ds);
    return ds;
}

QList<TDataSet*> TDM::dataSets() const {
    QList<TDataSet*> out;
    for (const auto& [name, ds] : m_dataSets)
        out.append(ds);
    return out;
}

TDataSet* TDM::dataSet(const QString& name) const {
    const auto it = m_dataSets.find(name);
    return it == m_dataSets.end() ? nullptr : it->second;
}

// ---- Connection

namespace {

// libpq refused the connection for want of a (right) password.
bool needsPassword(const QSqlError& error) {
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    return text.contains(QLatin1String("no password supplied"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("password authentication failed"), Qt::CaseInsensitive);
}

} // namespace

bool TDM::AbreBancoDados(const QString& path) {
    FechaBD();
    ArqABS = path;
    m_openError = QSqlError();
    m_connectionLost = false;
    const std::optional<ServerAddress> server = ServerAddress::parse(path);
    m_dialect = SqlDialect::forDriver(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"));
    if (server) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        m_db.setHostName(server->host);
        m_db.setPort(server->port);
        m_db.setDatabaseName(server->database);
        if (!server->user.isEmpty())
            m_db.setUserName(server->user);
        QStringList options = server->options;
        if (!std::any_of(options.cbegin(), options.cend(), [](const QString& o) {
                return o.startsWith(QLatin1String("connect_timeout="));
            }))
            options << QStringLiteral("connect_timeout=10");
        m_db.setConnectOptions(options.join(QLatin1Char(';')));
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        m_db.setDatabaseName(path);
        // Wait for another workstation's write instead of failing at once.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    if (!openConnection(server ? &*server : nullptr)) {
        FechaBD();
        return false;
    }
    return true;
}

bool TDM::openConnection(const ServerAddress* server) {
    // Without libpq's password or service file the user types the password; it stays in
    // memory for this run only.
    if (server != nullptr)
        m_db.setPassword(server->rememberedPassword());
    bool opened = m_db.open();
    while (!opened && server != nullptr && needsPassword(m_db.lastError())) {
        server->forgetPassword();
        QString password;
        if (!InputBoxDialog(QStringLiteral("Servidor de Banco de Dados"),
                            QStringLiteral("Informe a senha do usuário %1 para %2:")
                                .arg(m_db.userName(), server->displayName()),
                            QLatin1Char('*'), {}, password))
            break;
        m_db.setPassword(password);
        opened = m_db.open();
        if (opened)
            server->rememberPassword(password);
    }
    if (!opened) {
        m_openError = m_db.lastError();
        return false;
    }
    // Opening is lazy: read the catalogue now, so a damaged or foreign database shows here.
    QSqlQuery q(m_db);
    for (const QString& statement : m_dialect->sessionSetup()) {
        if (!q.exec(statement)) {
            m_openError = q.lastError();
            return false;
        }
    }
    return true;
}

bool TDM::reconnectIfLost() {
    if (!m_connectionLost)
        return true;
    if (!m_db.isValid())
        return false;
    const std::optional<ServerAddress> server = ServerAddress::parse(ArqABS);
    m_db.close();
    transactionDepth = 0;
    if (!openConnection(server ? &*server : nullptr)) {
        qWarning("reconnection failed: %s", qPrintable(m_openError.text()));
        return false;
    }
    m_connectionLost = false;
    return true;
}

void TDM::noteEngineError(const QSqlError& error) {
    if (m_dialect->isConnectionLost(error))
        m_connectionLost = true;
}

bool TDM::damagedOnOpen() const {
    return m_openError.isValid() && m_dialect->isDamaged(m_openError);
}

void TDM::FechaBD() {
    for (auto& [name, ds] : m_dataSets)
        ds->Close();
    if (BoardDataSet != nullptr)
        BoardDataSet->Close();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    transactionDepth = 0;
}

bool TDM::Connected() const {
    return m_db.isValid() && m_db.isOpen();
}

QSqlQuery TDM::newQuery() {
    reconnectIfLost();
    return QSqlQuery(m_db);
}

QSqlRecord TDM::tableRecord(const QString& table) const {
    return m_db.record(m_dialect->catalogName(table));
}

QStringList TDM::tableNames() const {
    QStringList names;
    for (const QString& t : m_db.tables(QSql::Tables))
        names << t.toUpper();
    return names;
}

// ---- Statements

void TDM::reportFailure(const QString& sql, const QSqlError& error) {
    // The statement and the engine's message; bound values are never logged.
    qWarning("SQL failed: %s\n  %s", qPrintable(sql), qPrintable(error.text()));
    if (m_dialect->isConnectionLost(error)) {
        // Said once; the next statement connects again.
        const bool first = !m_connectionLost;
        m_connectionLost = true;
        if (first) {
            ErrorInfo info;
            info.message = error.text();
            info.condition = EngineCondition::ConnectionLost;
            ErrorContext context;
            context.databaseFileName = ArqABS;
            ExibeMensagem(classifyError(info, context).text, mtInformation, mbOK);
        }
        return;
    }
    if (m_dialect->isDamaged(error) && !m_inDamageReaction) {
        m_inDamageReaction = true;
        if (OnDamaged)
            OnDamaged(ArqABS);
        m_inDamageReaction = false;
        return;
    }
    if (m_dialect->isUnreadableTable(error) &&
        sql.contains(QLatin1String("REDEUSERS"), Qt::CaseInsensitive) && StopNotices)
        StopNotices();
}

bool TDM::ProcessaSQL(QSqlQuery& query, const QString& sql, bool exec, const QVariantList& params) {
    query.finish();
    if (m_connectionLost) {
        if (!reconnectIfLost())
            return false;
        // The query belonged to the old connection.
        query = QSqlQuery(m_db);
    }
    if (!Connected())
        return false;
    BusyCursor busy;
    bool ok = false;
    if (params.isEmpty()) {
        // Nothing to bind: run as it is (a server cannot prepare DDL or VACUUM).
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant& p : params)
                query.addBindValue(m_dialect->toDatabase(p));
            ok = query.exec();
        }
    }
    if (!ok) {
        const QSqlError error = query.lastError();
        query.finish();
        reportFailure(sql, error);
        return false;
    }
    if (exec)
        query.finish();
    return true;
}

bool TDM::ProcessaScript(const QList<SqlStatement>& statements) {
    if (!Connected())
        return false;
    Transaction tr(*this);
    QSqlQuery q = newQuery();
    for (const SqlStatement& s : statements) {
        if (!ProcessaSQL(q, s.sql, true, s.params)) {
            tr.rollback();
            return false;
        }
    }
    return tr.commit();
}

QString TDM::Maximo(const QString& nmCampo, const QString& nmTabela) {
    // Names cannot be bound: only plain identifiers get into the statement.
    if (!isIdentifier(nmCampo) || !isIdentifier(nmTabela))
        throw Abort();
    const schema::Table* t = schema::table(nmTabela);
    const schema::Column* c = t != nullptr ? t->column(nmCampo) : nullptr;
    const bool numeric = c != nullptr && (c->type == schema::ColumnType::Integer ||
                                          c->type == schema::ColumnType::AutoInc);
    // Codes are text: order by length first, so "1000000" comes after "999999".
    const QString sql = numeric ? QStringLiteral("SELECT MAX(%1) FROM %2").arg(nmCampo, nmTabela)
                                : QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL ORDER BY "
                                                 "LENGTH(%1) DESC, %1 DESC LIMIT 1")
                                      .arg(nmCampo, nmTabela);
    QSqlQuery q = newQuery();
    if (!ProcessaSQL(q, sql, false))
        throw Abort();
    const QString value = q.next() ? q.value(0).toString().trimmed() : QString();
    q.finish();
    if (value.isEmpty())
        return QStringLiteral("000001");
    bool ok = false;
    const qlonglong highest = value.toLongLong(&ok);
    if (!ok)
        throw Abort();
    return RetZero(QString::number(highest + 1), 6);
}

// ---- Creation and upgrade

QList<SqlStatement> TDM::creationScript(const schema::Table& table) const {
    QList<SqlStatement> script;
    for (const QString& s : m_dialect->createTableScript(table))
        script.append({s, {}});
    for (const QVariantList& row : table.seedRows)
        script.append({m_dialect->seedInsert(table), row});
    return script;
}

bool TDM::ConfigDB(const QString& path) {
    m_lastOutcome = ConfigOutcome::NotConnected;
    if (!AbreBancoDados(path))
        return false;

    const QStringList existing = tableNames();
    bool checks = false;
    if (existing.isEmpty()) {
        QList<SqlStatement> script;
        for (const schema::Table& t : schema::tables())
            script += creationScript(t);
        if (!ProcessaScript(script)) {
            qWarning("database creation failed: %s", qPrintable(path));
            return false;
        }
        m_lastOutcome = ConfigOutcome::Created;
        checks = true;
    } else if (upgradeDue()) {
        createMissingTables();
        m_lastOutcome = ConfigOutcome::Upgraded;
        checks = true;
    } else {
        m_lastOutcome = ConfigOutcome::UpToDate;
    }
    if (checks)
        runColumnChecks();

    forgetOldWorkstations();

    try {
        CadEmp->Open();
        if (AlterarMenu)
            AlterarMenu();
        CadEmp->Close();
    } catch (const std::exception& e) {
        qWarning("EMPRESA: %s", e.what());
        CadEmp->Close();
    }
    return Connected();
}

bool TDM::upgradeDue() {
    if (!tableNames().contains(QStringLiteral("VERSAO")))
        return true;
    QSqlQuery q = newQuery();
    // An owner left empty is claimed by this program.
    ProcessaSQL(q,
                QStringLiteral("UPDATE VERSAO SET Programa = ? WHERE COALESCE(Programa, '') = ''"),
                true, {schema::programTitle()});
    if (!ProcessaSQL(q, QStringLiteral("SELECT NumVers FROM VERSAO WHERE NumVers <> ?"), false,
                     {runningVersion}))
        return true;
    return q.next();
}

void TDM::createMissingTables() {
    for (const QString& name : schema::upgradeTableOrder()) {
        if (tableNames().contains(name.toUpper()))
            continue;
        const schema::Table* t = schema::table(name);
        if (!ProcessaScript(creationScript(*t)))
            continue;
        if (name == QLatin1String("PAGAMENTOS"))
            carryOverCharges();
    }
}

QStringList TDM::columnNames(const QString& table) {
    FieldsList.clear();
    const QSqlRecord rec = tableRecord(table);
    for (int i = 0; i < rec.count(); ++i)
        FieldsList << rec.fieldName(i).toUpper();
    return FieldsList;
}

void TDM::runColumnChecks() {
    const QStringList tables = tableNames();
    for (const schema::ColumnCheck& check : schema::columnChecks()) {
        if (!tables.contains(check.table.toUpper()))
            continue;
        const QStringList present = columnNames(check.table);
        if (present.contains(check.testedColumn.toUpper()))
            continue;
        const schema::Table* t = schema::table(check.table);
        QList<schema::Column> missing;
        for (const QString& name : check.added)
            if (!present.contains(name.toUpper()))
                missing << *t->column(name);
        QList<SqlStatement> script;
        for (const QString& s : m_dialect->addColumns(*t, missing))
            script.append({s, {}});
        if (check.table == QLatin1String("VERSAO"))
            script.append(
                {QStringLiteral("UPDATE VERSAO SET Programa = ?"), {schema::programTitle()}});
        SQLText = script.isEmpty() ? QString() : script.first().sql;
        if (!ProcessaScript(script))
            continue;
        if (check.table == QLatin1String("CONTACOBR"))
            fillBCIndex();
    }

    // Indexes declared since the file was made.
    QSqlQuery indexes = newQuery();
    QStringList present;
    if (ProcessaSQL(indexes, m_dialect->indexNamesQuery(), false))
        while (indexes.next())
            present << indexes.value(0).toString().toUpper();
    indexes.finish();
    QList<SqlStatement> missingIndexes;
    for (const schema::Table& t : schema::tables()) {
        if (!tables.contains(t.name.toUpper()))
            continue;
        for (const schema::Index& i : t.indexes)
            if (!present.contains(i.name.toUpper()))
                missingIndexes.append({m_dialect->createIndex(t, i), {}});
    }
    ProcessaScript(missingIndexes);

    // Older user tables kept pictures in a text column.
    if (tables.contains(QStringLiteral("UCTABUSERS"))) {
        QSqlQuery q = newQuery();
        int stored = 0;
        if (ProcessaSQL(q, QStringLiteral("SELECT NumVers FROM VERSAO"), false) && q.next())
            stored = q.value(0).toString().remove(QLatin1Char('.')).toInt();
        q.finish();
        if (stored < schema::UserImageBinaryVersion &&
            columnNames(QStringLiteral("UCTabUsers")).contains(QStringLiteral("UCIMAGE"))) {
            QList<SqlStatement> script;
            for (const QString& s : m_dialect->makeBinaryColumn(QStringLiteral("UCTabUsers"),
                                                                QStringLiteral("UCImage")))
                script.append({s, {}});
            if (!script.isEmpty())
                ProcessaScript(script);
        }
    }
}

void TDM::fillBCIndex() {
    QSqlQuery read = newQuery();
    if (!ProcessaSQL(read, QStringLiteral("SELECT ChaveContaCorrente, Banco FROM CONTACOBR"),
                     false))
        return;
    QList<SqlStatement> updates;
    while (read.next())
        updates.append(
            {QStringLiteral("UPDATE CONTACOBR SET BCIndex = ? WHERE ChaveContaCorrente = ?"),
             {bankListIndex(read.value(1).toString().trimmed().toInt()), read.value(0)}});
    read.finish();
    ProcessaScript(updates);
}

void TDM::carryOverCharges() {
    using schema::ColumnType;
    const SqlDialect& d = *m_dialect;
    const QString insert = QStringLiteral(
        "INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, DataPagto, "
        "ChaveCobr, DataVenc) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    auto entry = [&](const QSqlQuery& r, const QVariant& due) {
        return QVariantList{r.value(0),
                            r.value(1),
                            r.value(2),
                            r.value(3),
                            d.fromDatabase(r.value(4), ColumnType::Date),
                            d.fromDatabase(r.value(5), ColumnType::Date),
                            r.value(7),
                            due};
    };

    Transaction tr(*this);
    QSqlQuery read = newQuery();
    QSqlQuery write = newQuery();
    if (ProcessaSQL(read,
                    QStringLiteral("SELECT BOL_CODCLIENTE, NomeSacado, ValorBoleto, ValorPago, "
                                   "DataDoc, DataPagamento, DataVencimento, ChaveBoleto "
                                   "FROM COBRANCAS WHERE NumRegCobr = 1 ORDER BY ChaveBoleto"),
                    false)) {
        while (read.next())
            ProcessaSQL(write, insert, true,
                        entry(read, d.fromDatabase(read.value(6), ColumnType::Date)));
    }

    if (!ProcessaSQL(read,
                     QStringLiteral("SELECT BOL_CODCLIENTE, NomeSacado, ValorBoleto, ValorPago, "
                                    "DataDoc, DataPagamento, DataVencimento, ChaveBoleto, "
                                    "Periodo, NumRegCobr FROM COBRANCAS "
                                    "WHERE CAST(Periodo AS INTEGER) <> 0 AND NumRegCobr > 1 "
                                    "ORDER BY ChaveBoleto"),
                     false))
        return;
    QSqlQuery first = newQuery();
    while (read.next()) {
        const QDate due = d.fromDatabase(read.value(6), ColumnType::Date).toDate();
        const int period = read.value(8).toString().trimmed().toInt();
        const int count = read.value(9).toInt();
        for (int k = 1; k <= count; ++k)
            ProcessaSQL(write, insert, true, entry(read, RetornaDataPeriodo(period, k, due)));
        const QVariant charge = read.value(7);
        if (ProcessaSQL(first,
                        QStringLiteral("SELECT Chave FROM PAGAMENTOS WHERE ChaveCobr = ? "
                                       "ORDER BY Chave"),
                        false, {charge}) &&
            first.next()) {
            const QVariant series = first.value(0);
            first.finish();
            ProcessaSQL(write,
                        QStringLiteral("UPDATE PAGAMENTOS SET CodRecor = ? WHERE ChaveCobr = ?"),
                        true, {series, charge});
        }
    }
}

void TDM::forgetOldWorkstations() {
    QSqlQuery q = newQuery();
    ProcessaSQL(q,
                QStringLiteral("DELETE FROM REDEUSERS WHERE %1 <> ? OR ComputerID IS NULL OR "
                               "LastUpdate IS NULL")
                    .arg(m_dialect->dateOf(QStringLiteral("LastUpdate"))),
                true, {QDate::currentDate()});
}

// ---- Dataset routines

void TDM::FechaAbre(TDataSet& Table) {
    if (&Table == BoardDataSet) {
        if (StopNotices)
            StopNotices();
        WinDisable();
        Table.Open();
        Table.Close();
        if (StartNotices)
            StartNotices();
        return;
    }
    Table.Close();
    Table.Open();
}

void TDM::AbreFecha(TDataSet& Table) {
    Table.Open();
    Table.Close();
}

void TDM::ProcessDataSet(const QString& Tabela, int Numero, int Quantidade) {
    if (Quantidade <= 0)
        return;
    const int percent = static_cast<int>(static_cast<qint64>(Numero) * 100 / Quantidade);
    Interaction& ui = interaction();
    if (percent < 100 && !ui.progressVisible())
        ShowDialogProgress(false, false);
    if (ui.progressVisible()) {
        const QString label =
            QStringLiteral("Processando registro Nº: %1 de %2").arg(Numero).arg(Quantidade);
        QString caption = ProgressCaptions.value(Tabela);
        if (caption.isEmpty()) {
            if (const TDataSet* ds = dataSet(Tabela))
                caption = ProgressCaptions.value(ds->tableName());
        }
        if (caption.isEmpty()) {
            ui.progressSetCaption(label);
            ui.progressSetLabel(QStringLiteral("Registros restantes: %1").arg(Quantidade - Numero));
        } else {
            ui.progressSetCaption(caption);
            ui.progressSetLabel(label);
        }
        ui.progressSetPosition(qMin(percent, 100));
        if (StatusProgress)
            StatusProgress(qMin(percent, 100));
    }
    if (percent >= 100) {
        CloseDialogProgress();
        if (StatusProgress)
            StatusProgress(0);
    }
}

void TDM::WinDisable() {
    WinOpen = MainWindowPresent && MainWindowPresent();
    if (BoardDataSet != nullptr)
        BoardDataSet->Close();
    if (WinOpen && EnableMainWindow)
        EnableMainWindow(false);
}

void TDM::WinEnable() {
    if (WinOpen && EnableMainWindow)
        EnableMainWindow(true);
}
