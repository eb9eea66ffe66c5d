#pragma once

#include "reports/engine/layout.h"

#include <QString>
#include <QStringList>

#include <optional>

// The papers of the consulting room without windows: the placeholders of the stored document
// texts, the prescription's letterhead and first lines, and the prescription's built-in layout.
namespace documents {

// What a document's placeholders are filled with: the appointment's patient code and name and
// its professional's name.
struct AppointmentValues {
    QString patientCode;  // "<%COD PACIENTE%>"
    QString patientName;  // "<%PACIENTE%>"
    QString professional; // "<%MEDICO%>"
};

// The placeholders as typed into a text, in the order they are replaced.
QStringList placeholders();

// `text` with every placeholder replaced by its value; without an appointment the text keeps
// its placeholders.
QString fillPlaceholders(const QString& text, const std::optional<AppointmentValues>& values);

// The clinic's record as the prescription window's letterhead shows it.
struct Clinic {
    QString name, address, district, city, state, postalCode, telephone;
};
QStringList letterhead(const Clinic& clinic);

// The two lines a prescription for a patient starts with: "PACIENTE..: " + name and a rule of
// 59 equals signs.
QStringList prescriptionStart(const QString& patientName);

// The prescription's layout (RBReceita, "RECEITUÁRIO"): the clinic's header, the prescription's
// lines in a growing memo ("Receita", over the source "Linhas") and, in the summary band
// "Fechamento", the professional's name and registration ("Medico", "CRM"). Its elements fit
// an A5 sheet as well as an A4 one.
report::Layout prescriptionLayout();
inline constexpr auto PrescriptionLines = "Linhas";

// The clinic's block of the editable layouts' headers ("Empresa.:" ... "Inscrição Estadual.:"
// with the fields of the source "Empresa"), laid out within `width` mm from `top`; returns the
// height it takes.
double addClinicBlock(QList<report::Element>& elements, double width, double top = 0);

// The medical record's layout (RBProntuario, "PRONTUÁRIO DO PACIENTE"): on every page the
// clinic's header and the patient's block (source "Paciente"); under it the record
// ("Prontuario", a rich text the caller sets) flowing onto as many pages as it needs.
report::Layout medicalRecordLayout();

// A stored record as the report's rich text: formatted text as it is, an older plain text
// with its lines kept.
QString recordHtml(const QString& stored);

} // namespace documents
