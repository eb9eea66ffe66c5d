#pragma once

#include "scheduling/medicalrecord.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class AccessControl;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class TComponentes;
class TDM;

namespace report {
struct ReportDoc;
}

// What the medical record's window and commands need from the rest of the program (all
// optional: a missing one disables its button or stops its path).
struct MedicalRecordHooks {
    std::function<QWidget*()> mainWindow;
    // The patient dialog over the patient (EditRegCli).
    std::function<void(const QString& patientCode)> editPatient;
    // "&Receituário" and "&Imprimir Relatório": the prescription and the document windows
    // for the current appointment.
    std::function<void()> prescription;
    std::function<void()> documents;
    // Tells the other workstations that data was written.
    std::function<void()> RedeGravaDados;
    // The current appointment's patient and professional codes: the consultations window's
    // selected one, else the board's.
    std::function<std::optional<std::pair<QString, QString>>()> currentAppointment;
    // The patient browse window's current patient and the caption of its selected professional
    // tab (empty on "&Todos").
    std::function<QString()> browsedPatient;
    std::function<QString()> browsedProfessional;
    // The patient browse window positioned on `current`: the chosen code, or nothing.
    std::function<std::optional<QString>(const QString& current)> pickPatient;
    // Runs the record's report (designer or print); the document controller unless set.
    std::function<bool(report::ReportDoc&, bool designer)> loadDoc;
};

// The medical record window "Prontuário Médico": the patient's data, the shared record or the
// appointment's professional's private one in the patient dialog's rich-text editor, saving,
// printing, and the prescription and document windows.
//
// The editor's colour tells which record it shows (white shared, light yellow private). Leaving
// a record with unsaved edits (ticking or clearing the private box, the patient button,
// closing) asks whether to save them first; Yes goes on only after the save succeeded.
class TF_Prontuario : public QDialog {
    Q_OBJECT

public:
    TF_Prontuario(TDM& dm, AccessControl* access, const MedicalRecordHooks& hooks,
                  QWidget* parent = nullptr);

    // Opens on the patient of an appointment with its professional: the patient's data and the
    // shared record. False (after "O Código não foi encontrado.") when the patient is not
    // registered or the record could not be read.
    bool open(const QString& patientCode, const QString& professionalCode);

    QTextEdit* editor() const { return m_editor; }
    QCheckBox* privateBox() const { return m_private; }
    QAbstractButton* loginButton() const;
    QLabel* titleLabel() const { return m_title; }
    // By object name: "BtnPaciente", "BtnReceituario", "BtnImprimirProntuario",
    // "BtnImprimirRelatorio", "BtnGravar", "BtnFechar"; the patient boxes by field name
    // ("PAC_PACIENTE", "Idade", ...) through findChild.
    QAbstractButton* button(const QString& name) const;

    bool showsPrivate() const { return m_key.isPrivate(); }
    // The shown record has edits not saved yet.
    bool unsaved() const;

    // The private box ticked or cleared (the box's own click runs this).
    void usePrivate(bool on);
    // "&Gravar": the shown record saved, the outcome told; true when it is stored.
    bool save();
    // "Imprimir &Prontuário": saved, then printed.
    bool printRecord();
    // The patient button: the patient dialog, then the patient's data read again.
    void editPatient();
    // The login button: another account confirmed at this workstation; the private box then
    // follows that account's rights.
    void confirmUser();

    static QColor privateColour();

protected:
    void done(int result) override;

private:
    void build();
    void showPatient(const medicalrecord::PatientCard& card);
    // Reads and shows the record of `key`; false (nothing changed) when it cannot be read.
    bool showRecord(const medicalrecord::RecordKey& key);
    // The unsaved edits of the shown record: saved after the question's Yes, dropped after No.
    // False when a save was wanted and failed.
    bool settleEdits();
    void updatePrivateBox();
    bool userControlActive() const;
    void logViewed();

    TDM& m_dm;
    AccessControl* m_access;
    MedicalRecordHooks m_hooks;
    QString m_patientName;
    std::optional<medicalrecord::Professional> m_professional;
    // The account deciding the private box: the logged one, or one confirmed with the login
    // button.
    std::optional<UserRecord> m_user;
    medicalrecord::RecordKey m_key;
    medicalrecord::StoredRecord m_loaded;

    QLineEdit* m_date = nullptr;
    QLineEdit* m_code = nullptr;
    QLabel* m_title = nullptr;
    QTextEdit* m_editor = nullptr;
    QCheckBox* m_private = nullptr;
    QPushButton* m_login = nullptr;
};

// The record's report (RBProntuario) of a patient: the shared record, or, with user control
// active and a professional known, the private one after the choice "Selecione o tipo de
// prontuário", the question and a confirmed login of the administrator or the professional's
// private user (anyone else: refused, the shared record printed). Every printing is written to
// the user log. False when nothing was printed.
bool printMedicalRecord(TDM& dm, AccessControl* access, const QString& patientCode,
                        const std::optional<medicalrecord::Professional>& professional,
                        bool designer, const MedicalRecordHooks& hooks);

// The private or shared record of the patient browse window's current patient in the full
// editor "Editor do Prontuário" ("Prontuário em Editor de Texto"): private for the professional
// of the selected tab after the same choice, question and login as the print. A saved private
// record is written to the user log.
bool editMedicalRecord(TDM& dm, AccessControl* access, const QString& patientCode,
                       const QString& professionalName, const MedicalRecordHooks& hooks);

// The window from the consultations window, "Imprimir Prontuário" (SelProntCli) and the
// patient browse window's record options (ImprimeProntuario with the action's data true for
// the designer, EditorProntuario).
void registerMedicalRecord(TComponentes& controller, TDM& dm, AccessControl* access,
                           MedicalRecordHooks& hooks);
// Opens the window on an appointment's patient and professional.
void openMedicalRecord(TDM& dm, AccessControl* access, const MedicalRecordHooks& hooks,
                       const QString& patientCode, const QString& professionalCode);
