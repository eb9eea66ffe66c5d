#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TComponentes;
class TDM;

namespace report {
struct ReportDoc;
}

// Who a prescription is for: the patient of an appointment and its professional.
struct PrescriptionPatient {
    QString name;
    QString professional;
    QString registration; // MED_CRM
};

// The prescription window "Receituário": the clinic's letterhead, a memo typed freely and
// "&Imprimir" through the prescription's layout. For a patient the memo starts with the
// patient's name and the printed prescription closes with the professional's name and
// registration; blank, it has neither.
class TF_Receituario : public QDialog {
    Q_OBJECT

public:
    TF_Receituario(TDM& dm, std::optional<PrescriptionPatient> patient, QWidget* parent = nullptr);

    // Runs the prescription's layout through the document controller (designer or print)
    // unless replaced.
    std::function<bool(report::ReportDoc&, bool designer)> loadDoc;

    QLabel* letterheadBox() const { return m_letterhead; }
    QPlainTextEdit* memo() const { return m_memo; }
    QPushButton* printButton() const { return m_print; }

    // "&Imprimir": "Layout Comum" or "Layout Editável", then the prescription; false when the
    // choice was cancelled or nothing was printed.
    bool print();

private:
    void showLetterhead();

    TDM& m_dm;
    std::optional<PrescriptionPatient> m_patient;
    QLabel* m_letterhead = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_print = nullptr;
};

// The patient and professional of an appointment, by their codes; nothing when the patient is
// not registered (a professional no longer registered leaves the closing band empty).
std::optional<PrescriptionPatient> prescriptionPatient(TDM& dm, const QString& patientCode,
                                                       const QString& professionalCode);

// What the prescription command needs from the program.
struct PrescriptionHooks {
    std::function<QWidget*()> mainWindow;
    // The codes (patient, professional) of the current appointment: the consultations
    // window's selected one, else the board's; nothing without one.
    std::function<std::optional<std::pair<QString, QString>>()> currentAppointment;
};

// "Receita" (ReceitaCli): from the menu, the user check, the access line and a blank
// prescription; with the action's data "1" (the board's and the record window's
// "Receita"), the prescription of the current appointment's patient.
void registerPrescription(TComponentes& controller, TDM& dm, PrescriptionHooks& hooks);
