/*
 * Implements the program's data module, which owns one named Qt SQL connection, either a local
 * SQLite file or a PostgreSQL server depending on how the path parses. It keeps the named
 * datasets, runs every statement through ProcessaSQL, marks a lost connection and reconnects
 * before the next statement, and reserves record codes through the ULTIMOCODIGO table. ConfigDB is
 * the entry point: it opens the connection, then creates the schema in an empty database or
 * upgrades an older one. It then prunes stale workstation rows and briefly opens EMPRESA. The
 * connection-lost flag, the transaction state and the last statement error are shared by all of
 * these paths, so opening, reconnecting and closing each reset the transaction state.
 */
#include "data/base.h"

#include "core/money.h"
#include "core/networkvolume.h"
#include "core/privatefiles.h"
#include "core/serveraddress.h"
#include "core/traduz.h"
#include "data/periodo.h"
#include "version.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>

namespace {

// The first TDM constructed becomes the object returned by instance(). Only that object's
// destructor clears it again.
TDM* g_instance = nullptr;
// Numbers each TDM's connection name, so that two instances never share an entry in Qt's registry
// of named connections.
int g_connectionSerial = 0;

// The wait cursor while a statement runs, where there is a screen.
class BusyCursor {
public:
    // The override cursor needs a GUI application, so a console run, where the application object
    // is only a QCoreApplication, leaves m_active false and touches no cursor.
    BusyCursor()
        : m_active(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_active)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    // Restores only when the constructor pushed a cursor, which keeps Qt's override-cursor stack
    // balanced.
    ~BusyCursor() {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time, popping an override that it never pushed.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_active;
};

// Accepts a letter or underscore followed by letters, digits, underscores or dollar signs. For
// example "PACIENTE" matches, while "X; DROP" or an empty string does not.
bool isIdentifier(const QString& name) {
    // The static regular expression is compiled once and reused on every call.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

} // namespace

// Left-pads with zeros up to QUANT characters, so "42" with 6 gives "000042". A longer string
// comes back whole, because rightJustified does not truncate by default.
QString RetZero(const QString& ZEROS, int QUANT) {
    return ZEROS.rightJustified(QUANT, QLatin1Char('0'));
}

// Maps a numeric bank code to a position in a list, and any code not listed gives 0. For example,
// 237 gives 5. fillBCIndex stores this result in CONTACOBR.BCIndex.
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
    // Only the first instance registers itself, so a later TDM does not take over instance().
    if (g_instance == nullptr)
        g_instance = this;
    // Builds a name such as "Tavorine-1" for the first instance and "Tavorine-2" for the next,
    // which is used with addDatabase and removeDatabase.
    m_connectionName = QStringLiteral("Tavorine-%1").arg(++g_connectionSerial);
    // The SQLite dialect stands in until AbreBancoDados chooses one from the path, so dialect
    // calls made before opening still have an object to use.
    m_dialect = SqlDialect::forDriver(QStringLiteral("QSQLITE"));
    // Captions are keyed by table or dataset name, and ProcessDataSet looks them up when it shows
    // the progress window.
    ProgressCaptions.insert(QStringLiteral("AGENDACONSULTA"),
                            QStringLiteral("Carregando registros dos agendamentos..."));
    ProgressCaptions.insert(QStringLiteral("MHorarioMarc"),
                            QStringLiteral("Carregando registros de horários..."));
    ProgressCaptions.insert(QStringLiteral("HORARIO"),
                            QStringLiteral("Carregando registros de profissionais..."));
    // The register datasets exist from construction on, even though no connection is open yet.
    createRegisterDataSets();
}

// Closes the datasets and removes the named connection before it drops the singleton pointer.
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

// Returns the existing dataset when the name is already registered; in that case the table
// argument is ignored. An empty table leaves the dataset's table name unset.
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

// Returns nullptr for a name that was never added.
TDataSet* TDM::dataSet(const QString& name) const {
    const auto it = m_dataSets.find(name);
    return it == m_dataSets.end() ? nullptr : it->second;
}

// ---- Connection

namespace {

// libpq refused the connection for want of a (right) password.
bool needsPassword(const QSqlError& error) {
    // libpq reports password problems only as message text, so the database and driver texts are
    // joined and searched case-insensitively.
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    return text.contains(QLatin1String("no password supplied"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("password authentication failed"), Qt::CaseInsensitive);
}

} // namespace

// Always starts from a closed state. A path that parses as a server address uses QPSQL, and
// anything else is taken as a SQLite file path. On failure the half-made connection is closed
// again, and m_openError keeps the reason for damagedOnOpen.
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
        // Adds a ten-second connect timeout only when the address gave none. For example, the
        // options ["sslmode=require"] become "sslmode=require;connect_timeout=10".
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
    // The pointer refers to the optional's own value and is used only during this call.
    if (!openConnection(server ? &*server : nullptr)) {
        FechaBD();
        return false;
    }
    return true;
}

// Opens m_db as already configured. For a server it first tries the remembered password, then asks
// the user for one for as long as the server rejects the password.
bool TDM::openConnection(const ServerAddress* server) {
    m_transaction = {};
    // The serial is bumped on every open, reconnect and close.
    ++m_connectionSerial;
    // Without libpq's password or service file the user types the password; it stays in
    // memory for this run only.
    if (server != nullptr)
        m_db.setPassword(server->rememberedPassword());
    bool opened = m_db.open();
    // Each pass goes through forgetPassword before prompting, and only a password that opened the
    // connection is passed to rememberPassword. Cancelling the dialog leaves the loop with opened
    // still false.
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
        // m_openError keeps the reason so that callers and damagedOnOpen can classify it after the
        // connection has been closed.
        m_openError = m_db.lastError();
        return false;
    }
    // Opening is lazy: read the catalogue now, so a damaged or foreign database shows here.
    QSqlQuery q(m_db);
    // Any failing session-setup statement fails the whole open, with that statement's error as the
    // reason.
    for (const QString& statement : m_dialect->sessionSetup()) {
        if (!q.exec(statement)) {
            m_openError = q.lastError();
            return false;
        }
    }
    // The journal, cache, network and permission steps apply to a local file only.
    if (server == nullptr)
        prepareLocalFile();
    return true;
}

