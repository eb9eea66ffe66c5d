#pragma once

#include "scheduling/memorytable.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>

#include <vector>

class TDM;

// The weekday name of a date, Sunday to Saturday: "DOMINGO", "SEGUNDA", "TERÇA", "QUARTA",
// "QUINTA", "SEXTA", "SÁBADO".
QString RetornaDiaSemana(const QDate& Data);

// The three queries of DaySlots::load: professionals and slots bound with the weekday name,
// appointments with the date. Public so that the benchmark runs the very same SQL.
namespace dayquery {
QString professionals();
QString appointments();
QString slotsOfDay();
} // namespace dayquery

// Icon indices of the booking window's image list (see scheduleimages.h).
enum ScheduleImage {
    FemaleProfessional = 1,
    FreeClock = 2,
    BlockedClock = 3,
    MaleProfessional = 4
};

// A professional with service hours on the loaded weekday.
struct ProfessionalOfDay {
    QString MED_MEDICO;
    QString MED_SEXO;
    QString HOR_CODMEDICO;
    QString HOR_DIASEMANA;
    int ImageProfIndex() const;
};

// An appointment of the loaded date (MAgendaConsulta).
struct AppointmentOfDay {
    QString AGE_CODPACIENTE;
    QString PAC_PACIENTE;
    qint64 AGE_CONTROLE = 0;
    QDate PAC_DATANASCIMENTO;
    QString PAC_TELEFONE;
    QString AGE_STATUS;
    QString AGE_CODMEDICO;
    QString AGE_HORARIO;
    QDate AGE_DATACONSULTA;
    QString AGE_CODTIPO;
    QString TipoCons; // TIP_TIPO of the type; empty without one
};

// A slot of the loaded weekday (MHorarioMarc).
struct SlotOfDay {
    qint64 HOR_CONTROLE = 0;
    QString HOR_HORARIO;
    int HOR_QTDPACIENTES = 0;
    QString HOR_CODMEDICO;
    QString HOR_DIASEMANA;
    // BlockedClock when a block overlaps the slot on the loaded date, or when the slot ends
    // before it starts (the block test refuses such a slot); else FreeClock.
    int ImageRelogIndex = FreeClock;
};

// How full a slot is on the loaded date.
struct Occupancy {
    int count = 0; // appointments of the slot, whatever their status
    QString Limite;
    QString Consultas;
    QString Livres;
    QString Font; // "green" (none), "maroon" (some), "red" (full or over): QColor names
};

// The day's slot list: the professionals, appointments and slots of one date, read at once and
// kept in memory until the next load. Reading reports progress through TDM::ProcessDataSet.
class DaySlots {
public:
    DaySlots();
    // The slot grid's columns read occupancy through a pointer to this object.
    DaySlots(const DaySlots&) = delete;
    DaySlots& operator=(const DaySlots&) = delete;

    // Reads the three lists for `date`. The lists are replaced only once all three are read,
    // so a grid painting while the progress window shows never meets a half-read day. Throws
    // DataError when the engine fails (the lists of the previous load are kept).
    void load(TDM& dm, const QDate& date);
    void clear();

    QDate date() const { return m_date; }
    QString weekday() const { return m_weekday; }

    // Ordered by name, then code.
    MemoryTable<ProfessionalOfDay>& professionals() { return m_professionals; }
    const MemoryTable<ProfessionalOfDay>& professionals() const { return m_professionals; }
    // Ordered by the patient's name (accents and case folded), then key.
    MemoryTable<AppointmentOfDay>& MAgendaConsulta() { return m_appointments; }
    const MemoryTable<AppointmentOfDay>& MAgendaConsulta() const { return m_appointments; }
    // Ordered by start, then end.
    MemoryTable<SlotOfDay>& MHorarioMarc() { return m_slots; }
    const MemoryTable<SlotOfDay>& MHorarioMarc() const { return m_slots; }

    // The slot's figures, counted over every appointment of the date (whatever filter a grid
    // has on the appointments).
    Occupancy occupancy(const SlotOfDay& slot) const;
    // The figures of a slot holding `count` appointments.
    static Occupancy occupancyOf(const SlotOfDay& slot, int count);
    // The number of appointments of every slot of the date, by slotKey.
    QHash<QString, int> countsBySlot() const;
    static QString slotKey(const QString& professional, const QString& slotText);
    // Whether an appointment is one of the slot's on the loaded date: the predicate a grid
    // filters the appointments with.
    bool inSlot(const AppointmentOfDay& appointment, const SlotOfDay& slot) const;

private:
    QDate m_date;
    QString m_weekday;
    MemoryTable<ProfessionalOfDay> m_professionals;
    MemoryTable<AppointmentOfDay> m_appointments;
    MemoryTable<SlotOfDay> m_slots;
};
