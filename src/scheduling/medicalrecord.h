#pragma once

#include <QDate>
#include <QString>

#include "access/usercontrol.h"

#include <optional>

class TDM;

// The patients' medical records without windows: the shared record (PAC_PRONTUARIO, one per
// patient) and the private records (PRONTUARIO, one per patient and professional), read and
// saved the same way by every path (the record window, the text editor, the print).
namespace medicalrecord {

// Which record: the shared one when `professional` is empty, else that professional's private
// record of the patient.
struct RecordKey {
    QString patient;
    QString professional;
    bool isPrivate() const { return !professional.isEmpty(); }
};

// A record as it was read: whether it is stored (a private record may not exist yet) and its
// text, formatted as the editor wrote it (older rows hold plain text).
struct StoredRecord {
    bool exists = false;
    QString text;
    bool operator==(const StoredRecord&) const = default;
};

// The record of `key`; nullopt when the statement failed or, for the shared record, the
// patient is not registered.
std::optional<StoredRecord> load(TDM& dm, const RecordKey& key);

enum class SaveResult {
    Saved,
    Conflict, // changed by another workstation since `loaded` was read: nothing written
    Failed,   // the engine refused (table in use, connection lost): nothing written
};

// Saves `text` as the record of `key` in one write transaction that keeps other workstations'
// writes of the records out until it ends: the pair's private row is inserted once and
// updated afterwards, never doubled. When the stored record is no longer `loaded` (another
// workstation saved it meanwhile) nothing is written, unless it already holds `text`.
SaveResult save(TDM& dm, const RecordKey& key, const StoredRecord& loaded, const QString& text);

// "As informações foram gravadas com sucesso!", "O registro que você está tentando editar foi
// alterado por outro usuário na rede." and "Tabela em uso exclusivo no momento!".
QString savedMessage();
QString conflictMessage();
QString failedMessage();

// Whole calendar years from `birth` to `today` (born on 29 February: a year more on 1 March
// of a common year); nullopt without a birth date or for a birth after today.
std::optional<int> ageInYears(const QDate& birth, const QDate& today);

// The patient as the record window shows it; nullopt when the code is not registered or the
// statement failed (the data module has reported that).
struct PatientCard {
    QString code, name, sex, address, district, city, state, postalCode, telephone;
    QDate birth;
};
std::optional<PatientCard> patientCard(TDM& dm, const QString& code);
QString notFoundMessage(); // "O Código não foi encontrado."

// The professional a private record belongs to and the user its private records are reserved
// to (MED_IDUSER; 0 when none).
struct Professional {
    QString code;
    QString name;
    int privateUserId = 0;
};
std::optional<Professional> professional(TDM& dm, const QString& code);
// By the name a browse window's tab shows (blanks around it ignored).
std::optional<Professional> professionalNamed(TDM& dm, const QString& name);

// Whether `user` may tick the record window's "UTILIZAR O PRONTUÁRIO PARTICULAR" for `owner`'s
// record, as the professionals dialog sets its private-user box: the professional's private
// user and privileged users (the administrator is one); a professional with no private user
// only privileged users.
bool windowMayUsePrivate(const UserRecord& user, const Professional& owner);
// Whether the account whose login was just confirmed may print or edit `owner`'s private
// record: the administrator (the first user) and the professional's private user.
bool confirmedMayUsePrivate(const UserRecord& user, const Professional& owner);

// The ways into a record, as the audit line names them.
QString windowOption(); // "Prontuário Médico"
QString printOption();  // "Imprimir Prontuário"
QString editorOption(); // "Prontuário em Editor de Texto"

// The user log's line of a record being opened (level 0): the shared record names no
// professional.
QString viewedLine(const RecordKey& key, const QString& patientName,
                   const QString& professionalName, const QString& option, const UserRecord& user);
// The user log's line of a private record saved in the text editor (level 1).
QString savedInEditorLine(const QString& patientName, const QString& professionalName,
                          const UserRecord& user);
// The question before a private record is printed or edited.
QString printPrivateQuestion(const QString& patientName, const QString& professionalName);
QString editPrivateQuestion(const QString& patientName, const QString& professionalName);

} // namespace medicalrecord