void TDM::prepareLocalFile() {
    // Several workstations share the file over a network folder, where the write-ahead log
    // cannot work (it needs shared memory between them): the rollback journal is pinned, and
    // a file once switched to the log is switched back.
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) || !q.next() ||
        q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        qWarning("%s: the rollback journal could not be set (%s)", qPrintable(ArqABS),
                 qPrintable(q.lastError().text()));
    q.finish();
    // A larger page cache (64 MB instead of 2 MB) keeps a busy day's pages in memory between
    // the board's and the booking window's reads. The engine drops it by itself whenever
    // another workstation has written to the file.
    if (!q.exec(QStringLiteral("PRAGMA cache_size = -65536")))
        qWarning("%s: the page cache could not be set (%s)", qPrintable(ArqABS),
                 qPrintable(q.lastError().text()));
    q.finish();
    // The list is static, so it is shared by every instance and every reopen. Each path is warned
    // about at most once per run.
    static QStringList warned;
    if (!warned.contains(ArqABS) && isOnNetworkVolume(ArqABS)) {
        warned << ArqABS;
        qWarning("%s is on a network file system: its locks are only as reliable as the file "
                 "server's",
                 qPrintable(ArqABS));
    }
    // Patients' data: readable by the user only.
    if (QFileInfo(ArqABS).isFile() && !makePrivateFile(ArqABS))
        qWarning("%s: the file's permissions could not be restricted", qPrintable(ArqABS));
}

// Returns true at once when no loss was noted. It fails when no connection is configured or a
// transaction is still open. Otherwise it parses ArqABS again to choose between server and file,
// and reopens the same named connection.
bool TDM::reconnectIfLost() {
    if (!m_connectionLost)
        return true;
    if (!m_db.isValid())
        return false;
    // The open transaction's work went with the connection: its statements must fail until
    // it has ended, instead of going on outside any transaction.
    if (m_transaction.depth > 0)
        return false;
    const std::optional<ServerAddress> server = ServerAddress::parse(ArqABS);
    // The dead connection is closed before reopening, and the transaction state is cleared to
    // match.
    m_db.close();
    m_transaction = {};
    ++m_connectionSerial;
    if (!openConnection(server ? &*server : nullptr)) {
        qWarning("reconnection failed: %s", qPrintable(m_openError.text()));
        return false;
    }
    // The flag is cleared only after a successful reopen, so a failed attempt is retried by the
    // next statement.
    m_connectionLost = false;
    return true;
}

