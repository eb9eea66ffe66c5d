#pragma once

#include "data/base.h"
#include "scheduling/slottext.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class TDataSet;

// An appointment as the windows that act on the current one read it.
struct AppointmentRef {
    QString patient;      // AGE_CODPACIENTE
    QString professional; // AGE_CODMEDICO
    qint64 key = 0;       // AGE_CONTROLE
};

// The data of the booked-consultations window: the query Consultas (one professional's
// appointments on one date, with the appointment type's name as TipoCons), the professional
// check of the code box, and the status change of an appointment.
class ConsultasData {
public:
    explicit ConsultasData(TDM& dm);
    ConsultasData(const ConsultasData&) = delete;
    ConsultasData& operator=(const ConsultasData&) = delete;

    // The data module's query Consultas.
    TDataSet& Consultas() const { return *m_consultas; }

    // Notifies the other workstations after a status change (optional).
    std::function<void()> RedeGravaDados;

    // The list of one professional's appointments on a date, by slot and patient. Health plan
    // and type are optional: an appointment whose patient's plan or whose type was deleted is
    // listed with those texts empty.
    static SqlStatement listQuery(const QString& professional, const QDate& date);
    // The name of a professional by code (a deleted speciality does not hide them).
    static SqlStatement professionalQuery(const QString& professional);

    // The professional's name; nothing when no professional has that code.
    std::optional<QString> professionalName(const QString& professional) const;

    // Reads the list of `professional` on `date` into Consultas (first row current).
    void open(const QString& professional, const QDate& date);
    // The professional and date of the list read last.
    QString professional() const { return m_professional; }
    QDate date() const { return m_date; }
    // The current row's appointment; nothing when the list is closed or empty.
    std::optional<AppointmentRef> current() const;

    // Stores `status` for the appointment `key` in one transaction and notifies the other
    // workstations. Gone (nothing written, nobody notified) when no such appointment exists
    // any more; a refused write throws DataError.
    enum class StatusChange { Changed, Gone };
    StatusChange setStatus(qint64 key, const QString& status);

private:
    TDM& m_dm;
    TDataSet* m_consultas = nullptr;
    QString m_professional;
    QDate m_date;
};
