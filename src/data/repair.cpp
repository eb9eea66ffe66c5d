#include "data/repair.h"

#include "core/brformat.h"
#include "core/databasefile.h"
#include "core/listcomp.h"
#include "core/machineid.h"
#include "core/privatefiles.h"
#include "core/serveraddress.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dialect.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

namespace {

int g_serial = 0;

// Why a repair stopped, in the user's words; the engine's own words go to the log only.
QString stopped(const QString& reason, const QString& detail) {
    qWarning("repair stopped: %s: %s", qPrintable(reason), qPrintable(detail));
    return reason;
}
// A repair flow is running: damage met by its own statements starts no second repair.
bool g_repairing = false;

class RepairingScope {
public:
    RepairingScope()
        : m_previous(g_repairing) {
        g_repairing = true;
    }
    ~RepairingScope() { g_repairing = m_previous; }
    RepairingScope(const RepairingScope&) = delete;
    RepairingScope& operator=(const RepairingScope&) = delete;

private:
    bool m_previous;
};

// A connection of its own, removed with the object. It waits for another workstation's lock
// as long as the data module's connection does.
class Connection {
public:
    Connection(const QString& path, bool readOnly)
        : m_name(QStringLiteral("Tavorine-repair-%1").arg(++g_serial)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
        if (readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        m_ok = db.open();
    }
    ~Connection() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return m_ok; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_ok = false;
};

struct Object {
    QString type;
    QString name;
    QString sql;
};

// The tables and indexes of the file; nullopt when its catalogue cannot be read (then no table
// can be found in it either).
std::optional<QList<Object>> catalogue(const QSqlDatabase& db, QString* error) {
    QList<Object> objects;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"))) {
        while (q.next())
            objects.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        if (q.lastError().type() == QSqlError::NoError)
            return objects;
    }
    *error = q.lastError().text();
    return std::nullopt;
}

// What copying one table did.
struct TableCopy {
    qint64 copied = 0;
    qint64 lost = 0;
    bool damaged = false;    // some rows could not be read
    bool lossCounted = true; // `lost` is the table's own count less the rows copied
    QString error;           // the copy cannot be trusted: the repair stops
};

// Copies the rows of `table` that can be read. A damaged page that the ordered scan meets is
// passed row by row; the rows on it are lost. A table of which no row can be read, whose end
// cannot be found, or whose rows cannot be written stops the repair.
TableCopy copyTable(const QSqlDatabase& from, const QSqlDatabase& to, const QString& table) {
    TableCopy result;
    const QSqlRecord rec = to.record(table);
    QStringList columns;
    QStringList marks{QStringLiteral("?")};
    for (int i = 0; i < rec.count(); ++i) {
        columns << rec.fieldName(i);
        marks << QStringLiteral("?");
    }
    const QString list = columns.join(QStringLiteral(", "));
    // Names come from the file's own catalogue, never from input.
    QSqlQuery insert(to);
    if (!insert.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (rowid, %2) VALUES (%3)")
                            .arg(table, list, marks.join(QStringLiteral(", "))))) {
        result.error = stopped(QStringLiteral("a tabela %1 não pôde ser recriada").arg(table),
                               insert.lastError().text());
        return result;
    }
    auto write = [&](const QSqlQuery& row) {
        for (int i = 0; i <= columns.size(); ++i)
            insert.addBindValue(row.value(i));
        if (!insert.exec()) {
            result.error = stopped(QStringLiteral("os registros da tabela %1 não puderam ser "
                                                  "gravados no arquivo reparado")
                                       .arg(table),
                                   insert.lastError().text());
            return false;
        }
        // A row refused as a duplicate of one already copied is not in the repaired file.
        if (insert.numRowsAffected() > 0)
            ++result.copied;
        return true;
    };