// Only errors that the dialect classifies as a lost connection set the flag; every other error
// leaves it alone.
void TDM::noteEngineError(const QSqlError& error) {
    if (m_dialect->isConnectionLost(error))
        m_connectionLost = true;
}

// True only when the last open failed and the dialect reads that failure as a damaged database.
// AbreBancoDados resets it on every attempt.
bool TDM::damagedOnOpen() const {
    return m_openError.isValid() && m_dialect->isDamaged(m_openError);
}

// Can be called repeatedly. Datasets and the board are closed before the connection, and m_db is
// reset before removeDatabase, because Qt warns when a connection is removed while a handle to it
// still exists.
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
    m_transaction = {};
    ++m_connectionSerial;
}

// Runs BEGIN, COMMIT and the like. A failure is stored in m_transactionError, may mark the
// connection lost, and is logged.
bool TDM::transactionStatement(const QString& sql) {
    QSqlQuery q(m_db);
    if (q.exec(sql))
        return true;
    m_transactionError = q.lastError();
    noteEngineError(m_transactionError);
    qWarning("%s: %s", qPrintable(sql), qPrintable(m_transactionError.text()));
    return false;
}

// Reconnects first when a loss was noted, and fails without running any statement when that is not
// possible or nothing is open. The BEGIN text comes from the dialect.
bool TDM::beginTransaction() {
    m_transactionError = QSqlError();
    if (m_connectionLost && !reconnectIfLost())
        return false;
    return Connected() && transactionStatement(m_dialect->beginWriteTransaction());
}

bool TDM::commitTransaction() {
    return transactionStatement(QStringLiteral("COMMIT"));
}

// A failed ROLLBACK is only logged, and the caller is not told.
void TDM::rollbackTransaction() {
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("ROLLBACK")))
        qWarning("rollback: %s", qPrintable(q.lastError().text()));
}

// Uses the ReportError callback when one is set. Otherwise it rethrows the exception to log its
// message, or "unknown error" for anything that is not a std::exception.
void TDM::reportError(std::exception_ptr error) {
    if (ReportError) {
        ReportError(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    } catch (...) {
        qWarning("unknown error");
    }
}

bool TDM::Connected() const {
    // Both checks are needed: a default handle is not valid, and a valid one may have failed to
    // open or may have been closed.
    return m_db.isValid() && m_db.isOpen();
}

QSqlQuery TDM::newQuery() {
    // The result of the reconnect is ignored, so the query may be bound to a closed connection;
    // ProcessaSQL checks Connected() before running anything.
    reconnectIfLost();
    return QSqlQuery(m_db);
}

QSqlRecord TDM::tableRecord(const QString& table) const {
    // The dialect maps the table name to the form in which the engine's catalogue stores it.
    return m_db.record(m_dialect->catalogName(table));
}

QStringList TDM::tableNames() const {
    // Names are upper-cased so that callers can compare them with upper-case names whatever case
    // the engine reports.
    QStringList names;
    for (const QString& t : m_db.tables(QSql::Tables))
        names << t.toUpper();
    return names;
}

// ---- Statements

void TDM::reportFailure(const QString& sql, const QSqlError& error) {
    // The statement and the engine's message; bound values are never logged.
    qWarning("SQL failed: %s\n  %s", qPrintable(sql), qPrintable(error.text()));
    // A lost connection is marked and announced only once, on the first failure. Later failures
    // stay silent until a reconnect succeeds and clears the flag.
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
    // m_inDamageReaction keeps a statement that fails inside OnDamaged from calling OnDamaged
    // again recursively.
    if (m_dialect->isDamaged(error) && !m_inDamageReaction) {
        m_inDamageReaction = true;
        if (OnDamaged)
            OnDamaged(ArqABS);
        m_inDamageReaction = false;
        return;
    }
    // An unreadable REDEUSERS table stops the workstation notices, through StopNotices when that
    // callback is set.
    if (m_dialect->isUnreadableTable(error) &&
        sql.contains(QLatin1String("REDEUSERS"), Qt::CaseInsensitive) && StopNotices)
        StopNotices();
}

// An empty lock statement means the engine needs no explicit lock, and that counts as success.
bool TDM::LockTableForWrite(const QString& table) {
    const QString lock = m_dialect->lockTableForWrite(table);
    if (lock.isEmpty())
        return true;
    QSqlQuery q = newQuery();
    return ProcessaSQL(q, lock, true);
}

// With exec true the result is released after success, for statements whose rows are not read;
// with false the caller reads rows with next(). Non-empty params are bound by position after the
// dialect converts them. It returns false with no error recorded when nothing is connected.
bool TDM::ProcessaSQL(QSqlQuery& query, const QString& sql, bool exec, const QVariantList& params) {
    // Releases the query's previous result before it is reused.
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
        // m_lastStatementError is the error that callers such as keepCodeMark and runUpgradeScript
        // wrap in their DataError.
        m_lastStatementError = error;
        query.finish();
        reportFailure(sql, error);
        return false;
    }
    if (exec)
        query.finish();
    return true;
}

