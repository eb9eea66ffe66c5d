#include "data/repair.h"

#include "app/core/listcomp.h"
#include "app/core/traduz.h"
#include "data/base.h"
#include "data/dialect.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <filesystem>
#include <limits>
#include <system_error>

namespace {

int g_serial = 0;

// A connection of its own, removed with the object.
class Connection {
public:
    Connection(const QString& path, bool readOnly)
        : m_name(QStringLiteral("Tavorine-repair-%1").arg(++g_serial)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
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

// The tables and indexes of the damaged file, or of the declared layout when its catalogue
// cannot be read.
QList<Object> catalogue(const QSqlDatabase& db) {
    QList<Object> objects;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"))) {
        while (q.next())
            objects.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        if (q.lastError().type() == QSqlError::NoError)
            return objects;
    }
    objects.clear();
    SqliteDialect dialect;
    for (const schema::Table& t : schema::tables()) {
        objects.append({QStringLiteral("table"), t.name, dialect.createTable(t)});
        for (const schema::Index& i : t.indexes)
            objects.append({QStringLiteral("index"), i.name, dialect.createIndex(t, i)});
    }
    return objects;
}

// Copies the rows of `table` that can be read; true when every row could.
bool copyTable(const QSqlDatabase& from, const QSqlDatabase& to, const QString& table,
               qint64& copied) {
    const QSqlRecord rec = to.record(table);
    QStringList columns;
    QStringList marks{QStringLiteral("?")};
    for (int i = 0; i < rec.count(); ++i) {
        columns << rec.fieldName(i);
        marks << QStringLiteral("?");
    }
    const QString list = columns.join(QStringLiteral(", "));
    QSqlQuery insert(to);
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (rowid, %2) VALUES (%3)")
                       .arg(table, list, marks.join(QStringLiteral(", "))));
    auto write = [&](const QSqlQuery& row) {
        for (int i = 0; i <= columns.size(); ++i)
            insert.addBindValue(row.value(i));
        if (insert.exec() && insert.numRowsAffected() > 0)
            ++copied;
    };

    QSqlQuery maxQuery(from);
    qint64 maxRow = -1;
    if (maxQuery.exec(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(table)) && maxQuery.next())
        maxRow = maxQuery.value(0).isNull() ? 0 : maxQuery.value(0).toLongLong();

    bool complete = true;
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
                write(scan);
                next = scan.value(0).toLongLong() + 1;
            }
            if (scan.lastError().type() == QSqlError::NoError)
                return complete;
        }
        complete = false;
        scan.finish();
        if (maxRow < 0)
            return false;
        // Row by row past the damage, until a row reads again.
        if (next == std::numeric_limits<qint64>::min())
            next = 1;
        bool resumed = false;
        while (next <= maxRow && !resumed) {
            probe.addBindValue(next);
            if (probe.exec() && probe.next()) {
                write(probe);
                resumed = true;
            }
            probe.finish();
            ++next;
        }
        if (!resumed)
            return false;
    }
}

