#pragma once

#include "data/dataset.h"
#include "data/dialect.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <map>
#include <memory>

// One statement with its bound values.
struct SqlStatement {
    QString sql;
    QVariantList params;
};

// The data module: the connection to the database, the named datasets of the program and the
// routines through which the rest of the program talks to the database. Created at start and
// kept for the whole run.
struct ServerAddress;

class TDM : public QObject {
    Q_OBJECT

public:
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The data module of the run, or nullptr before it exists.
    static TDM* instance();

    // ---- Connection
    // Opens the database `path`: a SQLite file (created when missing), or the PostgreSQL
    // database of a server address (postgresql://user@host:port/dbname, see ServerAddress).
    // The one place where the connection is opened. False when it cannot be opened.
    bool AbreBancoDados(const QString& path);
    // Closes the database (datasets included).
    void FechaBD();
    bool Connected() const;
    // Why the last AbreBancoDados failed; damagedOnOpen() when the file is damaged.
    QSqlError lastOpenError() const { return m_openError; }
    bool damagedOnOpen() const;
    QString ArqABS;
    QSqlDatabase& IBD() { return m_db; }
    // The columns of a stored table (empty when there is no such table).
    QSqlRecord tableRecord(const QString& table) const;
    const SqlDialect& dialect() const { return *m_dialect; }

    // Opens the database `path` and brings it to the current structure: a new file gets every
    // table and its seed rows; an older one gets what it lacks. False when not connected.
    bool ConfigDB(const QString& path);
    // What the last ConfigDB did.
    enum class ConfigOutcome { NotConnected, Created, UpToDate, Upgraded, UpgradeFailed };
    ConfigOutcome lastConfigOutcome() const { return m_lastOutcome; }
    // Why the last structure upgrade failed (UpgradeFailed): for the error handler.
    ErrorInfo lastUpgradeError() const { return m_upgradeError; }

    // Inside a transaction: keeps other connections' writes of `table` out until it ends
    // (nothing to do where the write transaction does so already). False when the engine
    // refuses (it has been reported).
    bool LockTableForWrite(const QString& table);
    // ---- Statements
    // Runs one statement on `query`: executes it (`exec`, the query is closed afterwards) or
    // opens it (the query stays open for reading). Values are bound, never pasted into the
    // text. No engine error escapes; the result says whether the statement succeeded. A
    // damaged file calls OnDamaged; an unreadable workstation table calls StopNotices.
    bool ProcessaSQL(QSqlQuery& query, const QString& sql, bool exec,
                     const QVariantList& params = {});
    // Runs the statements in one transaction; on the first failure rolls all of them back.
    bool ProcessaScript(const QList<SqlStatement>& statements);
    // A query on the data module's connection (connected again first when the server
    // connection was lost).
    QSqlQuery newQuery();
    // Notes an engine error met outside ProcessaSQL (a lost connection is restored by the
    // next statement).
    void noteEngineError(const QSqlError& error);
    // The server connection was lost and is restored by the next statement.
    bool connectionLost() const { return m_connectionLost; }
    // Connects again when the server connection was lost; true when connected.
    bool reconnectIfLost();

    // Reserves the next code for column `nmCampo` of table `nmTabela`: one above the highest
    // stored and the highest ever given (kept in ULTIMOCODIGO, so a deleted record's code is
    // never given again), padded to six digits ("000001" for a new table). Each call gives
    // another code, also to two workstations at once; run it in the inserting transaction so
    // a failed insert gives its code back. Throws Abort when the highest stored value is not
    // a number (the save that needed it stops silently), DataError when the engine fails.
    // Keeps the high-water mark of the column at least at `code` (a record given its code
    // some other way is being deleted: its code must not come back).
    void keepCodeMark(const QString& nmCampo, const QString& nmTabela, qlonglong code);
    // `above`: the code given must be higher (a code found taken by a retried save).
    QString Maximo(const QString& nmCampo, const QString& nmTabela, qlonglong above = 0);

    // ---- Datasets
    // Creates (or returns) the named dataset.
    TDataSet* addDataSet(const QString& name, const QString& table = {});
    TDataSet* dataSet(const QString& name) const;
    QList<TDataSet*> dataSets() const;
    TDataSet* TBEspec = nullptr;
    TDataSet* TBConv = nullptr;
    TDataSet* TBProfiss = nullptr;
    TDataSet* TBPacient = nullptr;
    TDataSet* TBCobr = nullptr;
    TDataSet* TBRelat = nullptr;
    TDataSet* TBTipCons = nullptr;
    TDataSet* CadEmp = nullptr;
    TDataSet* CadVers = nullptr;
    // The appointment board's dataset, set by the board.
    TDataSet* BoardDataSet = nullptr;

