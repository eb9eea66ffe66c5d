/*
 * Installs the rules of the service-hours and blocks datasets by hanging callbacks on them, so any
 * window that edits them gets the same defaults, checks, normalisation and logging. A new row
 * takes the current professional; before a post, the hours get a checked interval, a rebuilt slot
 * text and a capacity of at least one, and the blocks get their times filled and written back.
 * Before a delete, the log line is built while the row can still be read and kept in m_pendingLog;
 * afterWrite writes it, then runs the commit hook and then the change hook. install must run
 * before hours() or blocks() is used, because both pointers start null.
 */
#include "scheduling/schedulingrules.h"

#include "scheduling/interval.h"

#include "access/accesscontrol.h"
#include "core/brformat.h"
#include "core/traduz.h"
#include "data/dataset.h"
#include "scheduling/slottext.h"

#include <QSqlQuery>

namespace {

QTime timeOf(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time();
    const QString text = v.toString().trimmed();
    // Text longer than five characters is read as "HH:mm:ss" from its first eight, otherwise as
    // "HH:mm": " 08:30 " trims to "08:30" and gives 08:30, and "08:30:15.000" is cut to
    // "08:30:15". A null value or text that does not parse gives an invalid QTime, which the
    // callers treat as an empty time.
    return QTime::fromString(text.left(text.size() > 5 ? 8 : 5), text.size() > 5
                                                                     ? QStringLiteral("HH:mm:ss")
                                                                     : QStringLiteral("HH:mm"));
}

QDate dateOf(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Only the first ten characters are read, as an ISO date, so "2020-12-24 10:00:00" gives
    // 24/12/2020; any other layout gives an invalid date.
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// An invalid date or time is written as SQL NULL rather than as an invalid value, so the
// required-field check and the queries see an empty field.
QVariant orNull(const QDate& d) {
    return d.isValid() ? QVariant(d) : QVariant();
}

QVariant orNull(const QTime& t) {
    return t.isValid() ? QVariant(t) : QVariant();
}

} // namespace

const QStringList& weekdayNames() {
    // Built once, on first use. The position of each name is its number: hoursQuery numbers the
    // CASE branches by this index, so reordering the list changes the sort of the service hours.
    static const QStringList names = {QStringLiteral("DOMINGO"), QStringLiteral("SEGUNDA"),
                                      QStringLiteral("TERÇA"),   QStringLiteral("QUARTA"),
                                      QStringLiteral("QUINTA"),  QStringLiteral("SEXTA"),
                                      QStringLiteral("SÁBADO")};
    return names;
}

QString weekdayName(const QDate& date) {
    if (!date.isValid())
        return {};
    // The day number from sundayFirst, less one, indexes the list, so a value of 1 picks DOMINGO;
    // an invalid date gives an empty name instead of indexing.
    return weekdayNames().at(BrFormat::sundayFirst(date) - 1);
}

BlockTimes normaliseBlock(BlockTimes b, const QDateTime& now) {
    // fillPeriod edits the four fields in place; the block is taken by value, so the caller's copy
    // is left as it was.
    interval::fillPeriod(b.startDate, b.startTime, b.endDate, b.endTime, now);
    return b;
}

SchedulingRules::SchedulingRules(TDM& dm, AccessControl* access)
    : m_dm(dm)
    , m_access(access) {
}

bool SchedulingRules::userControlActive() const {
    return AccessControl::controlActive(m_access);
}

QString SchedulingRules::userSuffix() const {
    // Dereferences the current user without a check, so it is only called after userControlActive
    // returned true, as the two delete callbacks do.
    const UserRecord& user = *m_access->currentUser();
    return AccessControl::loginAndName(user);
}

void SchedulingRules::install() {
    m_hours = m_dm.addDataSet(QStringLiteral("TBHorario"), QStringLiteral("HORARIO"));
    m_blocks = m_dm.addDataSet(QStringLiteral("TBHorBloq"), QStringLiteral("HORBLOQ"));
    // Codes are given inside the saving transaction from the high-water mark.
    m_hours->setCodeField(QStringLiteral("HOR_CONTROLE"));
    m_blocks->setCodeField(QStringLiteral("HORBLOQ_CONTROLE"));

    // Every callback captures this, so this object must outlive any use of the two datasets.
    m_hours->OnNewRecord = [this](TDataSet& ds) {
        newRow(ds, QStringLiteral("HOR_CODMEDICO"));
    };
    m_hours->BeforePost = [this](TDataSet& ds) {
        hourBeforePost(ds);
    };
    m_hours->AfterPost = [this](TDataSet&) {
        afterWrite(hoursChanged);
    };
    m_hours->BeforeDelete = [this](TDataSet& ds) {
        if (!userControlActive())
            return;
        // The line is built here because the row's fields can no longer be read after the delete;
        // it is written by afterWrite once the delete has gone through.
        m_pendingLog =
            hourDeletedLine(professionalName(ds.FieldByName(QStringLiteral("HOR_CODMEDICO"))),
                            ds.FieldByName(QStringLiteral("HOR_DIASEMANA")).toString(),
                            ds.FieldByName(QStringLiteral("HOR_HORARIO")).toString()) +
            QStringLiteral(" pelo usuário: ") + userSuffix();
    };
    m_hours->AfterDelete = [this](TDataSet&) {
        afterWrite(hoursChanged);
    };

    m_blocks->OnNewRecord = [this](TDataSet& ds) {
        newRow(ds, QStringLiteral("HORBLOQ_CODMEDICO"));
    };
    m_blocks->BeforePost = [this](TDataSet& ds) {
        blockBeforePost(ds);
    };
    m_blocks->AfterPost = [this](TDataSet&) {
        afterWrite(blocksChanged);
    };
    m_blocks->BeforeDelete = [this](TDataSet& ds) {
        if (!userControlActive())
            return;
        // The block's start and end are rebuilt from their separate date and time fields so that
        // the log shows them as two points in time.
        const QDateTime start(dateOf(ds.FieldByName(QStringLiteral("HORBLOQ_DATAINICIAL"))),
                              timeOf(ds.FieldByName(QStringLiteral("HORBLOQ_HORAINICIAL"))));
        const QDateTime end(dateOf(ds.FieldByName(QStringLiteral("HORBLOQ_DATAFINAL"))),
                            timeOf(ds.FieldByName(QStringLiteral("HORBLOQ_HORAFINAL"))));
        m_pendingLog =
            blockDeletedLine(start, end,
                             professionalName(ds.FieldByName(QStringLiteral("HORBLOQ_CODMEDICO"))),
                             ds.FieldByName(QStringLiteral("HORBLOQ_CONTROLE")).toString()) +
            QStringLiteral(" pelo usuário: ") + userSuffix();
    };
    m_blocks->AfterDelete = [this](TDataSet&) {
        afterWrite(blocksChanged);
    };

    // The names the required-field message shows.
    const QList<std::pair<TDataSet*, std::pair<const char*, const char*>>> labels = {
        {m_hours, {"HOR_CODMEDICO", "Profissional"}},
        {m_hours, {"HOR_DIASEMANA", "Dia da Semana"}},
        {m_hours, {"HOR_HORAINICIAL", "De"}},
        {m_hours, {"HOR_HORAFINAL", "Até"}},
        {m_hours, {"HOR_HORARIO", "Horário"}},
        {m_hours, {"HOR_QTDPACIENTES", "Clientes"}},
        {m_blocks, {"HORBLOQ_CODMEDICO", "Profissional"}},
        {m_blocks, {"HORBLOQ_DATAINICIAL", "Data Inicial"}},
        {m_blocks, {"HORBLOQ_HORAINICIAL", "Hora Inicial"}},
        {m_blocks, {"HORBLOQ_DATAFINAL", "Data Final"}},
        {m_blocks, {"HORBLOQ_HORAFINAL", "Hora Final"}},
    };
    // Field names are plain ASCII, but labels such as "Até" carry accents and are therefore read
    // as UTF-8.
    for (const auto& [ds, fieldLabel] : labels)
        ds->setDisplayLabel(QString::fromLatin1(fieldLabel.first),
                            QString::fromUtf8(fieldLabel.second));
}

void SchedulingRules::newRow(TDataSet& ds, const QString& field) {
    TDataSet* professionals = m_dm.TBProfiss;
    // Without an open, non-empty professionals dataset there is no current professional to copy,
    // and the field is left as it is.
    if (professionals == nullptr || !professionals->Active() || professionals->IsEmpty())
        return;
    // Only a blank field is filled, so a code the window already set on the new row is kept.
    if (ds.FieldByName(field).toString().trimmed().isEmpty())
        ds.setFieldValue(field, professionals->FieldByName(QStringLiteral("MED_CODMEDICO")));
}

QString SchedulingRules::endBeforeStartMessage() {
    return QStringLiteral("O horário final (Até) deve ser posterior ao horário inicial (De).");
}

void SchedulingRules::hourBeforePost(TDataSet& ds) {
    const QTime start = timeOf(ds.FieldByName(QStringLiteral("HOR_HORAINICIAL")));
    const QTime end = timeOf(ds.FieldByName(QStringLiteral("HOR_HORAFINAL")));
    // The block test reads the slot as start..end: an inverted slot would be judged wrongly.
    if (start.isValid() && end.isValid() && interval::toMinute(end) <= interval::toMinute(start)) {
        ExibeMensagem(endBeforeStartMessage(), mtInformation, mbOK);
        // Abort cancels the post after the message, so the row stays in edit mode with what the
        // user typed.
        throw Abort();
    }
    // An empty time leaves no slot text: the post stops at the required field.
    const QString slot = slottext::make(start, end);
    // The slot text is rebuilt on every post from the two times, so it always matches them: 08:00
    // and 12:00 give "08:00 a 12:00".
    ds.setFieldValue(QStringLiteral("HOR_HORARIO"), slot.isEmpty() ? QVariant() : QVariant(slot));
    const QVariant capacity = ds.FieldByName(QStringLiteral("HOR_QTDPACIENTES"));
    // An empty, zero or negative capacity is stored as 1; for example, -3 becomes 1.
    if (capacity.isNull() || capacity.toInt() < 1)
        ds.setFieldValue(QStringLiteral("HOR_QTDPACIENTES"), 1);
}

void SchedulingRules::blockBeforePost(TDataSet& ds) {
    BlockTimes b;
    b.startDate = dateOf(ds.FieldByName(QStringLiteral("HORBLOQ_DATAINICIAL")));
    b.startTime = timeOf(ds.FieldByName(QStringLiteral("HORBLOQ_HORAINICIAL")));
    b.endDate = dateOf(ds.FieldByName(QStringLiteral("HORBLOQ_DATAFINAL")));
    b.endTime = timeOf(ds.FieldByName(QStringLiteral("HORBLOQ_HORAFINAL")));
    // The now hook lets a test fix the clock; without it the real current time fills the missing
    // values.
    b = normaliseBlock(b, now ? now() : QDateTime::currentDateTime());
    ds.setFieldValue(QStringLiteral("HORBLOQ_DATAINICIAL"), orNull(b.startDate));
    ds.setFieldValue(QStringLiteral("HORBLOQ_HORAINICIAL"), orNull(b.startTime));
    ds.setFieldValue(QStringLiteral("HORBLOQ_DATAFINAL"), orNull(b.endDate));
    ds.setFieldValue(QStringLiteral("HORBLOQ_HORAFINAL"), orNull(b.endTime));
}

void SchedulingRules::afterWrite(const std::function<void()>& changed) {
    if (!m_pendingLog.isEmpty() && m_access != nullptr)
        m_access->writeLog(std::exchange(m_pendingLog, QString()), 1);
    // The log comes first, then the commit hook, then the change hook, so the open lists re-read
    // only after the data has been committed.
    if (RedeGravaDados)
        RedeGravaDados();
    if (changed)
        changed();
}

QString SchedulingRules::professionalName(const QVariant& code) const {
    QSqlQuery q = m_dm.newQuery();
    // The code is bound as a parameter. A failed query throws DataError carrying the driver's
    // error, which also aborts the delete callback that asked for the name.
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT MED_MEDICO FROM MEDICO WHERE MED_CODMEDICO = ?"),
                          false, {code}))
        throw DataError(QStringLiteral("Não foi possível consultar o profissional."),
                        q.lastError());
    // A code with no professional gives an empty name rather than an error.
    return q.next() ? q.value(0).toString() : QString();
}

