#include "access/accesstables.h"

#include "data/base.h"

#include <QSqlRecord>

namespace accesstables {

namespace {

using T = schema::ColumnType;
using K = schema::Index::Kind;

schema::Column col(const char* name, schema::ColumnType type, int size = 0, bool notNull = false) {
    return schema::Column{QString::fromLatin1(name), type, size, notNull, schema::LaterLayout};
}

schema::Table table(const char* name, QList<schema::Column> columns, QStringList key,
                    QList<schema::Index> indexes) {
    schema::Table t;
    t.name = QString::fromLatin1(name);
    t.columns = std::move(columns);
    if (!key.isEmpty())
        t.primaryKeyName = t.name + QStringLiteral("_PK");
    t.primaryKey = std::move(key);
    t.indexes = std::move(indexes);
    t.since = schema::LaterLayout;
    return t;
}

QList<schema::Table> build() {
    QList<schema::Table> t;
    // UCPassword holds the argon2id text; UCPassExpired the day the password was set,
    // UCUserDaysSun the days it lasts (0: no expiry); UCUserExpired 1 forces a change at the
    // next login; UCTypeRec "U" for a user, "P" for a profile.
    t.append(table("UCTabUsers",
                   {col("UCIdUser", T::Integer, 0, true), col("UCUserName", T::Varchar, 30),
                    col("UCLogin", T::Varchar, 30), col("UCPassword", T::Varchar, 250),
                    col("UCEmail", T::Varchar, 150), col("UCPrivileged", T::Integer),
                    col("UCTypeRec", T::Varchar, 1), col("UCProfile", T::Integer),
                    col("UCKey", T::Varchar, 250), col("UCPassExpired", T::Date),
                    col("UCUserExpired", T::Integer), col("UCUserDaysSun", T::Integer),
                    col("UCInative", T::Integer), col("UCImage", T::Binary)},
                   {QStringLiteral("UCIdUser")},
                   {schema::Index{QStringLiteral("IX_UCTABUSERS_LOGIN"),
                                  {QStringLiteral("UCLogin")},
                                  K::CaseInsensitive}}));
    const QList<schema::Column> rights = {
        col("UCIdUser", T::Integer), col("UCModule", T::Varchar, 50),
        col("UCCompName", T::Varchar, 50), col("UCFormName", T::Varchar, 50),
        col("UCKey", T::Varchar, 250)};
    t.append(table(
        "UCTabRights", rights, {},
        {schema::Index{QStringLiteral("IX_UCTABRIGHTS_USER"), {QStringLiteral("UCIdUser")}}}));
    t.append(table(
        "UCTabRightsEX", rights, {},
        {schema::Index{QStringLiteral("IX_UCTABRIGHTSEX_USER"), {QStringLiteral("UCIdUser")}}}));
    // DATA: yyyyMMddhhmmss; NIVEL: 0 access, 1 changes, 2 login errors, 3 errors. CODPAC: the
    // patient a line is about (added later; empty for the others), so that a patient's
    // accesses are found by the code, never by a name two patients may share.
    t.append(table("UCTabLog",
                   {col("APPLICATIONID", T::Varchar, 250), col("IDUSER", T::Integer),
                    col("MSG", T::Text), col("DATA", T::Varchar, 14), col("NIVEL", T::Integer),
                    col("CODPAC", T::Varchar, 6)},
                   {},
                   {schema::Index{QStringLiteral("IX_UCTABLOG_USER"),
                                  {QStringLiteral("IDUSER"), QStringLiteral("DATA")}},
                    schema::Index{QStringLiteral("IX_UCTABLOG_DATA"), {QStringLiteral("DATA")}},
                    schema::Index{QStringLiteral("IX_UCTABLOG_PACIENTE"),
                                  {QStringLiteral("CODPAC"), QStringLiteral("DATA")}}}));
    // DtSend and DtReceive: yyyyMMddhhmmss; DtReceive empty until the message is read.
    t.append(table("UCTabMSGs",
                   {col("IdMsg", T::Integer, 0, true), col("UsrFrom", T::Integer),
                    col("UsrTo", T::Integer), col("Subject", T::Varchar, 50),
                    col("Msg", T::Varchar, 255), col("DtSend", T::Varchar, 14),
                    col("DtReceive", T::Varchar, 14)},
                   {QStringLiteral("IdMsg")},
                   {schema::Index{QStringLiteral("IX_UCTABMSGS_TO"), {QStringLiteral("UsrTo")}}}));
    return t;
}

} // namespace

const QList<schema::Table>& tables() {
    static const QList<schema::Table> all = build();
    return all;
}

bool exists(TDM& dm, const QString& table) {
    for (const QString& t : dm.IBD().tables(QSql::Tables))
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The columns added to these tables after their first layout (a table of another shape is
// left as it is, to be refused where it is used).
const QList<std::pair<const char*, const char*>> LaterColumns = {{"UCTabLog", "CODPAC"}};

// The later columns a table of an older version lacks, added with the indexes that use them.
bool addLaterColumns(TDM& dm, const schema::Table& t) {
    const QSqlRecord record = dm.tableRecord(t.name);
    QStringList present;
    for (int i = 0; i < record.count(); ++i)
        present << record.fieldName(i).toUpper();
    QList<schema::Column> missing;
    for (const auto& [table, column] : LaterColumns)
        if (t.name == QLatin1String(table) && !present.contains(QLatin1String(column)))
            if (const schema::Column* c = t.column(QString::fromLatin1(column)))
                missing << *c;
    if (missing.isEmpty() || present.isEmpty())
        return true;
    QList<SqlStatement> script;
    for (const QString& s : dm.dialect().addColumns(t, missing))
        script.append({s, {}});
    for (const schema::Index& index : t.indexes)
        for (const schema::Column& c : missing)
            if (index.columns.contains(c.name)) {
                script.append({dm.dialect().createIndex(t, index), {}});
                break;
            }
    return dm.ProcessaScript(script);
}

bool ensure(TDM& dm) {
    if (!dm.Connected())
        return false;
    QList<const schema::Table*> wanted;
    for (const schema::Table& t : tables())
        wanted << &t;
    if (const schema::Table* logged = schema::table(QStringLiteral("UCTabUsersLogged")))
        wanted << logged;
    bool ok = true;
    for (const schema::Table* t : wanted) {
        if (exists(dm, t->name)) {
            ok = addLaterColumns(dm, *t) && ok;
            continue;
        }
        QList<SqlStatement> script;
        for (const QString& s : dm.dialect().createTableScript(*t))
            script.append({s, {}});
        ok = dm.ProcessaScript(script) && ok;
    }
    return ok;
}

} // namespace accesstables