    // The table's own count, read through an index when it has one, so that it usually
    // survives a damaged table page.
    qint64 expected = -1;
    {
        QSqlQuery count(from);
        if (count.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) && count.next())
            expected = count.value(0).toLongLong();
    }
    QSqlQuery maxQuery(from);
    qint64 maxRow = -1;
    if (maxQuery.exec(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(table)) && maxQuery.next())
        maxRow = maxQuery.value(0).isNull() ? 0 : maxQuery.value(0).toLongLong();
    maxQuery.finish();

    const auto finish = [&] {
        if (result.damaged && result.copied == 0 && result.error.isEmpty())
            result.error = QStringLiteral("nenhum registro da tabela %1 pôde ser lido").arg(table);
        if (expected >= 0)
            result.lost = qMax<qint64>(0, expected - result.copied);
        else
            result.lossCounted = !result.damaged;
        return result;
    };

    qint64 next = std::numeric_limits<qint64>::min();
    QSqlQuery scan(from);
    scan.setForwardOnly(true);
    QSqlQuery probe(from);
    probe.setForwardOnly(true);
    probe.prepare(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid = ?").arg(list, table));
    for (;;) {
        // Read in order from `next`; a damaged page stops the scan.
        scan.prepare(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= ? ORDER BY rowid")
                         .arg(list, table));
        scan.addBindValue(next);
        if (scan.exec()) {
            while (scan.next()) {
                if (!write(scan))
                    return result;
                next = scan.value(0).toLongLong() + 1;
            }
            if (scan.lastError().type() == QSqlError::NoError)
                return finish();
        }
        result.damaged = true;
        scan.finish();
        if (maxRow < 0) {
            // Without the table's last row id nothing tells how far the damage reaches.
            result.error = QStringLiteral("o fim da tabela %1 não pôde ser lido").arg(table);
            return result;
        }
        // Row by row past the damage, until a row reads again.
        if (next == std::numeric_limits<qint64>::min())
            next = 1;
        bool resumed = false;
        while (next <= maxRow && !resumed) {
            probe.addBindValue(next);
            if (probe.exec() && probe.next()) {
                if (!write(probe))
                    return result;
                resumed = true;
            }
            probe.finish();
            ++next;
        }
        if (!resumed)
            return finish();
    }
}

// The repaired file holds what was copied: sound, every table with its rows, the version
// readable. Empty when it does; else what is wrong.
QString proveRepaired(const QString& path, const QMap<QString, qint64>& rows) {
    QStringList problems;
    if (!VerificaBancoDados(path, &problems))
        return stopped(
            QStringLiteral("o arquivo reparado não passou na verificação de integridade"),
            problems.join(QStringLiteral("; ")));
    Connection c(path, true);
    if (!c.ok())
        return QStringLiteral("o arquivo reparado não pôde ser aberto");
    QSqlQuery q(c.db());
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(it.key())) || !q.next() ||
            q.value(0).toLongLong() != it.value())
            return QStringLiteral("a tabela %1 do arquivo reparado não confere com a cópia")
                .arg(it.key());
        q.finish();
    }
    const bool hasVersion = std::any_of(rows.keyBegin(), rows.keyEnd(), [](const QString& t) {
        return t.compare(QLatin1String("VERSAO"), Qt::CaseInsensitive) == 0;
    });
    if (hasVersion && !q.exec(QStringLiteral("SELECT NumVers FROM VERSAO")))
        return QStringLiteral("a versão do arquivo reparado não pôde ser lida");
    return {};
}

