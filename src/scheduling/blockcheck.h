#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <vector>

class SqlDialect;
class TDM;

// A block of a professional's time, its ends cut to the minute.
struct BlockSpan {
    QString codMedico;
    QDateTime ENTRADA;
    QDateTime SAIDA;
};

// What the block test found for a slot.
struct BlockTest {
    // The slot ends before it starts: no answer is given; `refusal` says why.
    bool refused = false;
    QString refusal;
    // The blocks that overlap the slot, earliest first.
    std::vector<BlockSpan> blocks;

    bool blocked() const { return !blocks.empty(); }
};

// Inclusive overlap of a slot and a block, both cut to the minute: a slot that ends exactly
// when a block starts, or starts exactly when one ends, counts as blocked. The same rule as
// the SQL of VerifBloq, for the blocks of a date read at once.
bool blockOverlaps(const QDateTime& slotStart, const QDateTime& slotEnd, const BlockSpan& block);

// The blocks of professional `Codigo` that overlap the slot from `HoraInicial` to `HoraFinal`
// on `Data` (times cut to the minute). Refused when the slot ends before it starts. Throws
// DataError when the engine fails.
[[nodiscard]] BlockTest VerifBloq(TDM& dm, const QDate& Data, const QTime& HoraInicial,
                                  const QTime& HoraFinal, const QString& Codigo);

// Every block, of any professional, that touches `date` (00:00 to 23:59): one query for the
// slots of a date, each then judged with blockOverlaps. Throws DataError when the engine fails.
std::vector<BlockSpan> blocksOfDate(TDM& dm, const QDate& date);

// The block query: blocks whose minute-cut span overlaps, inclusively, the span bound with
// overlapValues; with `oneProfessional` the professional's code is bound first. Public so that
// the benchmark runs the very SQL VerifBloq runs.
QString overlapQuery(const SqlDialect& d, bool oneProfessional);
QVariantList overlapValues(const SqlDialect& d, const QDateTime& start, const QDateTime& end);

// The text that refuses a slot ending before it starts.
QString invertedSlotMessage(const QTime& start, const QTime& end);
