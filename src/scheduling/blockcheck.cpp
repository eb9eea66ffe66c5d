/*
 * Finds the time blocks (HORBLOQ rows) that overlap an appointment slot, either for one
 * professional through the database or for a whole date to be judged in memory. overlapQuery and
 * overlapValues only work as a pair: the SQL repeats one slot placeholder pair six times, and the
 * value list supplies start, end, start, end, start, end in that order. readBlocks runs the query
 * and cuts each block's ends to the minute with the same toMinute used on slots, so blockOverlaps
 * over blocksOfDate's result applies the same inclusive rule as VerifBloq's SQL.
 */
#include "scheduling/blockcheck.h"

#include "core/brformat.h"
#include "data/base.h"

#include <QSqlQuery>

// The four tests are: slot start inside the block, slot end inside the block, block start inside
// the slot, and block end inside the slot. BETWEEN includes both ends, so touching spans count as
// overlapping.
QString overlapQuery(const SqlDialect& d, bool oneProfessional) {
    const QString entrada = d.toMinute(d.timestampOf(QStringLiteral("HORBLOQ_DATAINICIAL"),
                                                     QStringLiteral("HORBLOQ_HORAINICIAL")));
    const QString saida = d.toMinute(
        d.timestampOf(QStringLiteral("HORBLOQ_DATAFINAL"), QStringLiteral("HORBLOQ_HORAFINAL")));
    // Each placeholder is bound once per use; the driver on SQLite binds positionally.
    const QString slot = d.toMinute(d.timestampOf(QStringLiteral("?"), QStringLiteral("?")));
    const auto between = [](const QString& x, const QString& lo, const QString& hi) {
        return QStringLiteral("(%1 BETWEEN %2 AND %3)").arg(x, lo, hi);
    };
    QString sql = QStringLiteral("SELECT HORBLOQ_CODMEDICO, HORBLOQ_DATAINICIAL, "
                                 "HORBLOQ_HORAINICIAL, HORBLOQ_DATAFINAL, HORBLOQ_HORAFINAL "
                                 "FROM HORBLOQ WHERE ");
    if (oneProfessional)
        sql += QStringLiteral("HORBLOQ_CODMEDICO = ? AND ");
    // In the order the placeholders appear, the pairs are: start; end; start and end for the block
    // start; start and end for the block end. overlapValues must match this order.
    sql += QStringLiteral("(%1 OR %2 OR %3 OR %4)")
               .arg(between(slot, entrada, saida), between(slot, entrada, saida),
                    between(entrada, slot, slot), between(saida, slot, slot));
    sql += QStringLiteral(" ORDER BY HORBLOQ_DATAINICIAL, HORBLOQ_HORAINICIAL, HORBLOQ_CONTROLE");
    return sql;
}

// Twelve values, the start and end pairs three times over, one per `slot` placeholder pair in
// overlapQuery's order. The professional code, when wanted, is prepended by the caller.
QVariantList overlapValues(const SqlDialect& d, const QDateTime& start, const QDateTime& end) {
    const QVariant sd = d.toDatabase(start.date());
    const QVariant st = d.toDatabase(start.time());
    const QVariant ed = d.toDatabase(end.date());
    const QVariant et = d.toDatabase(end.time());
    return {sd, st, ed, et, sd, st, ed, et, sd, st, ed, et};
}

namespace {

// Drops seconds and milliseconds so slots and blocks compare by the minute. UTC keeps wall-clock
// times free of local time-zone shifts.
QDateTime toMinute(const QDate& date, const QTime& time) {
    return QDateTime(date, QTime(time.hour(), time.minute()), Qt::UTC);
}

// Reads the columns in the SELECT's order through the dialect. Throws DataError when the query
// fails, so callers never see a partial list from a failed read.
std::vector<BlockSpan> readBlocks(TDM& dm, const QString& sql, const QVariantList& values) {
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q, sql, false, values))
        throw DataError(QStringLiteral("HORBLOQ: leitura dos bloqueios"), q.lastError());
    const SqlDialect& d = dm.dialect();
    using T = schema::ColumnType;
    std::vector<BlockSpan> blocks;
    while (q.next()) {
        BlockSpan b;
        b.codMedico = d.fromDatabase(q.value(0), T::Char).toString();
        b.ENTRADA = toMinute(d.fromDatabase(q.value(1), T::Date).toDate(),
                             d.fromDatabase(q.value(2), T::Time).toTime());
        b.SAIDA = toMinute(d.fromDatabase(q.value(3), T::Date).toDate(),
                           d.fromDatabase(q.value(4), T::Time).toTime());
        blocks.push_back(std::move(b));
    }
    return blocks;
}

} // namespace

// Example: a slot from 09:00 to 09:30 and a block from 09:30 to 10:00. The slot end equals the
// block's ENTRADA, so the second test holds and the slot is blocked.
bool blockOverlaps(const QDateTime& slotStart, const QDateTime& slotEnd, const BlockSpan& block) {
    const auto between = [](const QDateTime& x, const QDateTime& lo, const QDateTime& hi) {
        return lo <= x && x <= hi;
    };
    const QDateTime s = toMinute(slotStart.date(), slotStart.time());
    const QDateTime e = toMinute(slotEnd.date(), slotEnd.time());
    return between(s, block.ENTRADA, block.SAIDA) || between(e, block.ENTRADA, block.SAIDA) ||
           between(block.ENTRADA, s, e) || between(block.SAIDA, s, e);
}

QString invertedSlotMessage(const QTime& start, const QTime& end) {
    return QStringLiteral("O horário termina (%1) antes de começar (%2): corrija o horário de "
                          "atendimento antes de verificar os bloqueios.")
        .arg(BrFormat::time(end), BrFormat::time(start));
}

BlockTest VerifBloq(TDM& dm, const QDate& Data, const QTime& HoraInicial, const QTime& HoraFinal,
                    const QString& Codigo) {
    BlockTest result;
    const QDateTime start = toMinute(Data, HoraInicial);
    const QDateTime end = toMinute(Data, HoraFinal);
    // An inverted slot would be judged by its ends alone, missing a block inside it.
    if (end < start) {
        result.refused = true;
        result.refusal = invertedSlotMessage(HoraInicial, HoraFinal);
        return result;
    }
    // The professional's code is the query's first placeholder, ahead of the twelve slot values.
    QVariantList values{Codigo};
    values += overlapValues(dm.dialect(), start, end);
    result.blocks = readBlocks(dm, overlapQuery(dm.dialect(), true), values);
    return result;
}

// The whole day is one slot, from 00:00 to 23:59, so any block touching the date comes back for
// any professional.
std::vector<BlockSpan> blocksOfDate(TDM& dm, const QDate& date) {
    return readBlocks(dm, overlapQuery(dm.dialect(), false),
                      overlapValues(dm.dialect(), QDateTime(date, QTime(0, 0), Qt::UTC),
                                    QDateTime(date, QTime(23, 59), Qt::UTC)));
}
