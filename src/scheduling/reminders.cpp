/*
 * Reads the day's booked appointments, groups them per patient, and turns them into reminder text
 * and WhatsApp links. Every read goes through readRows, which reports failure through its flag, so
 * callers return nothing rather than a partial list. dayReminders and appointmentDay share
 * kDaySelect, whose column order gather reads by index. The template, the clinic data and a
 * PatientDay feed fill. claim writes one LEMBRETEENVIO row per sent appointment, and dayReminders
 * leaves out appointments that already have such a row. whatsAppReminder chains appointmentDay,
 * mobileDigits, readTemplate, readClinic, fill and whatsAppUrl.
 */
#include "scheduling/reminders.h"

#include "core/brformat.h"
#include "data/base.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "scheduling/slottext.h"

#include <QHash>
#include <QSqlQuery>
#include <QSysInfo>

#include <algorithm>

namespace reminders {

namespace {

// Copies the first `columns` values of each row into a plain list. When the statement fails, *ok
// is false and the list is empty, so a caller must test *ok before taking an empty list as "no
// rows".
QList<QVariantList> readRows(TDM& dm, const QString& sql, const QVariantList& params, int columns,
                             bool* ok) {
    QList<QVariantList> out;
    QSqlQuery q = dm.newQuery();
    // Rows are read once, in order, and copied as they go, so a forward-only cursor is enough.
    q.setForwardOnly(true);
    *ok = dm.ProcessaSQL(q, sql, false, params);
    if (!*ok)
        return out;
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << q.value(c);
        out << row;
    }
    return out;
}

// The day's rows of a patient (or of every patient), in booking order, gathered per patient:
// each patient's times in order (one time booked twice in booking order), the patients in the
// order of their first time.
QList<PatientDay> gather(const QList<QVariantList>& rows, const QDate& date) {
    QList<PatientDay> days;
    // Maps a patient code to the index of its entry in `days`, so that all of a patient's rows
    // collect into one entry.
    QHash<QString, qsizetype> where;
    for (const QVariantList& r : rows) {
        // Columns follow kDaySelect: 0 key, 1 patient code, 2 time, 3 name, 4 e-mail, 5 mobile, 6
        // professional. Codes are trimmed so padded copies of one code meet in one entry.
        const QString code = r[1].toString().trimmed();
        auto it = where.constFind(code);
        if (it == where.constEnd()) {
            PatientDay d;
            d.code = code;
            // Name, e-mail and mobile come from the patient's first row only; later rows add only
            // slots.
            d.name = r[3].toString().trimmed();
            d.email = r[4].toString().trimmed();
            d.mobile = r[5].toString().trimmed();
            d.date = date;
            days << d;
            it = where.insert(code, days.size() - 1);
        }
        days[*it].visits << Slot{r[0].toLongLong(), r[2].toString().trimmed(),
                                 r[6].toString().trimmed()};
    }
    // Times compare as text ("08:30" before "14:00"), and the stable sort keeps booking order
    // between equal times.
    for (PatientDay& d : days)
        std::stable_sort(d.visits.begin(), d.visits.end(),
                         [](const Slot& a, const Slot& b) { return a.time < b.time; });
    // first() always has a slot, because an entry is created only together with its first slot.
    // Example: rows A 14:00, B 09:00, A 08:00 give A {08:00, 14:00} and B {09:00}, so A comes
    // before B.
    std::stable_sort(days.begin(), days.end(), [](const PatientDay& a, const PatientDay& b) {
        return a.visits.first().time < b.visits.first().time;
    });
    return days;
}

// The inner JOIN drops appointments whose patient is not registered. The LEFT JOIN keeps
// appointments whose professional is gone; their professional reads as empty text. The statement
// ends inside the WHERE clause, so callers append " AND ..." and their own ORDER BY.
const QString kDaySelect = QStringLiteral(
    "SELECT A.AGE_CONTROLE, A.AGE_CODPACIENTE, A.AGE_HORARIO, P.PAC_PACIENTE, P.PAC_EMAIL, "
    "P.PAC_CELULAR, M.MED_MEDICO FROM AGENDACONSULTA A "
    "JOIN PACIENTE P ON P.PAC_CODPACIENTE = A.AGE_CODPACIENTE "
    "LEFT JOIN MEDICO M ON M.MED_CODMEDICO = A.AGE_CODMEDICO "
    "WHERE A.AGE_DATACONSULTA = ?");

} // namespace

Template defaultTemplate() {
    return {QStringLiteral("Lembrete de consulta - {clinica}"),
            QStringLiteral("Olá, {paciente}!\n\n"
                           "Lembramos que você tem atendimento marcado em {data}:\n"
                           "{horarios}\n\n"
                           "{clinica}\n{endereco}\nTelefone: {telefone}\n\n"
                           "Em caso de imprevisto, por favor avise-nos com antecedência.")};
}