// Runs the statements in order inside one Transaction on a single query. The first failure rolls
// back everything before it. A DataError thrown inside is logged and turned into false.
bool TDM::ProcessaScript(const QList<SqlStatement>& statements) {
    if (!Connected())
        return false;
    try {
        Transaction tr(*this);
        QSqlQuery q = newQuery();
        for (const SqlStatement& s : statements) {
            if (!ProcessaSQL(q, s.sql, true, s.params)) {
                tr.rollback();
                return false;
            }
        }
        return tr.commit();
    } catch (const DataError& e) {
        qWarning("%s", e.what());
        return false;
    }
}

// Reserves and returns the next code for a column as six or more digits. It aborts on a name that
// is not a plain identifier or on a stored value that is not numeric, and it throws DataError when
// reading or reserving fails.
QString TDM::Maximo(const QString& nmCampo, const QString& nmTabela, qlonglong above) {
    // Names cannot be bound: only plain identifiers get into the statement.
    if (!isIdentifier(nmCampo) || !isIdentifier(nmTabela))
        throw Abort();
    const schema::Table* t = schema::table(nmTabela);
    const schema::Column* c = t != nullptr ? t->column(nmCampo) : nullptr;
    // Only columns that the schema declares Integer or AutoInc use MAX. An unknown table or column
    // takes the text-ordered path.
    const bool numeric = c != nullptr && (c->type == schema::ColumnType::Integer ||
                                          c->type == schema::ColumnType::AutoInc);
    // Codes are text: order by length first, so "1000000" comes after "999999".
    const QString sql = numeric ? QStringLiteral("SELECT MAX(%1) FROM %2").arg(nmCampo, nmTabela)
                                : QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL ORDER BY "
                                                 "LENGTH(%1) DESC, %1 DESC LIMIT 1")
                                      .arg(nmCampo, nmTabela);
    QSqlQuery q = newQuery();
    if (!ProcessaSQL(q, sql, false))
        throw DataError(QStringLiteral("Não foi possível ler o último código de %1.").arg(nmTabela),
                        q.lastError());
    // No row or a NULL maximum gives an empty value, and highest stays 0.
    const QString value = q.next() ? q.value(0).toString().trimmed() : QString();
    q.finish();
    qlonglong highest = 0;
    if (!value.isEmpty()) {
        bool ok = false;
        highest = value.toLongLong(&ok);
        if (!ok)
            throw Abort();
    }
    // For example, if the table's highest code is 41 and above is 0, then highest is 41. A stored
    // mark of 45 stays 45 and becomes 46, giving "000046". A mark of 30 is replaced by 41 and
    // becomes 42, giving "000042".
    highest = std::max(highest, above);
    // The high-water mark outlives deleted records, so a deleted record's code (and what
    // still refers to it) never passes to a new one. One statement reserves the code, so two
    // workstations saving at once get different ones.
    const QVariantList names{nmTabela.toUpper(), nmCampo.toUpper()};
    // The insert makes sure the mark row exists and is a no-op when it already does. The update
    // then raises the mark and returns it through RETURNING, which q.next() must read.
    if (!ProcessaSQL(q, codeMarkRow(), true, names) ||
        !ProcessaSQL(q,
                     QStringLiteral("UPDATE ULTIMOCODIGO SET Ultimo = CASE WHEN Ultimo > ? THEN "
                                    "Ultimo ELSE ? END + 1 WHERE Tabela = ? AND Campo = ? "
                                    "RETURNING Ultimo"),
                     false, {highest, highest, names[0], names[1]}) ||
        !q.next())
        throw DataError(
            QStringLiteral("Não foi possível reservar um novo código de %1.").arg(nmTabela),
            q.lastError());
    const qlonglong next = q.value(0).toLongLong();
    q.finish();
    // Codes with more than six digits keep all of them, because RetZero does not truncate.
    return RetZero(QString::number(next), 6);
}

