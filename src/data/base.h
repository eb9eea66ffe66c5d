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
    enum class ConfigOutcome { NotConnected, Created, UpToDate, Upgraded };
    ConfigOutcome lastConfigOutcome() const { return m_lastOutcome; }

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

    // The next code for column `nmCampo` of table `nmTabela`: one above the highest, padded
    // to six digits ("000001" for an empty table). Throws Abort when the highest value is
    // not a number, so the save that needed it stops silently.
    QString Maximo(const QString& nmCampo, const QString& nmTabela);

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
    // window disabled; the caller runs WinEnable).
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

    // Transaction depth of the connection (see Transaction).
    int transactionDepth = 0;

    // ---- Hooks filled by other parts of the program
    std::function<void()> AlterarMenu;             // menu captions from the clinic's data
    std::function<void()> StopNotices;             // stop the network notifications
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
    bool upgradeDue();
    void createMissingTables();
    void runColumnChecks();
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
};

// TEXT left-padded with "0" to QUANT characters; a longer text is returned unchanged.
QString RetZero(const QString& ZEROS, int QUANT);

// The bank list index of a bank number (0 for a bank not in the list).
int bankListIndex(int bankNumber);