    // Closes and reopens the dataset (the board's with the notices stopped and the main
    // window disabled; both are restored afterwards, also when the reopen fails).
    void FechaAbre(TDataSet& Table);
    // Opens and closes the dataset, running its open hooks.
    void AbreFecha(TDataSet& Table);
    // Progress of a dataset processed row by row (Numero of Quantidade).
    void ProcessDataSet(const QString& Tabela, int Numero, int Quantidade);
    // The progress caption of a dataset (by dataset or table name).
    QHash<QString, QString> ProgressCaptions;

    void WinDisable();
    void WinEnable();
    bool WinOpen = false;

    // The open transaction of the connection (see Transaction).
    struct TransactionState {
        int depth = 0;
        bool doomed = false; // an inner scope rolled back: the outer one must not commit
    };
    TransactionState& transactionState() { return m_transaction; }
    // Changes whenever the connection is closed, opened or replaced.
    quint64 connectionSerial() const { return m_connectionSerial; }
    // The statements that begin, commit and roll back the connection's transaction; false
    // when the engine refused.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();
    // An error met outside any command (a grid reading its rows): reported, never thrown.
    std::function<void(std::exception_ptr)> ReportError;
    void reportError(std::exception_ptr error);

    // ---- Hooks filled by other parts of the program
    std::function<void()> AlterarMenu; // menu captions from the clinic's data
    std::function<void()> StopNotices; // stop the network notifications
    // Stop them and wait until the receiver (and its connection) has ended.
    std::function<void()> StopNoticesAndWait;
    std::function<void()> StartNotices;            // restart them
    std::function<bool()> MainWindowPresent;       // the main window exists
    std::function<void(bool)> EnableMainWindow;    // enable (and focus) or disable it
    std::function<void(int)> StatusProgress;       // status-bar progress, 0..100
    std::function<void()> InicialConfig;           // configuration pass after a reopening
    std::function<void(const QString&)> OnDamaged; // reaction to a damaged file
    // Access and multi-user: whether the user may run the command of that menu item (after
    // the user check; refuses by itself), the access log line, the number of workstations
    // connected to the file.
    std::function<bool(const QString& item)> UserMayRun;
    std::function<void(const QString& item, const QString& menu)> LogAccess;
    std::function<int()> GetDBConnectionsCount;
    // Start-up: reopen the database of the settings; the selection of a database file; the
    // backup choices; the end of the program.
    std::function<void()> ReabreBancoDados;
    std::function<void()> SelBDOPC;
    std::function<void()> BackUpOptions;
    std::function<void()> EndProgram;
    // The running version; the build's version unless set.
    QString runningVersion;

    // Last composed statement of the structure upgrade.
    QString SQLText;
    // Column names read by the structure upgrade.
    QStringList FieldsList;

private:
    bool openConnection(const ServerAddress* server);
    // Runs BEGIN, COMMIT or ROLLBACK; keeps and logs why it failed.
    bool transactionStatement(const QString& sql);
    // Journal mode, network-share warning and permissions of a database file just opened.
    void prepareLocalFile();
    bool upgradeDue();
    static QString codeMarkRow();
    // Brings an older database to the current structure in one transaction; false (nothing
    // changed) when a step failed or other workstations hold the database.
    bool upgrade();
    // Runs a step of the upgrade; throws DataError when it fails.
    void runUpgradeScript(const QList<SqlStatement>& script, const QString& what);
    void createMissingTables();
    void runColumnChecks();
    // Fills a search-key column added by the upgrade from the column it folds.
    void fillSearchKeys(const schema::Table& table, const schema::Column& key);
    void fillBCIndex();
    void carryOverCharges();
    void forgetOldWorkstations();
    QStringList columnNames(const QString& table);
    QStringList tableNames() const;
    void createRegisterDataSets();
    void reportFailure(const QString& sql, const QSqlError& error);
    QList<SqlStatement> creationScript(const schema::Table& table) const;

    QString m_connectionName;
    QSqlDatabase m_db;
    std::unique_ptr<SqlDialect> m_dialect;
    std::map<QString, TDataSet*> m_dataSets;
    ConfigOutcome m_lastOutcome = ConfigOutcome::NotConnected;
    bool m_inDamageReaction = false;
    bool m_connectionLost = false;
    QSqlError m_openError;
    TransactionState m_transaction;
    quint64 m_connectionSerial = 0;
    // Why the last transaction statement failed.
    QSqlError m_transactionError;
    QSqlError m_lastStatementError;
    ErrorInfo m_upgradeError;

public:
    QSqlError lastTransactionError() const { return m_transactionError; }
    // The engine's error of the last statement ProcessaSQL ran that failed.
    QSqlError lastStatementError() const { return m_lastStatementError; }
};

// TEXT left-padded with "0" to QUANT characters; a longer text is returned unchanged.
QString RetZero(const QString& ZEROS, int QUANT);

// The bank list index of a bank number (0 for a bank not in the list).
int bankListIndex(int bankNumber);