// ON CONFLICT needs a unique constraint on (Tabela, Campo) in ULTIMOCODIGO.
QString TDM::codeMarkRow() {
    return QStringLiteral("INSERT INTO ULTIMOCODIGO (Tabela, Campo, Ultimo) VALUES (?, ?, 0) ON "
                          "CONFLICT (Tabela, Campo) DO NOTHING");
}

// Only ever raises the mark. With a stored mark of 50, keeping code 40 changes nothing, while code
// 60 sets it to 60. Throws DataError when either statement fails.
void TDM::keepCodeMark(const QString& nmCampo, const QString& nmTabela, qlonglong code) {
    const QVariantList names{nmTabela.toUpper(), nmCampo.toUpper()};
    QSqlQuery q = newQuery();
    if (!ProcessaSQL(q, codeMarkRow(), true, names) ||
        !ProcessaSQL(q,
                     QStringLiteral("UPDATE ULTIMOCODIGO SET Ultimo = ? WHERE Tabela = ? AND "
                                    "Campo = ? AND Ultimo < ?"),
                     true, {code, names[0], names[1], code}))
        throw DataError(
            QStringLiteral("Não foi possível guardar o último código de %1.").arg(nmTabela),
            m_lastStatementError);
}

// ---- Creation and upgrade

QList<SqlStatement> TDM::creationScript(const schema::Table& table) const {
    // Structure statements carry no parameters. Each seed row then becomes one insert that binds
    // that row's values.
    QList<SqlStatement> script;
    for (const QString& s : m_dialect->createTableScript(table))
        script.append({s, {}});
    for (const QVariantList& row : table.seedRows)
        script.append({m_dialect->seedInsert(table), row});
    return script;
}