QString SchedulingRules::hourDeletedLine(const QString& professional, const QString& weekday,
                                         const QString& slot) {
    return QStringLiteral("Foi excluído o horário de atendimento do(a) Profissional: ") +
           professional + QStringLiteral(", referente ao dia da semana: ") + weekday +
           QStringLiteral(" no horário: ") + slot;
}

QString SchedulingRules::clockText(const QDateTime& at) {
    return BrFormat::dateTime12(at);
}

QString SchedulingRules::blockDeletedLine(const QDateTime& start, const QDateTime& end,
                                          const QString& professional, const QString& control) {
    return QStringLiteral("Foi excluído o bloqueio de horário ") + clockText(start) +
           QStringLiteral(" até ") + clockText(end) + QStringLiteral("! do(a) Profissional: ") +
           professional + QStringLiteral(", referente ao código de registro: ") + control;
}

SqlStatement SchedulingRules::hoursQuery(const QString& professional) {
    // Weekday names are bound; a free-typed weekday has no number and comes last on every
    // engine (SQLite sorts NULL first, PostgreSQL last), hence the explicit flag.
    QString cases;
    QVariantList params;
    // Builds " WHEN ? THEN 0" through " WHEN ? THEN 6", with one bound name for each, so the
    // weekday text never enters the SQL itself.
    for (int i = 0; i < weekdayNames().size(); ++i) {
        cases += QStringLiteral(" WHEN ? THEN %1").arg(i);
        params << weekdayNames().at(i);
    }
    // The professional is bound last because its placeholder comes after the seven in the CASE:
    // eight parameters in all, in that order.
    params << professional;
    // HORAINICIAL is the first five characters of the slot text, which hold the start "hh:mm", so
    // sorting it as text gives time order; HOR_CONTROLE breaks ties so that the order stays
    // stable.
    const QString sql =
        QStringLiteral("SELECT * FROM (SELECT HOR_CONTROLE, HOR_DIASEMANA, HOR_HORARIO, "
                       "HOR_QTDPACIENTES, MED_MEDICO, SUBSTR(HOR_HORARIO, 1, 5) AS HORAINICIAL, "
                       "CASE HOR_DIASEMANA%1 END AS ORDEM FROM HORARIO, MEDICO "
                       "WHERE HOR_CODMEDICO = ? AND MED_CODMEDICO = HOR_CODMEDICO) H "
                       "ORDER BY CASE WHEN ORDEM IS NULL THEN 1 ELSE 0 END, ORDEM, HORAINICIAL, "
                       "HOR_CONTROLE")
            .arg(cases);
    return {sql, params};
}

SqlStatement SchedulingRules::blocksQuery(const QString& professional) {
    // The join with MEDICO drops a block whose professional code has no matching row.
    return {QStringLiteral("SELECT HORBLOQ_CONTROLE, HORBLOQ_CODMEDICO, MED_MEDICO, "
                           "HORBLOQ_DATAINICIAL, HORBLOQ_HORAINICIAL, HORBLOQ_DATAFINAL, "
                           "HORBLOQ_HORAFINAL FROM HORBLOQ, MEDICO WHERE HORBLOQ_CODMEDICO = ? "
                           "AND MED_CODMEDICO = HORBLOQ_CODMEDICO ORDER BY HORBLOQ_DATAINICIAL, "
                           "HORBLOQ_HORAINICIAL, HORBLOQ_CONTROLE"),
            {professional}};
}
