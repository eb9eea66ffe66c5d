/*
 * Converts a service hour's two times to and from its slot text, and maps appointment status words
 * between their stored and shown forms. Unknown status words pass through unchanged in both
 * directions.
 */
#include "scheduling/slottext.h"

namespace slottext {

namespace {

const QString kFormat = QStringLiteral("hh:mm");

QTime cut(const QString& text, int from) {
    // The text needs at least 13 characters with " a " at positions 5 to 7: "08:00 a 12:00" gives
    // 08:00 from position 0 and 12:00 from position 8. Characters past the thirteenth are ignored.
    if (text.size() < 13 || text.mid(5, 3) != QLatin1String(" a "))
        return {};
    return QTime::fromString(text.mid(from, 5), kFormat);
}

} // namespace

QString make(const QTime& start, const QTime& end) {
    if (!start.isValid() || !end.isValid())
        return {};
    return start.toString(kFormat) + QStringLiteral(" a ") + end.toString(kFormat);
}

QTime start(const QString& text) {
    return cut(text, 0);
}

QTime end(const QString& text) {
    return cut(text, 8);
}

} // namespace slottext

namespace appointmentstatus {

namespace {

const std::pair<const char*, const char*> kStatuses[] = {
    {"Marcada", "Agendado"}, {"Atendida", "Concluído"}, {"Cancelada", "Cancelado"}};

} // namespace

// A linear search over the three pairs; a value that matches none is returned as it is.
QString shown(const QString& stored) {
    for (const auto& [s, w] : kStatuses)
        if (stored == QString::fromUtf8(s))
            return QString::fromUtf8(w);
    return stored;
}

QString stored(const QString& shown) {
    for (const auto& [s, w] : kStatuses)
        if (shown == QString::fromUtf8(w))
            return QString::fromUtf8(s);
    return shown;
}

} // namespace appointmentstatus