// Sets m_lastOutcome for each path; it stays NotConnected when opening fails, and also when
// creating a new database fails. The return value is whether the connection is still open at the
// end.
bool TDM::ConfigDB(const QString& path) {
    m_lastOutcome = ConfigOutcome::NotConnected;
    if (!AbreBancoDados(path))
        return false;

    const QStringList existing = tableNames();
    // A database with no tables at all is new, so the whole schema and its seed rows go in one
    // script.
    if (existing.isEmpty()) {
        QList<SqlStatement> script;
        for (const schema::Table& t : schema::tables())
            script += creationScript(t);
        if (!ProcessaScript(script)) {
            qWarning("database creation failed: %s", qPrintable(path));
            return false;
        }
        m_lastOutcome = ConfigOutcome::Created;
    } else if (const QStringList added = schema::upgradeTableOrder();
               upgradeDue() || !std::all_of(added.cbegin(), added.cend(), [&](const QString& t) {
                   return existing.contains(t.toUpper());
               })) {
        if (!upgrade()) {
            m_lastOutcome = ConfigOutcome::UpgradeFailed;
            // The connection is closed after a failed upgrade, so Connected() reports false to the
            // caller.
            FechaBD();
            return false;
        }
        m_lastOutcome = ConfigOutcome::Upgraded;
    } else {
        m_lastOutcome = ConfigOutcome::UpToDate;
    }

    // Runs after every successful open, create or upgrade; its own failure is ignored.
    forgetOldWorkstations();

    // EMPRESA is opened only while AlterarMenu runs. A failure there is logged and closed and does
    // not fail the configuration.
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

// Counts as due when VERSAO is missing, when the version query fails, or when any row holds a
// NumVers different from the running version.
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

// Returns false with m_upgradeError set. Its message comes from the exception, and its condition
// comes from the dialect for a DataError. It is widened to StructureInUse when the table is locked
// or GetDBConnectionsCount reports more than one connection.
bool TDM::upgrade() {
    m_upgradeError = {};
    // One unit: a step that fails undoes every step before it (the structure statements are
    // transactional on both engines), and the version stays unstamped so the next start
    // tries again.
    try {
        Transaction tr(*this);
        createMissingTables();
        runColumnChecks();
        if (!tr.commit())
            throw DataError(QStringLiteral("A atualização da estrutura não foi concluída."),
                            m_transactionError);
    } catch (const std::exception& e) {
        m_upgradeError.message = QString::fromUtf8(e.what());
        if (const auto* data = dynamic_cast<const DataError*>(&e))
            m_upgradeError.condition = m_dialect->engineError(data->sqlError()).condition;
        // Other workstations hold the database (or lock the structure at this very moment):
        // they must close the program before the upgrade can complete.
        if (m_upgradeError.condition == EngineCondition::TableLocked ||
            (GetDBConnectionsCount && GetDBConnectionsCount() > 1))
            m_upgradeError.condition = EngineCondition::StructureInUse;
        qWarning("upgrade of %s failed: %s", qPrintable(ArqABS), e.what());
        return false;
    }
    return true;
}

// Turns a failed script into a DataError carrying the last statement's error, so that upgrade's
// transaction unwinds. An empty list runs no statement.
void TDM::runUpgradeScript(const QList<SqlStatement>& script, const QString& what) {
    if (!ProcessaScript(script))
        throw DataError(
            QStringLiteral("Falha na atualização da estrutura do banco de dados (%1).").arg(what),
            m_lastStatementError);
}

// Table names are read again on each pass, so a table created earlier in the loop is not created
// twice.
void TDM::createMissingTables() {
    for (const QString& name : schema::upgradeTableOrder()) {
        if (tableNames().contains(name.toUpper()))
            continue;
        const schema::Table* t = schema::table(name);
        runUpgradeScript(creationScript(*t), name);
        // PAGAMENTOS is filled from COBRANCAS only at the moment it is created, so the carry-over
        // happens once.
        if (name == QLatin1String("PAGAMENTOS"))
            carryOverCharges();
    }
}

// Also replaces the member FieldsList with the upper-cased column names, and returns a copy of it.
QStringList TDM::columnNames(const QString& table) {
    FieldsList.clear();
    const QSqlRecord rec = tableRecord(table);
    for (int i = 0; i < rec.count(); ++i)
        FieldsList << rec.fieldName(i).toUpper();
    return FieldsList;
}

// In each check one tested column stands for its whole group. When it is present the check is
// skipped; otherwise only the listed columns that are absent are added.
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
        // SQLText is left holding the first statement of the script, or an empty string when there
        // is none.
        SQLText = script.isEmpty() ? QString() : script.first().sql;
        runUpgradeScript(script, check.table);
        // Once the CONTACOBR columns are added, BCIndex is filled from each account's bank number.
        if (check.table == QLatin1String("CONTACOBR"))
            fillBCIndex();
        // Each newly added search-key column is filled from the column named in keyOf.
        for (const schema::Column& c : missing)
            if (!c.keyOf.isEmpty())
                fillSearchKeys(*t, c);
    }

    // Indexes declared since the file was made.
    QSqlQuery indexes = newQuery();
    QStringList present;
    // If the index listing fails, present stays empty and every declared index is attempted.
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
    runUpgradeScript(missingIndexes, QStringLiteral("índices"));

    // Older user tables kept pictures in a text column.
    if (tables.contains(QStringLiteral("UCTABUSERS"))) {
        QSqlQuery q = newQuery();
        int stored = 0;
        // The stored version loses its dots before the integer conversion, so "2.3.1" becomes 231.
        // A missing row leaves 0.
        if (ProcessaSQL(q, QStringLiteral("SELECT NumVers FROM VERSAO"), false) && q.next())
            stored = q.value(0).toString().remove(QLatin1Char('.')).toInt();
        q.finish();
        const QSqlRecord users = tableRecord(QStringLiteral("UCTabUsers"));
        const int image = users.indexOf(QStringLiteral("UCImage"));
        // Converts only when the database is older than the binary-image version, the column
        // exists, and the driver does not already report it as a byte array.
        if (stored < schema::UserImageBinaryVersion && image >= 0 &&
            users.field(image).metaType().id() != QMetaType::QByteArray) {
            QList<SqlStatement> script;
            for (const QString& s : m_dialect->makeBinaryColumn(QStringLiteral("UCTabUsers"),
                                                                QStringLiteral("UCImage")))
                script.append({s, {}});
            if (!script.isEmpty())
                runUpgradeScript(script, QStringLiteral("UCTabUsers"));
        }
    }
}

