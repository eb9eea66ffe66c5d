/*
 * Loads one date's schedule into three row tables: the professionals with a timetable on that
 * weekday, the date's appointments with patient and type, and the weekday's slots, each marked
 * blocked or free. load reads each query with readAll, converts values through the dialect,
 * reports progress per row through ProcessDataSet, and sorts the first two tables by folded name.
 * The tables are replaced only after every read has succeeded, so a DataError thrown part way
 * leaves the previous day's data in place. The column accessors registered in the constructor feed
 * the display. The slot occupancy columns count appointments on demand against m_appointments and
 * m_date, so they depend on both having been loaded together.
 */
#include "scheduling/dayslots.h"

#include "scheduling/schedulingrules.h"

#include "core/brformat.h"
#include "data/base.h"
#include "scheduling/blockcheck.h"
#include "scheduling/slottext.h"

#include <QSqlQuery>

#include <algorithm>
#include <utility>

namespace {

using T = schema::ColumnType;

// Every row of a query on the data module's connection; throws DataError when it fails.
std::vector<QVariantList> readAll(TDM& dm, const QString& sql, const QVariantList& values,
                                  const char* what) {
    // The rows are read once, front to back, so the query is forward-only.
    QSqlQuery q = dm.newQuery();
    q.setForwardOnly(true);
    if (!dm.ProcessaSQL(q, sql, false, values))
        throw DataError(QString::fromUtf8(what), q.lastError());
    std::vector<QVariantList> rows;
    // Every row copies every column in SELECT order, so callers index the values by their position
    // in the query text.
    const int columns = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(q.value(c));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Sorts by name the same way on every engine: accents and case folded, then as typed, then
// `tie`. Each name is folded once, and the rows are put in order through an index, so each row
// is moved once rather than at every exchange of the sort.
template <typename Row, typename Name, typename Tie>
void sortByName(std::vector<Row>& rows, Name name, Tie tie) {
    // Each name is folded once here, rather than twice at every comparison.
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (const Row& r : rows)
        keys.push_back(SqlDialect::searchKey(name(r)));
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // Order: folded key, then the raw name, then `tie`. "ana" and "Ana" fold alike, then
        // compare raw, where "Ana" comes first; two identical names fall to `tie`, which makes the
        // order fixed.
        if (keys[a] != keys[b])
            return keys[a] < keys[b];
        if (name(rows[a]) != name(rows[b]))
            return name(rows[a]) < name(rows[b]);
        return tie(rows[a], rows[b]);
    });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    // Each row is moved out by its index, leaving the old vector's elements moved-from until it is
    // replaced below.
    for (size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

} // namespace

namespace dayquery {

// DISTINCT merges the several HORARIO rows a professional has on the weekday into one row per
// professional.
QString professionals() {
    return QStringLiteral("SELECT DISTINCT MED_MEDICO, MED_SEXO, HOR_CODMEDICO, HOR_DIASEMANA "
                          "FROM MEDICO, HORARIO WHERE HOR_CODMEDICO = MED_CODMEDICO "
                          "AND HOR_DIASEMANA = ?");
}

// The inner join leaves out appointments whose patient row is missing. The left join keeps
// appointments without a type, whose null TIP_TIPO becomes an empty TipoCons.
QString appointments() {
    return QStringLiteral("SELECT AGE_CODPACIENTE, PAC_PACIENTE, AGE_CONTROLE, PAC_DATANASCIMENTO, "
                          "PAC_TELEFONE, AGE_STATUS, AGE_CODMEDICO, AGE_HORARIO, AGE_DATACONSULTA, "
                          "AGE_CODTIPO, TIP_TIPO "
                          "FROM AGENDACONSULTA INNER JOIN PACIENTE ON AGE_CODPACIENTE = "
                          "PAC_CODPACIENTE LEFT JOIN TIPOCONSULTA ON TIP_CODTIPCONS = AGE_CODTIPO "
                          "WHERE AGE_DATACONSULTA = ?");
}

// The CASE terms put missing start and end times last, whatever the engine's own null ordering;
// HOR_CONTROLE settles equal times.
QString slotsOfDay() {
    return QStringLiteral("SELECT HOR_CONTROLE, HOR_HORARIO, HOR_QTDPACIENTES, HOR_CODMEDICO, "
                          "HOR_DIASEMANA FROM HORARIO WHERE HOR_DIASEMANA = ? ORDER BY "
                          "CASE WHEN HOR_HORAINICIAL IS NULL THEN 1 ELSE 0 END, HOR_HORAINICIAL, "
                          "CASE WHEN HOR_HORAFINAL IS NULL THEN 1 ELSE 0 END, HOR_HORAFINAL, "
                          "HOR_CONTROLE");
}

} // namespace dayquery

QString RetornaDiaSemana(const QDate& Data) {
    return weekdayName(Data);
}

int ProfessionalOfDay::ImageProfIndex() const {
    // Any value other than exactly "F", including empty or lowercase, gives the male image.
    return MED_SEXO == QLatin1String("F") ? FemaleProfessional : MaleProfessional;
}

// Each table maps a column name to an accessor. The slot occupancy accessors capture `this`, so
// they read the appointments and date of the object that built them.
DaySlots::DaySlots()
    : m_professionals({{QStringLiteral("ImageProfIndex"),
                        [](const ProfessionalOfDay& p) {
                            return p.ImageProfIndex();
                        }},
                       {QStringLiteral("HOR_CODMEDICO"),
                        [](const ProfessionalOfDay& p) {
                            return p.HOR_CODMEDICO;
                        }},
                       {QStringLiteral("MED_MEDICO"),
                        [](const ProfessionalOfDay& p) {
                            return p.MED_MEDICO;
                        }}})
    , m_appointments({{QStringLiteral("PAC_PACIENTE"),
                       [](const AppointmentOfDay& a) {
                           return a.PAC_PACIENTE;
                       }},
                      {QStringLiteral("PAC_DATANASCIMENTO"),
                       [](const AppointmentOfDay& a) {
                           return BrFormat::date(a.PAC_DATANASCIMENTO);
                       }},
                      {QStringLiteral("PAC_TELEFONE"),
                       [](const AppointmentOfDay& a) {
                           return a.PAC_TELEFONE;
                       }},
                      {QStringLiteral("AGE_STATUS"),
                       [](const AppointmentOfDay& a) {
                           return a.AGE_STATUS;
                       }},
                      {QStringLiteral("TipoCons"),
                       [](const AppointmentOfDay& a) {
                           return a.TipoCons;
                       }}})
    , m_slots({{QStringLiteral("ImageRelogIndex"),
                [](const SlotOfDay& s) {
                    return s.ImageRelogIndex;
                }},
               {QStringLiteral("HOR_HORARIO"),
                [](const SlotOfDay& s) {
                    return s.HOR_HORARIO;
                }},
               {QStringLiteral("Limite"),
                [this](const SlotOfDay& s) {
                    return occupancy(s).Limite;
                }},
               {QStringLiteral("Consultas"),
                [this](const SlotOfDay& s) {
                    return occupancy(s).Consultas;
                }},
               {QStringLiteral("Livres"), [this](const SlotOfDay& s) {
                    return occupancy(s).Livres;
                }}}) {
}

// An invalid date makes inSlot and countsBySlot match no appointment until the next load.
void DaySlots::clear() {
    m_date = {};
    m_weekday.clear();
    m_professionals.setRows({});
    m_appointments.setRows({});
    m_slots.setRows({});
}

void DaySlots::load(TDM& dm, const QDate& date) {
    const SqlDialect& d = dm.dialect();
    // The weekday name is the parameter of both HORARIO queries and is kept with the loaded date.
    const QString weekday = RetornaDiaSemana(date);

    // Professionals of the day.
    const auto professionalRows =
        readAll(dm, dayquery::professionals(), {weekday}, "HORARIO: profissionais do dia");
    std::vector<ProfessionalOfDay> professionals;
    const int nProfessionals = static_cast<int>(professionalRows.size());
    for (int i = 0; i < nProfessionals; ++i) {
        const QVariantList& r = professionalRows[static_cast<size_t>(i)];
        // The fields follow the SELECT order: name, sex (converted from Varchar), code (converted
        // from Char), weekday.
        professionals.push_back({r[0].toString(), d.fromDatabase(r[1], T::Varchar).toString(),
                                 d.fromDatabase(r[2], T::Char).toString(), r[3].toString()});
        // Progress counts from one: the third of five rows reports 3 of 5.
        dm.ProcessDataSet(QStringLiteral("HORARIO"), i + 1, nProfessionals);
    }
    sortByName(
        professionals, [](const ProfessionalOfDay& p) -> const QString& { return p.MED_MEDICO; },
        [](const ProfessionalOfDay& a, const ProfessionalOfDay& b) {
            // Two professionals with the same name are ordered by code.
            return a.HOR_CODMEDICO < b.HOR_CODMEDICO;
        });

    // Appointments of the day, with the name of their type.
    const auto appointmentRows = readAll(dm, dayquery::appointments(), {d.toDatabase(date)},
                                         "AGENDACONSULTA: agendamentos do dia");
    std::vector<AppointmentOfDay> appointments;
    const int nAppointments = static_cast<int>(appointmentRows.size());
    for (int i = 0; i < nAppointments; ++i) {
        const QVariantList& r = appointmentRows[static_cast<size_t>(i)];
        AppointmentOfDay a;
        a.AGE_CODPACIENTE = d.fromDatabase(r[0], T::Char).toString();
        a.PAC_PACIENTE = r[1].toString();
        a.AGE_CONTROLE = r[2].toLongLong();
        a.PAC_DATANASCIMENTO = d.fromDatabase(r[3], T::Date).toDate();
        a.PAC_TELEFONE = r[4].toString();
        a.AGE_STATUS = r[5].toString();
        a.AGE_CODMEDICO = d.fromDatabase(r[6], T::Char).toString();
        a.AGE_HORARIO = r[7].toString();
        a.AGE_DATACONSULTA = d.fromDatabase(r[8], T::Date).toDate();
        a.AGE_CODTIPO = d.fromDatabase(r[9], T::Char).toString();
        a.TipoCons = r[10].toString();
        appointments.push_back(std::move(a));
        dm.ProcessDataSet(QStringLiteral("AGENDACONSULTA"), i + 1, nAppointments);
    }
    sortByName(
        appointments, [](const AppointmentOfDay& a) -> const QString& { return a.PAC_PACIENTE; },
        [](const AppointmentOfDay& a, const AppointmentOfDay& b) {
            // Patients with the same name are ordered by appointment key.
            return a.AGE_CONTROLE < b.AGE_CONTROLE;
        });

    // Slots of the day; missing times last on every engine.
    const auto slotRows =
        readAll(dm, dayquery::slotsOfDay(), {weekday}, "HORARIO: horários do dia");
    // One block query for the date; each slot is judged as VerifBloq would judge it.
    const std::vector<BlockSpan> blocks =
        slotRows.empty() ? std::vector<BlockSpan>{} : blocksOfDate(dm, date);
    std::vector<SlotOfDay> daySlots;
    const int nSlots = static_cast<int>(slotRows.size());
    for (int i = 0; i < nSlots; ++i) {
        const QVariantList& r = slotRows[static_cast<size_t>(i)];
        SlotOfDay s;
        s.HOR_CONTROLE = r[0].toLongLong();
        s.HOR_HORARIO = r[1].toString();
        s.HOR_QTDPACIENTES = r[2].toInt();
        s.HOR_CODMEDICO = d.fromDatabase(r[3], T::Char).toString();
        s.HOR_DIASEMANA = r[4].toString();
        // Building in UTC keeps local clock shifts from invalidating valid times. A slot whose
        // text gives no valid start or end, or whose end is before its start (for example 09:00 to
        // 08:00), counts as blocked.
        const QDateTime start(date, slottext::start(s.HOR_HORARIO), Qt::UTC);
        const QDateTime end(date, slottext::end(s.HOR_HORARIO), Qt::UTC);
        bool blocked = !start.isValid() || !end.isValid() || end < start;
        // Only blocks of the slot's own professional count, and the scan stops at the first
        // overlap.
        for (size_t b = 0; !blocked && b < blocks.size(); ++b)
            blocked =
                blocks[b].codMedico == s.HOR_CODMEDICO && blockOverlaps(start, end, blocks[b]);
        s.ImageRelogIndex = blocked ? BlockedClock : FreeClock;
        daySlots.push_back(std::move(s));
        dm.ProcessDataSet(QStringLiteral("MHorarioMarc"), i + 1, nSlots);
    }

    // Reached only after all three reads and the block query succeeded.
    m_date = date;
    m_weekday = weekday;
    m_professionals.setRows(std::move(professionals));
    m_appointments.setRows(std::move(appointments));
    m_slots.setRows(std::move(daySlots));
}

// The date check keeps appointments of another date out of the count after m_date has changed.
bool DaySlots::inSlot(const AppointmentOfDay& appointment, const SlotOfDay& slot) const {
    return appointment.AGE_CODMEDICO == slot.HOR_CODMEDICO &&
           appointment.AGE_HORARIO == slot.HOR_HORARIO && appointment.AGE_DATACONSULTA == m_date;
}

Occupancy DaySlots::occupancy(const SlotOfDay& slot) const {
    const auto& all = m_appointments.rows();
    // Each call scans every appointment, and the three occupancy columns each call it again for
    // the same slot.
    return occupancyOf(slot, static_cast<int>(std::count_if(
                                 all.begin(), all.end(),
                                 [&](const AppointmentOfDay& a) { return inSlot(a, slot); })));
}

// The newline keeps the professional code and the slot text from running together into an
// ambiguous key.
QString DaySlots::slotKey(const QString& professional, const QString& slotText) {
    return professional + QLatin1Char('\n') + slotText;
}

QHash<QString, int> DaySlots::countsBySlot() const {
    QHash<QString, int> counts;
    for (const AppointmentOfDay& a : m_appointments.rows())
        if (a.AGE_DATACONSULTA == m_date)
            ++counts[slotKey(a.AGE_CODMEDICO, a.AGE_HORARIO)];
    return counts;
}

// Example: a limit of 3 with 2 appointments gives "Limite: 3", "Consultas: 2", "Livres: 1" in
// maroon; 3 appointments give red. A limit of 0 with none booked turns red, since 0 >= 0. A limit
// of 2 with 3 booked gives "Livres: -1".
Occupancy DaySlots::occupancyOf(const SlotOfDay& slot, int count) {
    Occupancy o;
    o.count = count;
    o.Limite = QStringLiteral("Limite: %1").arg(slot.HOR_QTDPACIENTES);
    o.Consultas = QStringLiteral("Consultas: %1").arg(o.count);
    o.Livres = QStringLiteral("Livres: %1").arg(slot.HOR_QTDPACIENTES - o.count);
    o.Font = o.count == 0 ? QStringLiteral("green") : QStringLiteral("maroon");
    if (o.count >= slot.HOR_QTDPACIENTES)
        o.Font = QStringLiteral("red");
    return o;
}