// Subject and body are overridden separately, and only from the row with key 1. Blankness is
// tested on the trimmed text, but non-blank text is kept untrimmed. A failed read or a missing row
// yields the default.
Template readTemplate(TDM& dm) {
    Template t = defaultTemplate();
    bool ok = false;
    const QList<QVariantList> rows =
        readRows(dm,
                 QStringLiteral("SELECT LM_ASSUNTO, LM_TEXTO FROM LEMBRETEMODELO WHERE "
                                "LM_CHAVE = 1"),
                 {}, 2, &ok);
    if (ok && !rows.isEmpty()) {
        if (!rows[0][0].toString().trimmed().isEmpty())
            t.subject = rows[0][0].toString();
        if (!rows[0][1].toString().trimmed().isEmpty())
            t.body = rows[0][1].toString();
    }
    return t;
}

// Replaces the whole table with the single row of key 1 that readTemplate reads. Delete and insert
// share one transaction, so a failed insert leaves the earlier template in place. The subject is
// cut to 200 characters, and exceptions become false.
bool writeTemplate(TDM& dm, const Template& t) {
    try {
        Transaction tr(dm);
        QSqlQuery q = dm.newQuery();
        if (!dm.ProcessaSQL(q, QStringLiteral("DELETE FROM LEMBRETEMODELO"), true) ||
            !dm.ProcessaSQL(q,
                            QStringLiteral("INSERT INTO LEMBRETEMODELO (LM_CHAVE, LM_ASSUNTO, "
                                           "LM_TEXTO) VALUES (1, ?, ?)"),
                            true, {t.subject.left(200), t.body})) {
            tr.rollback();
            return false;
        }
        return tr.commit();
    } catch (const std::exception&) {
        return false;
    }
}

Clinic readClinic(TDM& dm) {
    bool ok = false;
    const QList<QVariantList> rows =
        readRows(dm,
                 QStringLiteral("SELECT EMP_EMPRESA, EMP_ENDERECO, EMP_BAIRRO, EMP_CIDADE, "
                                "EMP_ESTADO, EMP_TELEFONE FROM EMPRESA"),
                 {}, 6, &ok);
    // Only the first EMPRESA row is used; on a failed read or with no row, all three parts are
    // empty.
    if (!ok || rows.isEmpty())
        return {};
    const QVariantList& r = rows.first();
    // Blank parts are skipped. Example: street "Rua A", empty district, city "Porto", state "RS"
    // gives "Rua A - Porto/RS". A state without a city stands alone, with no slash.
    QStringList place;
    for (int c : {1, 2})
        if (!r[c].toString().trimmed().isEmpty())
            place << r[c].toString().trimmed();
    QString city = r[3].toString().trimmed();
    if (!r[4].toString().trimmed().isEmpty())
        city += (city.isEmpty() ? QString() : QStringLiteral("/")) + r[4].toString().trimmed();
    if (!city.isEmpty())
        place << city;
    return {r[0].toString().trimmed(), place.join(QStringLiteral(" - ")),
            r[5].toString().trimmed()};
}

std::optional<QList<PatientDay>> dayReminders(TDM& dm, const QDate& date) {
    bool ok = false;
    // Only "Marcada" appointments with no claim row are kept, so appointments that claim took are
    // not offered again. Ordering by key gives gather its booking order.
    const QList<QVariantList> rows = readRows(
        dm,
        kDaySelect +
            QStringLiteral(" AND A.AGE_STATUS = ? AND NOT EXISTS (SELECT 1 FROM LEMBRETEENVIO L "
                           "WHERE L.LE_CONTROLE = A.AGE_CONTROLE) ORDER BY A.AGE_CONTROLE"),
        {date, appointmentstatus::Marcada}, 7, &ok);
    if (!ok)
        return std::nullopt;
    return gather(rows, date);
}

std::optional<PatientDay> appointmentDay(TDM& dm, qint64 key) {
    bool ok = false;
    // The first read finds the appointment's patient and stored date. The second read takes that
    // patient's rows on that day that are booked, or that are `key` itself, so the appointment
    // appears whatever its status.
    const QList<QVariantList> one = readRows(
        dm,
        QStringLiteral("SELECT AGE_CODPACIENTE, AGE_DATACONSULTA FROM AGENDACONSULTA WHERE "
                       "AGE_CONTROLE = ?"),
        {key}, 2, &ok);
    if (!ok || one.isEmpty())
        return std::nullopt;
    // The engine may hand back the date as text; in that case its first ten characters are read as
    // an ISO date.
    const QVariant stored = dm.dialect().fromDatabase(one[0][1], schema::ColumnType::Date);
    const QDate date = stored.typeId() == QMetaType::QDate
                           ? stored.toDate()
                           : QDate::fromString(stored.toString().left(10), Qt::ISODate);
    const QList<QVariantList> rows =
        readRows(dm,
                 kDaySelect + QStringLiteral(" AND A.AGE_CODPACIENTE = ? AND (A.AGE_STATUS = ? "
                                             "OR A.AGE_CONTROLE = ?) ORDER BY A.AGE_CONTROLE"),
                 {date, one[0][0], appointmentstatus::Marcada, key}, 7, &ok);
    if (!ok)
        return std::nullopt;
    QList<PatientDay> days = gather(rows, date);
    // Empty when the patient's row was dropped by kDaySelect's JOIN. Otherwise every row shares
    // one patient code, so gather yields a single entry.
    if (days.isEmpty())
        return std::nullopt;
    return days.first();
}