// Each account's bank text is trimmed and read as a number. " 341" gives 341 and so index 6, while
// text that is not numeric gives 0 and so index 0. All the updates then run as one script.
void TDM::fillBCIndex() {
    QSqlQuery read = newQuery();
    if (!ProcessaSQL(read, QStringLiteral("SELECT ChaveContaCorrente, Banco FROM CONTACOBR"),
                     false))
        throw DataError(QStringLiteral("Não foi possível ler as contas de cobrança."),
                        m_lastStatementError);
    QList<SqlStatement> updates;
    while (read.next())
        updates.append(
            {QStringLiteral("UPDATE CONTACOBR SET BCIndex = ? WHERE ChaveContaCorrente = ?"),
             {bankListIndex(read.value(1).toString().trimmed().toInt()), read.value(0)}});
    read.finish();
    runUpgradeScript(updates, QStringLiteral("CONTACOBR"));
}

// Rows are matched by the dialect's row identity. Rows whose source value is NULL are skipped, so
// their keys are left unset.
void TDM::fillSearchKeys(const schema::Table& table, const schema::Column& key) {
    const QString id = m_dialect->rowIdentity();
    QSqlQuery read = newQuery();
    if (!ProcessaSQL(read, QStringLiteral("SELECT %1, %2 FROM %3").arg(id, key.keyOf, table.name),
                     false))
        throw DataError(QStringLiteral("Não foi possível ler a tabela %1.").arg(table.name),
                        m_lastStatementError);
    QList<SqlStatement> updates;
    const QString update =
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table.name, key.name, id);
    while (read.next())
        if (!read.value(1).isNull())
            updates.append(
                {update, {SqlDialect::searchKey(read.value(1).toString()), read.value(0)}});
    read.finish();
    runUpgradeScript(updates, table.name);
}

// Copies each selected COBRANCAS row into PAGAMENTOS, as one row for a single charge or one row
// per instalment for a series. The instalments of a series are tied together through CodRecor, and
// the whole carry-over runs inside one Transaction.
void TDM::carryOverCharges() {
    using schema::ColumnType;
    const SqlDialect& d = *m_dialect;
    const QString insert = QStringLiteral(
        "INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, DataPagto, "
        "ChaveCobr, DataVenc) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // Always throws, and never returns to the caller.
    const auto failed = [this](const char* what) {
        throw DataError(QStringLiteral("Não foi possível transferir as cobranças para o controle "
                                       "de pagamentos (%1).")
                            .arg(QLatin1String(what)),
                        m_lastStatementError);
    };

    // Every charge or none: a failed write stops the carry-over and undoes it.
    Transaction tr(*this);
    QSqlQuery read = newQuery();
    QSqlQuery write = newQuery();
    QSqlQuery first = newQuery();
    // "NumRegCobr <> 1" sorts false before true, so single charges come first, each group ordered
    // by ChaveBoleto.
    if (!ProcessaSQL(read,
                     QStringLiteral("SELECT BOL_CODCLIENTE, NomeSacado, ValorBoleto, ValorPago, "
                                    "DataDoc, DataPagamento, DataVencimento, ChaveBoleto, "
                                    "Periodo, NumRegCobr FROM COBRANCAS "
                                    "WHERE NumRegCobr = 1 OR (CAST(Periodo AS INTEGER) <> 0 AND "
                                    "NumRegCobr > 1) ORDER BY NumRegCobr <> 1, ChaveBoleto"),
                     false))
        failed("leitura");
    while (read.next()) {
        const QDate due = d.fromDatabase(read.value(6), ColumnType::Date).toDate();
        const QVariant paidOn = d.fromDatabase(read.value(5), ColumnType::Date);
        const int count = read.value(9).toInt();
        // A charge with more than one registered instalment counts as a series.
        const bool series = count > 1;
        const int period = read.value(8).toString().trimmed().toInt();
        // A charge of N instalments owes its value once: split exactly, the paid value laid
        // over the instalments in order.
        const QList<Money> values =
            splitEvenly(Money::fromCents(read.value(2).toLongLong()), series ? count : 1);
        // A NULL paid value leaves paid empty, and every row written for that charge gets a NULL
        // ValorPago.
        const QList<Money> paid =
            read.value(3).isNull()
                ? QList<Money>()
                : fillInOrder(Money::fromCents(read.value(3).toLongLong()), values);
        for (int k = 0; k < values.size(); ++k) {
            // In a series, an instalment with nothing laid on it gets no payment date, while a
            // single charge always keeps its original payment date.
            const bool anyPaid = !paid.isEmpty() && !paid[k].isZero();
            const QVariantList entry{read.value(0),
                                     read.value(1),
                                     values[k].cents(),
                                     paid.isEmpty() ? QVariant() : QVariant(paid[k].cents()),
                                     d.fromDatabase(read.value(4), ColumnType::Date),
                                     series && !anyPaid ? QVariant() : paidOn,
                                     read.value(7),
                                     series ? RetornaDataPeriodo(period, k + 1, due) : due};
            if (!ProcessaSQL(write, insert, true, entry))
                failed("gravação");
        }
        if (!series)
            continue;
        const QVariant charge = read.value(7);
        // The lowest PAGAMENTOS key written for this charge is then set as CodRecor on every row
        // of the charge.
        if (!ProcessaSQL(first,
                         QStringLiteral("SELECT MIN(Chave) FROM PAGAMENTOS WHERE ChaveCobr = ?"),
                         false, {charge}) ||
            !first.next())
            failed("leitura");
        const QVariant seriesKey = first.value(0);
        first.finish();
        if (!ProcessaSQL(write,
                         QStringLiteral("UPDATE PAGAMENTOS SET CodRecor = ? WHERE ChaveCobr = ?"),
                         true, {seriesKey, charge}))
            failed("gravação");
    }
    read.finish();
    if (!tr.commit())
        failed("gravação");
}

// Deletes workstation rows that were not updated today, or that lack a computer id or an update
// time. Its failure is ignored.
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
    // For the board dataset, notices are stopped and the main window is disabled around the
    // reopen. restore runs both after a normal open and before an exception is rethrown.
    if (&Table == BoardDataSet) {
        if (StopNotices)
            StopNotices();
        WinDisable();
        // Whatever the query does, the main window and the notices come back: a failed
        // reopen must not leave the program disabled and deaf to the other workstations.
        const auto restore = [this, &Table] {
            if (Table.Active())
                Table.Close();
            WinEnable();
            if (StartNotices)
                StartNotices();
        };
        try {
            Table.Open();
        } catch (...) {
            restore();
            throw;
        }
        restore();
        return;
    }
    // Any other dataset is simply closed and opened again to re-read it.
    Table.Close();
    Table.Open();
}

