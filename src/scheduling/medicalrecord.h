#pragma once

#include <QDate>
#include <QString>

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

} // namespace medicalrecord
