#pragma once

#include "scheduling/memorytable.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class TDataSet;
class TDM;

// Word `Numero` (from 1) of `Frase` split at blanks; the whole text when it has fewer words.
QString Palavra(const QString& Frase, int Numero);
// The words a tile shows of a name: the first word at Normal size; at Large size the first
// and second, or the first and third when the second is "de" (any case), a one-word name once.
QString tileWords(const QString& name, bool large);

// The stored appointment statuses and the words the board shows for them.
namespace boardstatus {
inline const QString Marcada = QStringLiteral("Marcada");
inline const QString Atendida = QStringLiteral("Atendida");
inline const QString Cancelada = QStringLiteral("Cancelada");
// "Agendado", "Concluído", "Cancelado"; any other stored value as stored.
QString shown(const QString& stored);
} // namespace boardstatus

// A tile of the board (a row of MQuadros).
struct BoardRow {
    qint64 AGE_CONTROLE = 0;
    QString AGE_CODPACIENTE;
    QString AGE_CODMEDICO;
    QString AGE_CODTIPO;
    QDate AGE_DATACONSULTA;
    QString AGE_HORARIO;
    QString AGE_STATUS;
    QString PAC_PACIENTE;
    QString MED_MEDICO;
    QString ESP_CODESPECIALIDADE;
    QString ESP_ESPECIALIDADE;
    QString CON_CODCONVENIO;
    QString CON_CONVENIO;
    int ImagePicture = 0; // 0 booked, 1 attended, 2 cancelled
    QString ImageHint;
    QString UpHint;
    QString Down1Hint;
    QString Down2Hint;

    // A field by its name; an invalid value for a name the row does not have.
    QVariant field(const QString& name) const;
};

// The columns of MQuadros as the "Atendimento:" drop-down and the reception list show them,
// with their widths in characters.
struct BoardColumn {
    QString field;
    int width;
    QString title;
};
const QList<BoardColumn>& boardColumns();

// What the last comparison changed in MQuadros, by appointment key.
struct BoardChanges {
    std::vector<qint64> edited;
    std::vector<qint64> appended;
    std::vector<qint64> removed;
    bool empty() const { return edited.empty() && appended.empty() && removed.empty(); }
};

// The board's data: the query of the day's appointments (QryQuadros, the data module's
// BoardDataSet), the snapshot of its last result, the tiles' rows and the professionals list.
// Reopening the query compares its result with the snapshot and rewrites only the rows that
// changed; rows keep their place, new ones go last.
class BoardData : public QObject {
    Q_OBJECT

public:
    explicit BoardData(TDM& dm, QObject* parent = nullptr);
    ~BoardData() override;
    BoardData(const BoardData&) = delete;
    BoardData& operator=(const BoardData&) = delete;

    // The appointments of `date`, of one professional when `professional` is not empty. Takes
    // effect at the next reopen.
    void setQuery(const QDate& date, const QString& professional = {});
    QDate date() const { return m_date; }
    QString professional() const { return m_professional; }
    static QString querySql(bool byProfessional);

    // Closes and reopens the query (the data module's step, with the notices stopped and the
    // main window disabled around it), which compares and applies. False when the query
    // failed: the error went to the error handler and the rows are as they were.
    bool reopen();
    // Forgets the snapshot, so that every appointment of the next reopen counts as changed.
    void forgetSnapshot();

    TDataSet& QryQuadros() { return *m_query; }
    // The professionals with their specialities (MED_CODMEDICO, MED_MEDICO, ESP_ESPECIALIDADE),
    // by name.
    TDataSet& QryProf() { return *m_professionals; }
    MemoryTable<BoardRow>& MQuadros() { return m_rows; }
    // The keys the last comparison found changed (QuadrosUP); emptied once applied.
    const std::vector<qint64>& QuadrosUP() const { return m_changeList; }
    // The keys of the snapshot (QuadrosUP2), in the query's order.
    std::vector<qint64> snapshotKeys() const { return m_snapshot.order; }
    const BoardChanges& lastChanges() const { return m_lastChanges; }

    // The selected appointment; nothing when the board has no rows.
    const BoardRow* current() const;
    qint64 currentKey() const { return m_currentKey; }
    // Selects the row of `key`; false (the selection kept) when it is not on the board.
    bool select(qint64 key);
    // The position of `key` in MQuadros; -1 when it is not there.
    int indexOf(qint64 key) const;

    // Progress of the rows being applied (dataset name, row, rows), from the moment the apply
    // has taken a tenth of a second; set while the main window is open.
    std::function<void(const QString&, int, int)> progress;

signals:
    // The comparison ran and its changes are in MQuadros (an empty change too).
    void applied(const BoardChanges& changes);
    void currentChanged(qint64 key);

private:
    struct Snapshot {
        QStringList fields;
        QHash<qint64, QVariantList> rows;
        std::vector<qint64> order;
    };
    void afterOpen(TDataSet& ds);
    Snapshot read(TDataSet& ds) const;
    BoardRow makeRow(const Snapshot& snapshot, qint64 key, const BoardRow* previous) const;

    TDM& m_dm;
    TDataSet* m_query = nullptr;
    TDataSet* m_professionals = nullptr;
    QDate m_date;
    QString m_professional;
    MemoryTable<BoardRow> m_rows;
    // QuadrosUP2: the previous result.
    Snapshot m_snapshot;
    std::vector<qint64> m_changeList;
    BoardChanges m_lastChanges;
    qint64 m_currentKey = 0;
};

// The current appointment of the program, in one place: the selected row of the consultations
// window while it is open, else the selected appointment of the booking window while it is
// open, else the board's selected tile.
class CurrentAppointment {
public:
    enum Source { Consultations = 0, Booking = 1, Board = 2 };
    struct Provider {
        // The window is open (an empty function: never).
        std::function<bool()> open;
        // A field of its selected appointment; nothing without a selection.
        std::function<std::optional<QVariant>(const QString& field)> value;
    };
    void setProvider(Source source, Provider provider);
    void clearProvider(Source source) { setProvider(source, {}); }
    // A field of the current appointment (AGE_CODPACIENTE, AGE_CODMEDICO, AGE_CONTROLE,
    // MED_MEDICO, AGE_DATACONSULTA, ...); nothing when the window in charge has no selection.
    std::optional<QVariant> value(const QString& field) const;
    // The window in charge; nothing when none is open and there is no board.
    std::optional<Source> source() const;

private:
    Provider m_providers[3];
};