QString backupName(const QString& path) {
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return info.dir().filePath(
        QStringLiteral("%1-danificado-%2.%3").arg(info.completeBaseName(), stamp, info.suffix()));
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
    QFile::remove(fresh);
    {
        Connection src(path, true);
        if (!src.ok()) {
            report.error = src.db().lastError().text();
            return report;
        }
        Connection dst(fresh, false);
        if (!dst.ok()) {
            report.error = dst.db().lastError().text();
            return report;
        }
        QSqlDatabase out = dst.db();
        QSqlQuery q(out);
        q.exec(QStringLiteral("PRAGMA page_size = 4096"));

        const QList<Object> objects = catalogue(src.db());
        out.transaction();
        QStringList tables;
        for (const Object& o : objects)
            if (o.type == QLatin1String("table") && q.exec(o.sql))
                tables << o.name;
        for (int i = 0; i < tables.size(); ++i) {
            if (!copyTable(src.db(), out, tables[i], report.rowsCopied))
                ++report.tablesDamaged;
            if (progress)
                progress((i + 1) * 90 / qMax(1, static_cast<int>(tables.size())));
        }
        for (const Object& o : objects)
            if (o.type == QLatin1String("index") && !q.exec(o.sql))
                qWarning("repair: index %s: %s", qPrintable(o.name),
                         qPrintable(q.lastError().text()));
        if (!out.commit()) {
            report.error = out.lastError().text();
            return report;
        }
    }
    if (!VerificaBancoDados(fresh)) {
        report.error = QStringLiteral("repaired file failed its check");
        QFile::remove(fresh);
        return report;
    }

    // Keep the damaged original (and a journal that would replay onto it) beside, then put
    // the fresh file in its place in one step.
    report.backupPath = backupName(path);
    if (!QFile::copy(path, report.backupPath)) {
        report.error = QStringLiteral("cannot keep the damaged file");
        QFile::remove(fresh);
        return report;
    }
    const QString journal = path + QStringLiteral("-journal");
    if (QFile::exists(journal))
        QFile::rename(journal, report.backupPath + QStringLiteral("-journal"));
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(fresh.toStdWString()),
                            std::filesystem::path(path.toStdWString()), ec);
    if (ec) {
        report.error = QString::fromStdString(ec.message());
        return report;
    }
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

void RepairWhileRunning(TDM& dm) {
    if (dm.StopNotices)
        dm.StopNotices();
    dm.WinDisable();
    const QString path = dm.ArqABS;
    dm.FechaBD();
    RepairWithProgress(dm, QStringLiteral("Por favor aguarde!"));
    dm.ConfigDB(path);
    if (dm.InicialConfig)
        dm.InicialConfig();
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
    const int connections = dm.GetDBConnectionsCount ? dm.GetDBConnectionsCount() : 1;
    if (connections > 1) {
        ExibeMensagem(
            QStringLiteral("Existe(m) %1 usuário(s) na rede usando este banco de dados no momento, "
                           "feche o programa '%2' em todos os outros computadores da rede para "
                           "poder efetuar procedimentos de \"BackUp\" ou \"Atualização\"!")
                .arg(connections - 1)
                .arg(schema::programTitle()),
            mtInformation, mbOK);
        return;
    }
    if (ExibeMensagem(QStringLiteral("Este recurso verifica e repara a estrutura do banco de dados "
                                     "caso esteja corrompido. Este procedimento pode demorar "
                                     "alguns minutos, deseja continuar?"),
                      mtConfirmation, mbYesNo) != mrYes)
        return;
    const QString path = dm.ArqABS;
    dm.FechaBD();
    RepairWithProgress(dm, QStringLiteral("Por favor aguarde!"));
    if (dm.ReabreBancoDados)
        dm.ReabreBancoDados();
    else
        dm.ConfigDB(path);
}

void DecryptError(TDM& dm) {
    if (dm.StopNotices)
        dm.StopNotices();
    dm.FechaBD();
    ExibeMensagem(QStringLiteral("Ocorreu uma falha na leitura do banco de dados, o arquivo pode "
                                 "estar corrompido, você terá que reabrir o programa '%1'.")
                      .arg(schema::programTitle()),
                  mtInformation, mbOK);
    if (ExibeMensagem(QStringLiteral("Deseja visualizar opções de reparo?"), mtConfirmation,
                      mbYesNo) == mrYes &&
        GroupBoxDialog(QStringLiteral("DecryptErrorOPC"), 0, 2)) {
        const int choice =
            TComponentes::instance() != nullptr ? TComponentes::instance()->GBDItem2 : -1;
        if (choice == 0 && dm.BackUpOptions)
            dm.BackUpOptions();
        else if (choice == 1)
            RepairWithProgress(dm, QStringLiteral("Por favor aguarde!"));
        else if (choice == 2 && dm.SelBDOPC)
            dm.SelBDOPC();
    }
    if (dm.EndProgram)
        dm.EndProgram();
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
