/*
 * Writes appointments for the booking window: books a new one, changes its type, counts its
 * payment and charge records, and deletes it with or without them. Each write goes through
 * inTransaction, which commits only when the work lambda returns true and returns false on
 * DataError or Abort. A single-appointment statement counts as success only when the engine
 * reports exactly one changed row, so an appointment that is no longer there gives false.
 */
#include "scheduling/bookingstore.h"

#include "data/base.h"
#include "scheduling/slottext.h"

#include <QSqlQuery>

namespace bookingstore {

namespace {

// Runs one statement; the number of rows it changed, or nothing when the engine refused.
std::optional<int> run(TDM& dm, const QString& sql, const QVariantList& values) {
    QSqlQuery q = dm.newQuery();
    // Run as an opened statement: the count of rows it changed is read before it is closed.
    if (!dm.ProcessaSQL(q, sql, false, values))
        return std::nullopt;
    // Read before finish, while the statement is still open.
    const int rows = q.numRowsAffected();
    q.finish();
    return rows;
}

std::optional<int> count(TDM& dm, const QString& sql, qint64 key) {
    QSqlQuery q = dm.newQuery();
    // Forward-only, since only the single count row is read.
    q.setForwardOnly(true);
    // Nothing when the statement fails or returns no row.
    if (!dm.ProcessaSQL(q, sql, false, {key}) || !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

// Runs `work` in a transaction that commits only when it returns true.
template <typename Work>
bool inTransaction(TDM& dm, Work work) {
    try {
        Transaction t(dm);
        // Other exception types are not caught here and propagate to the caller.
        if (!work()) {
            t.rollback();
            return false;
        }
        // The commit's own result is returned, so a commit that fails gives false.
        return t.commit();
    } catch (const DataError&) {
        return false;
    } catch (const Abort&) {
        return false;
    }
}

} // namespace

std::optional<qint64> include(TDM& dm, const NewAppointment& a) {
    qint64 key = 0;
    const bool ok = inTransaction(dm, [&] {
        // The key is read inside the same transaction as the insert that uses it.
        key = dm.Maximo(QStringLiteral("AGE_CONTROLE"), QStringLiteral("AGENDACONSULTA"))
                  .toLongLong();
        // An empty type is stored as a null value rather than an empty string.
        const QVariant type = a.type.isEmpty() ? QVariant() : QVariant(a.type);
        // The columns are named: a server table may hold columns of its own.
        const std::optional<int> rows =
            run(dm,
                QStringLiteral("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, "
                               "AGE_CODMEDICO, AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, "
                               "AGE_STATUS, AGE_CODTIPO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {a.patient, key, a.professional, a.date, a.slot, QString::fromLatin1(NotConsulted),
                 appointmentstatus::Marcada, type});
        // Anything but exactly one inserted row rolls the booking back.
        return rows.has_value() && *rows == 1;
    });
    if (!ok)
        return std::nullopt;
    // The key is returned only after the commit succeeded.
    return key;
}

bool setType(TDM& dm, qint64 key, const QString& type) {
    return inTransaction(dm, [&] {
        const std::optional<int> rows = run(
            dm, QStringLiteral("UPDATE AGENDACONSULTA SET AGE_CODTIPO = ? WHERE AGE_CONTROLE = ?"),
            {type.isEmpty() ? QVariant() : QVariant(type), key});
        return rows.has_value() && *rows == 1;
    });
}

std::optional<Dependants> dependants(TDM& dm, qint64 key) {
    const std::optional<int> payments =
        count(dm, QStringLiteral("SELECT COUNT(*) FROM PAGAMENTOS WHERE CodConsulta = ?"), key);
    const std::optional<int> charges =
        count(dm, QStringLiteral("SELECT COUNT(*) FROM COBRANCAS WHERE BOL_CODCONSULTA = ?"), key);
    // If either count fails, neither is returned.
    if (!payments || !charges)
        return std::nullopt;
    return Dependants{*payments, *charges};
}

bool remove(TDM& dm, qint64 key, bool withDependants) {
    return inTransaction(dm, [&] {
        if (withDependants) {
            // run gives nothing only on failure; deleting zero dependants is still success, and
            // dependants go before the appointment they point at.
            if (!run(dm, QStringLiteral("DELETE FROM PAGAMENTOS WHERE CodConsulta = ?"), {key}))
                return false;
            if (!run(dm, QStringLiteral("DELETE FROM COBRANCAS WHERE BOL_CODCONSULTA = ?"), {key}))
                return false;
        }
        const std::optional<int> rows =
            run(dm, QStringLiteral("DELETE FROM AGENDACONSULTA WHERE AGE_CONTROLE = ?"), {key});
        // Zero rows means the appointment was already gone, which rolls back any dependants
        // deleted above.
        return rows.has_value() && *rows == 1;
    });
}

} // namespace bookingstore