// A name beside `path` that no earlier kept original has (two repairs may meet in a second).
QString backupName(const QString& path) {
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = info.dir().filePath(
        QStringLiteral("%1-danificado-%2.%3").arg(info.completeBaseName(), stamp, info.suffix()));
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = info.dir().filePath(QStringLiteral("%1-danificado-%2-%3.%4")
                                       .arg(info.completeBaseName(), stamp)
                                       .arg(n)
                                       .arg(info.suffix()));
    return name;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString otherWorkstationsNotice(int others) {
    return DatabaseFile::otherWorkstationsNotice(others, schema::programTitle());
}

// The other workstations recorded today in the file's workstation table (this one left out),
// read on a connection of its own since the data module's is closed by now. A table that
// cannot be read counts none: no workstation can be working on such a file either.
int otherWorkstationsOnFile(const QString& path) {
    if (ServerAddress::isServer(path) || !QFileInfo(path).isFile())
        return 0;
    Connection c(path, true);
    if (!c.ok())
        return 0;
    SqliteDialect dialect;
    QSqlQuery q(c.db());
    q.prepare(QStringLiteral("SELECT COUNT(DISTINCT ComputerID) FROM REDEUSERS WHERE ComputerID "
                             "IS NOT NULL AND ComputerID <> ? AND %1 = ?")
                  .arg(dialect.dateOf(QStringLiteral("LastUpdate"))));
    q.addBindValue(MaquinaID());
    q.addBindValue(dialect.toDatabase(QDate::currentDate()));
    if (!q.exec() || !q.next()) {
        qWarning("repair: workstations of %s not readable: %s", qPrintable(path),
                 qPrintable(q.lastError().text()));
        return 0;
    }
    return q.value(0).toInt();
}

// The notice receiver's connection and the data module's closed.
void closeEveryConnection(TDM& dm) {
    if (dm.StopNoticesAndWait)
        dm.StopNoticesAndWait();
    else if (dm.StopNotices)
        dm.StopNotices();
    dm.FechaBD();
}

// Repairs the closed file `path` when no other workstation holds it and tells the user the
// outcome. True when repaired.
bool repairClosedFile(TDM& dm, const QString& path) {
    if (const int others = otherWorkstationsOnFile(path); others > 0) {
        ExibeMensagem(otherWorkstationsNotice(others), mtInformation, mbOK);
        return false;
    }
    const RepairReport report = RepairWithProgress(dm, QStringLiteral("Por favor aguarde!"));
    ExibeMensagem(RepairOutcomeNotice(report), mtInformation, mbOK);
    return report.ok;
}

// Opens the database again after a repair (or a refused one).
void reopen(TDM& dm, const QString& path) {
    if (dm.ReabreBancoDados) {
        dm.ReabreBancoDados();
        return;
    }
    dm.ConfigDB(path);
    if (dm.InicialConfig)
        dm.InicialConfig();
}

// The damaged-file choices as the list index (0 backup, 1 repair, 2 another file); nullopt
// when cancelled. "&BackUp" is offered only when the backup choices exist.
std::optional<int> damagedFileChoice(const TDM& dm) {
    TComponentes* controller = TComponentes::instance();
    if (controller == nullptr)
        return std::nullopt;
    const QString listName = QStringLiteral("DecryptErrorOPC");
    if (dm.BackUpOptions) {
        if (!GroupBoxDialog(listName, 0, 2))
            return std::nullopt;
        return controller->GBDItem2;
    }
    QList<OptionListEntry> lists = controller->ListGroupBox;
    for (OptionListEntry& entry : lists) {
        if (entry.name != listName)
            continue;
        QStringList lines = entry.text.split(QLatin1Char('\n'));
        // The caption, then "&BackUp".
        if (lines.size() > 1 && lines.at(1) == QLatin1String("&BackUp"))
            lines.removeAt(1);
        entry.text = lines.join(QLatin1Char('\n'));
    }
    if (!GroupBoxDialog(listName, lists, 0, 2) || controller->GBDItem2 < 0)
        return std::nullopt;
    controller->GBDItem2 += 1;
    return controller->GBDItem2;
}

} // namespace

ServerCheckReport VerificaServidor(TDM& dm, const std::function<void(int)>& progress) {
    ServerCheckReport report;
    if (!dm.Connected() && !dm.AbreBancoDados(dm.ArqABS)) {
        report.summary = QStringLiteral("Não foi possível conectar ao servidor do banco de dados.");
        return report;
    }
    QStringList present;
    for (const QString& t : dm.IBD().tables(QSql::Tables))
        present << t.toUpper();
    QList<const schema::Table*> tables;
    for (const schema::Table& t : schema::tables())
        if (present.contains(t.name.toUpper()))
            tables << &t;
    QSqlQuery q = dm.newQuery();
    for (int i = 0; i < tables.size(); ++i) {
        // Table names come from the schema, never from input.
        if (dm.ProcessaSQL(q, QStringLiteral("VACUUM ANALYZE ") + tables[i]->name, true))
            ++report.tablesChecked;
        else
            report.failedTables << tables[i]->name;
        if (progress)
            progress((i + 1) * 100 / qMax(1, static_cast<int>(tables.size())));
    }
    report.ok = report.failedTables.isEmpty() && report.tablesChecked > 0;
    report.summary = QStringLiteral("Verificação concluída no servidor: %1 tabela(s) do banco de "
                                    "dados verificada(s) e otimizada(s) (VACUUM ANALYZE).")
                         .arg(report.tablesChecked);
    if (!report.failedTables.isEmpty())
        report.summary += QStringLiteral(" Não foi possível verificar: %1.")
                              .arg(report.failedTables.join(QStringLiteral(", ")));
    return report;
}

bool VerificaBancoDados(const QString& path, QStringList* problems) {
    Connection c(path, true);
    if (!c.ok()) {
        if (problems != nullptr)
            *problems << c.db().lastError().text();
        return false;
    }
    QSqlQuery q(c.db());
    if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
        if (problems != nullptr)
            *problems << q.lastError().text();
        return false;
    }
    QStringList found;
    while (q.next())
        found << q.value(0).toString();
    if (q.lastError().type() != QSqlError::NoError)
        found << q.lastError().text();
    const bool sound = found == QStringList{QStringLiteral("ok")};
    if (problems != nullptr && !sound)
        *problems << found;
    return sound;
}