// Opens the dataset and closes it straight away.
void TDM::AbreFecha(TDataSet& Table) {
    Table.Open();
    Table.Close();
}

// Returns at once for a zero or negative count, which also avoids dividing by zero. The
// multiplication is done in 64 bits, so Numero * 100 cannot overflow an int. For example, row 250
// of 1000 gives 25.
void TDM::ProcessDataSet(const QString& Tabela, int Numero, int Quantidade) {
    if (Quantidade <= 0)
        return;
    const int percent = static_cast<int>(static_cast<qint64>(Numero) * 100 / Quantidade);
    // The window is redrawn (and the events let through) at the first and the last row, and
    // in between at most every 40 ms: redrawing it for every row of a busy day costs more than
    // reading the rows. (The progress window belongs to the interface thread, the only caller.)
    static QElapsedTimer lastUpdate;
    // Rows after the first and before 100% are skipped while less than 40 ms has passed. The timer
    // is static, so it is shared by every caller.
    if (Numero > 1 && percent < 100 && lastUpdate.isValid() && lastUpdate.elapsed() < 40)
        return;
    lastUpdate.start();
    Interaction& ui = interaction();
    // The dialog is shown only while work remains, so a first call already at 100% does not open
    // it.
    if (percent < 100 && !ui.progressVisible())
        ShowDialogProgress(false, false);
    if (ui.progressVisible()) {
        const QString label =
            QStringLiteral("Processando registro Nº: %1 de %2").arg(Numero).arg(Quantidade);
        // Looks first for a caption under the given name, then under the table name of the dataset
        // with that name. For example, a dataset whose table is HORARIO gets that table's caption.
        QString caption = ProgressCaptions.value(Tabela);
        if (caption.isEmpty()) {
            if (const TDataSet* ds = dataSet(Tabela))
                caption = ProgressCaptions.value(ds->tableName());
        }
        // With no caption, the row count becomes the caption and the label shows what remains. Row
        // 250 of 1000 gives "Registros restantes: 750".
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
    // At 100% the dialog closes and the status progress is reset to 0.
    if (percent >= 100) {
        CloseDialogProgress();
        if (StatusProgress)
            StatusProgress(0);
    }
}

void TDM::WinDisable() {
    // Records whether a main window was present, so that WinEnable re-enables only a window that
    // this call disabled.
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
