#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class AccessControl;
class TDataSet;
class TDM;

// The integrity rules of the clinic's registers, hung on the data module's datasets so that
// every window that writes these tables gets them: codes, the duplicate patient name, the
// registration date, the patient cascade, the delete log lines and the after-save work.
class RegisterRules {
public:
    // `access` may be null: user control is then off (no log lines, no private-user check).
    RegisterRules(TDM& dm, AccessControl* access);
    RegisterRules(const RegisterRules&) = delete;
    RegisterRules& operator=(const RegisterRules&) = delete;

    // The rules of the run, or nullptr.
    static RegisterRules* instance();
    ~RegisterRules();

    // Sets the hooks of TBEspec, TBConv, TBProfiss, TBPacient, TBRelat, TBTipCons, CadEmp and
    // CadVers, and the required field labels the messages name.
    void install();

    // ---- Hooks filled by the rest of the program (all optional)
    // Commit and notify the other workstations.
    std::function<void()> RedeGravaDados;
    // Reopen the consultations list on its appointment; re-run the booking window's list.
    std::function<void()> refreshConsultations;
    std::function<void()> refreshBooking;
    // The pick dialogs: the chosen code, or nothing when cancelled.
    std::function<std::optional<QString>()> pickConvenio;
    std::function<std::optional<QString>()> pickEspecialidade;
    // The professionals window's private-user state (`change`: the record changed).
    std::function<void(bool change)> privateUserState;

    // ---- Data-source checks, run when a window writes its editors into the record while it
    // is edited or inserted. A missing health plan or speciality is asked for with its pick
    // dialog; a cancelled pick throws RequiredFieldError for that field and leaves the record
    // as typed, in its state. The professional's check throws Abort when the private-user
    // change is refused.
    void DsTBPacientUpdateData(TDataSet& ds);
    void DsTBProfissUpdateData(TDataSet& ds);

    // The pick of a health plan for the patient / a speciality for the professional: writes
    // the chosen code into the record (put into editing when it was not). False when cancelled;
    // the record is then as before the pick.
    bool SelConvPac(TDataSet& ds);
    bool SelEspecProfiss(TDataSet& ds);

    // Whether user control is active.
    bool userControlActive() const;

    // The texts of the rules.
    static QString duplicateNameQuestion(const QString& name);
    static QString privateUserQuestion(const QString& professional);
    // The second question before deleting a patient whose medical record is still within its
    // keeping time; `lastEntry` invalid when the record's last entry date is not known.
    static QString recordKeepingQuestion(const QDate& lastEntry);
    // Years a medical record is kept from its last entry.
    static constexpr int RecordKeepingYears = 20;
    // A name reduced for comparison: upper case, accents removed.
    static QString nameKey(const QString& name);

private:
    void patientBeforePost(TDataSet& ds);
    void patientBeforeDelete(TDataSet& ds);
    // The keeping-time question for the patient about to be deleted; false keeps the patient.
    bool patientConfirmDelete(TDataSet& ds);
    // The user log line of a deletion (empty without user control).
    QString deleteLogLine(const TDataSet& ds, const QString& prefix, const QString& nameField,
                          const QString& codeField) const;
    void commonAfterSave();
    void clinicAfterSave();
    void afterDelete();
    bool nameExists(const QString& name);
    bool exists(const QString& table, const QString& field, const QVariant& code);
    bool pickInto(TDataSet& ds, const QString& field,
                  const std::function<std::optional<QString>()>& pick);
    void requireLink(TDataSet& ds, const QString& field, const QString& table,
                     const QString& tableKey, const QString& message,
                     const std::function<bool(TDataSet&)>& select);
    void checkPrivateUser(TDataSet& ds);
    void writeLog(const QString& text, int level, const QString& patientCode = {});
    QString userSuffix() const;

    TDM& m_dm;
    AccessControl* m_access;
    // The log line of the deletion under way, written after its commit.
    QString m_pendingLog;
    // The patient that deletion is about (empty for the other registers).
    QString m_pendingPatient;
};