RepairReport ReparaBancoDados(const QString& path, const std::function<void(int)>& progress) {
    RepairReport report;
    const QString fresh = path + QStringLiteral(".reparo");
    // Whatever stops the repair takes the half-built file with it.
    struct FreshFile {
        QString path;
        ~FreshFile() {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
    } freshFile{fresh};
    QFile::remove(fresh);
    if (!QFileInfo(path).isFile()) {
        report.error = QStringLiteral("o arquivo %1 não foi encontrado").arg(shown(path));
        return report;
    }
    QMap<QString, qint64> rowsPerTable;
    {
        Connection src(path, true);
        if (!src.ok()) {
            report.error = stopped(QStringLiteral("o arquivo não pôde ser aberto"),
                                   src.db().lastError().text());
            return report;
        }
        QString why;
        const std::optional<QList<Object>> objects = catalogue(src.db(), &why);
        if (!objects) {
            report.error =
                stopped(QStringLiteral("a lista de tabelas do arquivo não pôde ser lida"), why);
            return report;
        }
        QStringList tables;
        for (const Object& o : *objects)
            if (o.type == QLatin1String("table"))
                tables << o.name;
        if (tables.isEmpty()) {
            report.error = QStringLiteral("nenhuma tabela foi encontrada no arquivo");
            return report;
        }

        Connection dst(fresh, false);
        if (!dst.ok()) {
            report.error = stopped(QStringLiteral("o arquivo reparado não pôde ser criado"),
                                   dst.db().lastError().text());
            return report;
        }
        QSqlDatabase out = dst.db();
        QSqlQuery q(out);
        if (!q.exec(QStringLiteral("PRAGMA page_size = 4096")) || !out.transaction()) {
            report.error = stopped(QStringLiteral("o arquivo reparado não pôde ser criado"),
                                   out.lastError().text());
            return report;
        }
        for (const Object& o : *objects) {
            if (o.type == QLatin1String("table") && !q.exec(o.sql)) {
                report.error =
                    stopped(QStringLiteral("a tabela %1 não pôde ser recriada").arg(o.name),
                            q.lastError().text());
                out.rollback();
                return report;
            }
        }
        for (int i = 0; i < tables.size(); ++i) {
            const TableCopy copy = copyTable(src.db(), out, tables[i]);
            if (!copy.error.isEmpty()) {
                report.error = copy.error;
                out.rollback();
                return report;
            }
            rowsPerTable.insert(tables[i], copy.copied);
            report.rowsCopied += copy.copied;
            report.rowsLost += copy.lost;
            if (copy.damaged)
                ++report.tablesDamaged;
            if (!copy.lossCounted)
                ++report.tablesUncounted;
            if (progress)
                progress((i + 1) * 90 / qMax(1, static_cast<int>(tables.size())));
        }
        // An index only speeds reading: one that cannot be rebuilt costs no data.
        for (const Object& o : *objects)
            if (o.type == QLatin1String("index") && !q.exec(o.sql))
                qWarning("repair: index %s: %s", qPrintable(o.name),
                         qPrintable(q.lastError().text()));
        if (!out.commit()) {
            report.error = stopped(QStringLiteral("o arquivo reparado não pôde ser gravado"),
                                   out.lastError().text());
            return report;
        }
    }
    report.error = proveRepaired(fresh, rowsPerTable);
    if (!report.error.isEmpty())
        return report;
    makePrivateFile(fresh);

    // A copy of the damaged original (and of a journal that belongs to it) is kept beside; then
    // the proven file takes its place in one step, so the path never lacks a database.
    const QString backup = backupName(path);
    if (!QFile::copy(path, backup) || QFileInfo(backup).size() != QFileInfo(path).size()) {
        QFile::remove(backup);
        report.error = QStringLiteral("não foi possível guardar uma cópia do arquivo original");
        return report;
    }
    makePrivateFile(backup);
    // Every connection is closed and the original was read, so a journal beside it is not one
    // to replay; it must not meet the repaired file.
    const QString journal = path + QStringLiteral("-journal");
    if (QFile::exists(journal)) {
        QFile::copy(journal, backup + QStringLiteral("-journal"));
        if (!QFile::remove(journal)) {
            QFile::remove(backup);
            QFile::remove(backup + QStringLiteral("-journal"));
            report.error = QStringLiteral("o arquivo %1 não pôde ser removido").arg(shown(journal));
            return report;
        }
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(fresh.toStdWString()),
                            std::filesystem::path(path.toStdWString()), ec);
    if (ec) {
        QFile::remove(backup);
        report.error = stopped(QStringLiteral("o arquivo reparado não pôde substituir o original"),
                               QString::fromStdString(ec.message()));
        return report;
    }
    report.backupPath = backup;
    if (progress)
        progress(100);
    report.ok = true;
    return report;
}

RepairReport RepairWithProgress(TDM& dm, const QString& label) {
    Interaction& ui = interaction();
    const QString caption = QStringLiteral("Verificando e reparando dados...");
    ShowDialogProgress(false, false);
    ui.progressSetLabel(label);
    ui.progressSetCaption(caption);
    const auto progress = [&](int percent) {
        ui.progressSetPosition(percent);
        ui.progressSetCaption(caption + QStringLiteral(" %1%").arg(percent));
        if (dm.StatusProgress)
            dm.StatusProgress(percent);
    };
    RepairReport report;
    if (dm.dialect().isServer()) {
        const ServerCheckReport check = VerificaServidor(dm, progress);
        report.ok = check.ok;
        report.tablesDamaged = static_cast<int>(check.failedTables.size());
        report.serverSummary = check.summary;
        report.error = check.ok ? QString() : check.summary;
    } else {
        report = ReparaBancoDados(dm.ArqABS, progress);
    }
    CloseDialogProgress();
    if (dm.StatusProgress)
        dm.StatusProgress(0);
    if (!report.ok)
        qWarning("repair of %s failed: %s", qPrintable(dm.ArqABS), qPrintable(report.error));
    return report;
}

QString RepairOutcomeNotice(const RepairReport& report) {
    if (!report.serverSummary.isEmpty())
        return report.serverSummary;
    if (!report.ok)
        return QStringLiteral("Não foi possível reparar o banco de dados: %1. O arquivo original "
                              "não foi alterado.")
            .arg(report.error);
    QString text =
        QStringLiteral("Reparo concluído: %1 registro(s) copiado(s), %2 registro(s) "
                       "perdido(s).")
            .arg(BrFormat::integer(report.rowsCopied), BrFormat::integer(report.rowsLost));
    if (report.tablesUncounted > 0)
        text += QStringLiteral(" Em %1 tabela(s) danificada(s) não foi possível contar os "
                               "registros perdidos.")
                    .arg(report.tablesUncounted);
    return text +
           QStringLiteral(" O arquivo original foi guardado em %1.").arg(shown(report.backupPath));
}

bool SnapshotDatabase(TDM& dm, const QString& target) {
    if (!dm.Connected() || dm.dialect().isServer() || QFileInfo::exists(target))
        return false;
    // One read transaction of the open connection: what another statement writes meanwhile is
    // either wholly in the copy or not at all.
    QSqlQuery q = dm.newQuery();
    if (dm.ProcessaSQL(q, QStringLiteral("VACUUM INTO ?"), true, {target}))
        return true;
    QFile::remove(target);
    return false;
}

void RepairWhileRunning(TDM& dm) {
    if (g_repairing)
        return;
    RepairingScope repairing;
    if (!dm.dialect().isServer()) {
        // While connected the workstation table is the data module's own count.
        const int connections =
            dm.Connected() && dm.GetDBConnectionsCount ? dm.GetDBConnectionsCount() : 1;
        if (connections > 1) {
            ExibeMensagem(otherWorkstationsNotice(connections - 1), mtInformation, mbOK);
            return;
        }
    }
    dm.WinDisable();
    const QString path = dm.ArqABS;
    closeEveryConnection(dm);
    repairClosedFile(dm, path);
    reopen(dm, path);
}

void MenuUtilRepara(TDM& dm) {
    const QString item = QStringLiteral("Verificar e Reparar o Banco de Dados");
    if (dm.UserMayRun && !dm.UserMayRun(item))
        return;
    if (dm.LogAccess)
        dm.LogAccess(item, QStringLiteral("Utilitários"));
    if (dm.dialect().isServer()) {
        // The server checks its tables while the other workstations go on working.
        if (ExibeMensagem(QStringLiteral("Este recurso verifica e otimiza as tabelas do banco de "
                                         "dados no servidor. Este procedimento pode demorar "
                                         "alguns minutos, deseja continuar?"),
                          mtConfirmation, mbYesNo) != mrYes)
            return;
        ShowDialogProgress(false, false);
        interaction().progressSetCaption(QStringLiteral("Verificando dados no servidor..."));
        const ServerCheckReport check =
            VerificaServidor(dm, [](int percent) { interaction().progressSetPosition(percent); });
        CloseDialogProgress();
        ExibeMensagem(check.summary, mtInformation, mbOK);
        return;
    }
    // Damage met while counting starts no repair of its own: this command is the repair.
    RepairingScope repairing;
    const int connections = dm.GetDBConnectionsCount ? dm.GetDBConnectionsCount() : 1;
    if (connections > 1) {
        ExibeMensagem(otherWorkstationsNotice(connections - 1), mtInformation, mbOK);
        return;
    }
    if (ExibeMensagem(QStringLiteral("Este recurso verifica e repara a estrutura do banco de dados "
                                     "caso esteja corrompido. Este procedimento pode demorar "
                                     "alguns minutos, deseja continuar?"),
                      mtConfirmation, mbYesNo) != mrYes)
        return;
    const QString path = dm.ArqABS;
    closeEveryConnection(dm);
    repairClosedFile(dm, path);
    reopen(dm, path);
}

void DecryptError(TDM& dm) {
    RepairingScope repairing;
    const QString path = dm.ArqABS;
    closeEveryConnection(dm);
    ExibeMensagem(QStringLiteral("Ocorreu uma falha na leitura do banco de dados, o arquivo pode "
                                 "estar corrompido, você terá que reabrir o programa '%1'.")
                      .arg(schema::programTitle()),
                  mtInformation, mbOK);
    if (ExibeMensagem(QStringLiteral("Deseja visualizar opções de reparo?"), mtConfirmation,
                      mbYesNo) == mrYes) {
        const std::optional<int> choice = damagedFileChoice(dm);
        if (choice == 0 && dm.BackUpOptions)
            dm.BackUpOptions();
        else if (choice == 1)
            repairClosedFile(dm, path);
        else if (choice == 2 && dm.SelBDOPC)
            dm.SelBDOPC();
    }
    if (dm.EndProgram)
        dm.EndProgram();
}

void ReportOpenFailure(TDM& dm) {
    if (dm.damagedOnOpen()) {
        DecryptError(dm);
        return;
    }
    const QSqlError error = dm.lastOpenError();
    const SqlDialect& dialect = dm.dialect();
    const std::optional<ServerAddress> server = ServerAddress::parse(dm.ArqABS);
    QString text;
    if (server && dialect.isRefusedLogin(error)) {
        text = QStringLiteral("O servidor do banco de dados %1 recusou o usuário ou a senha "
                              "informada. Verifique o usuário e a senha e abra o programa "
                              "novamente.")
                   .arg(server->displayName());
    } else {
        ErrorInfo info;
        info.message = error.text();
        info.condition =
            error.isValid() ? dialect.engineError(error).condition : EngineCondition::None;
        ErrorContext context;
        context.title = schema::programTitle();
        context.databaseFileName = shown(dm.ArqABS);
        switch (info.condition) {
        case EngineCondition::TableLocked:
        case EngineCondition::ReadOnly:
        case EngineCondition::ConnectionLimit:
            text = classifyError(info, context).text;
            break;
        case EngineCondition::ConnectionLost:
            // Never connected, so the rule's "will reconnect" does not hold here.
            text = QStringLiteral("Não foi possível conectar ao servidor do banco de dados %1. "
                                  "Verifique a conexão de rede e se o servidor está em "
                                  "funcionamento, e abra o programa novamente.")
                       .arg(server ? server->displayName() : shown(dm.ArqABS));
            break;
        default:
            // The rule of a file that cannot be reached: in use or unavailable.
            info.message = QStringLiteral("Cannot open file ") + shown(dm.ArqABS);
            text = classifyError(info, context).text;
            break;
        }
    }
    qWarning("opening %s failed: %s", qPrintable(dm.ArqABS), qPrintable(error.text()));
    ExibeMensagem(text, mtInformation, mbOK);
}

void registerDataActions(TComponentes& controller, TDM& dm) {
    controller.addAction(QStringLiteral("MenuUtilRepara"),
                         QStringLiteral("Verificar e Reparar o Banco de Dados"), {},
                         QStringLiteral("Utilitários"));
    controller.setHandler(QStringLiteral("MenuUtilRepara"), [&dm] { MenuUtilRepara(dm); });
    dm.OnDamaged = [&dm](const QString&) {
        RepairWhileRunning(dm);
    };
}