QString fill(const QString& text, const PatientDay& day, const Clinic& clinic) {
    QStringList times;
    QStringList professionals;
    for (const Slot& s : day.visits) {
        // Each slot becomes a line "time - professional", or just the time. Professionals are
        // listed once each, in order of first appearance.
        times << s.time + (s.professional.isEmpty() ? QString()
                                                    : QStringLiteral(" - ") + s.professional);
        if (!s.professional.isEmpty() && !professionals.contains(s.professional))
            professionals << s.professional;
    }
    // Must stay in the order of Placeholders, because index p picks both the name and its value.
    const QString values[] = {day.name,
                              BrFormat::date(day.date),
                              times.join(QLatin1Char('\n')),
                              professionals.join(QStringLiteral(", ")),
                              clinic.name,
                              clinic.address,
                              clinic.phone};
    QString out;
    out.reserve(text.size() + 200);
    qsizetype at = 0;
    // A single left-to-right pass. At each "{" the placeholders are tried in list order, ignoring
    // case; a match appends its value and jumps past the name. Example: "Olá, {PACIENTE}" for Ana
    // gives "Olá, Ana". Any other character, or an unknown brace, is copied as it is.
    while (at < text.size()) {
        bool replaced = false;
        if (text[at] == QLatin1Char('{')) {
            for (size_t p = 0; p < std::size(Placeholders); ++p) {
                const QLatin1StringView name(Placeholders[p]);
                if (QStringView(text).mid(at).startsWith(name, Qt::CaseInsensitive)) {
                    out += values[p];
                    at += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[at++];
    }
    return out;
}

std::optional<QSet<qint64>> claim(TDM& dm, const QList<qint64>& keys, const QString& channel) {
    QSet<qint64> mine;
    // With no keys, the result is an empty set and no transaction is opened.
    if (keys.isEmpty())
        return mine;
    // The whole batch carries one timestamp and the station's host name, cut to 50 characters.
    const QVariant now = dm.dialect().toDatabase(QDateTime::currentDateTime());
    const QString station = QSysInfo::machineHostName().left(50);
    try {
        Transaction tr(dm);
        for (const qint64 key : keys) {
            // A key taken by another run inserts nothing; on a server a claim of another
            // workstation not yet committed is waited for.
            QSqlQuery q = dm.newQuery();
            if (!dm.ProcessaSQL(q,
                                QStringLiteral("INSERT INTO LEMBRETEENVIO (LE_CONTROLE, "
                                               "LE_DATAHORA, LE_MEIO, LE_ESTACAO) VALUES (?, ?, ?, "
                                               "?) ON CONFLICT (LE_CONTROLE) DO NOTHING"),
                                false, {key, now, channel.left(10), station})) {
                tr.rollback();
                return std::nullopt;
            }
            // Exactly one affected row means this call inserted the claim. A key already present
            // affects none and stays out of the result.
            if (q.numRowsAffected() == 1)
                mine.insert(key);
            q.finish();
        }
        if (!tr.commit())
            return std::nullopt;
        return mine;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Example: "+55 (11) 90000-0000" has 13 digits, so "55" is dropped and "11900000000" is kept.
// "(011) 3000-0000" loses its leading zero and keeps 10 digits.
std::optional<QString> mobileDigits(const QString& raw) {
    QString digits;
    for (const QChar c : raw)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    // The country code only when more than a full national number is there: 55 is also an
    // area code (Rio Grande do Sul).
    if (digits.size() > 11 && digits.startsWith(QLatin1String("55")))
        digits.remove(0, 2);
    // Every leading zero is stripped, not just one.
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() < 10 || digits.size() > 11)
        return std::nullopt;
    return digits;
}

// `digits` is the national number from mobileDigits; the path adds the country code back.
QUrl whatsAppUrl(const QString& digits, const QString& text) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("wa.me"));
    url.setPath(QStringLiteral("/55") + digits);
    // Every reserved character encoded: "&", "#", "+" or "=" in the text cannot end it.
    url.setQuery(QStringLiteral("text=") + QString::fromLatin1(QUrl::toPercentEncoding(text)),
                 QUrl::StrictMode);
    return url;
}

// Exactly one of url and problem is set. Only the template's body is used; template and clinic are
// read again on every call.
WhatsApp whatsAppReminder(TDM& dm, qint64 key) {
    const std::optional<PatientDay> day = appointmentDay(dm, key);
    if (!day)
        return {{}, QStringLiteral("Não foi possível ler o agendamento.")};
    const std::optional<QString> digits = mobileDigits(day->mobile);
    if (!digits)
        return {{}, NoMobile};
    return {whatsAppUrl(*digits, fill(readTemplate(dm).body, *day, readClinic(dm))), {}};
}

} // namespace reminders
