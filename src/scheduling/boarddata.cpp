/*
 * Builds the board's tile rows from the day's appointment query and keeps them in step each time
 * that query opens. BoardData registers the query and a professionals query with the data module,
 * and sets the query's SQL and parameters. It hooks AfterOpen so that each open reads the result
 * into a snapshot keyed by AGE_CONTROLE and compares it with the previous snapshot and with the
 * tiles. Only the changed rows of the memory table are then edited, removed or appended, and
 * applied is emitted. The selected key survives when its row does, else it moves to the first row
 * or to zero; CurrentAppointment picks which open window answers field lookups.
 */
#include "scheduling/boarddata.h"

#include "core/brformat.h"
#include "data/base.h"
#include "data/dataset.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>

// Splitting skips empty parts, so runs of blanks do not make empty words; Numero is 1-based, and
// 0, a negative number or one past the last word returns the whole phrase, e.g. Palavra("Ana
// Maria", 2) gives "Maria" and Palavra("Ana", 3) gives "Ana".
QString Palavra(const QString& Frase, int Numero) {
    const QStringList words = Frase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (Numero < 1 || Numero > words.size())
        return Frase;
    return words[Numero - 1];
}

QString tileWords(const QString& name, bool large) {
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A blank or empty name has no words and is returned as it came.
    if (words.isEmpty())
        return name;
    if (!large || words.size() == 1)
        return words[0];
    // The comparison ignores case, so "Maria de Souza" at Large gives "Maria Souza", "Maria DE
    // Souza" too, and "Maria de" gives just "Maria".
    if (words[1].compare(QLatin1String("de"), Qt::CaseInsensitive) == 0)
        return words.size() > 2 ? words[0] + QLatin1Char(' ') + words[2] : words[0];
    return words[0] + QLatin1Char(' ') + words[1];
}

// Matches the stored value exactly, case included, so "marcada" falls through and is shown
// unchanged.
QString boardstatus::shown(const QString& stored) {
    if (stored == Marcada)
        return QStringLiteral("Agendado");
    if (stored == Atendida)
        return QStringLiteral("Concluído");
    if (stored == Cancelada)
        return QStringLiteral("Cancelado");
    return stored;
}

QVariant BoardRow::field(const QString& name) const {
    // Built once on first call; each entry wraps one member in a QVariant, so adding a BoardRow
    // member needs an entry here to be reachable by name.
    static const QHash<QString, std::function<QVariant(const BoardRow&)>> fields = {
        {QStringLiteral("AGE_CONTROLE"),
         [](const BoardRow& r) {
             return QVariant(r.AGE_CONTROLE);
         }},
        {QStringLiteral("AGE_CODPACIENTE"),
         [](const BoardRow& r) {
             return QVariant(r.AGE_CODPACIENTE);
         }},
        {QStringLiteral("AGE_CODMEDICO"),
         [](const BoardRow& r) {
             return QVariant(r.AGE_CODMEDICO);
         }},
        {QStringLiteral("AGE_CODTIPO"),
         [](const BoardRow& r) {
             return QVariant(r.AGE_CODTIPO);
         }},
        {QStringLiteral("AGE_DATACONSULTA"),
         [](const BoardRow& r) {
             return QVariant(r.AGE_DATACONSULTA);
         }},
        {QStringLiteral("AGE_HORARIO"),
         [](const BoardRow& r) {
             return QVariant(r.AGE_HORARIO);
         }},
        {QStringLiteral("AGE_STATUS"),
         [](const BoardRow& r) {
             return QVariant(r.AGE_STATUS);
         }},
        {QStringLiteral("PAC_PACIENTE"),
         [](const BoardRow& r) {
             return QVariant(r.PAC_PACIENTE);
         }},
        {QStringLiteral("MED_MEDICO"),
         [](const BoardRow& r) {
             return QVariant(r.MED_MEDICO);
         }},
        {QStringLiteral("ESP_CODESPECIALIDADE"),
         [](const BoardRow& r) {
             return QVariant(r.ESP_CODESPECIALIDADE);
         }},
        {QStringLiteral("ESP_ESPECIALIDADE"),
         [](const BoardRow& r) {
             return QVariant(r.ESP_ESPECIALIDADE);
         }},
        {QStringLiteral("CON_CODCONVENIO"),
         [](const BoardRow& r) {
             return QVariant(r.CON_CODCONVENIO);
         }},
        {QStringLiteral("CON_CONVENIO"),
         [](const BoardRow& r) {
             return QVariant(r.CON_CONVENIO);
         }},
        {QStringLiteral("ImagePicture"),
         [](const BoardRow& r) {
             return QVariant(r.ImagePicture);
         }},
        {QStringLiteral("ImageHint"),
         [](const BoardRow& r) {
             return QVariant(r.ImageHint);
         }},
        {QStringLiteral("UpHint"),
         [](const BoardRow& r) {
             return QVariant(r.UpHint);
         }},
        {QStringLiteral("Down1Hint"),
         [](const BoardRow& r) {
             return QVariant(r.Down1Hint);
         }},
        {QStringLiteral("Down2Hint"),
         [](const BoardRow& r) {
             return QVariant(r.Down2Hint);
         }},
    };
    // The exact-case hash lookup comes first; only a miss pays for the linear scan below.
    if (const auto it = fields.constFind(name); it != fields.constEnd())
        return it.value()(*this);
    // Case-insensitive fallback, so "age_status" still finds AGE_STATUS; with no match the caller
    // gets an invalid QVariant.
    for (auto i = fields.constBegin(); i != fields.constEnd(); ++i)
        if (i.key().compare(name, Qt::CaseInsensitive) == 0)
            return i.value()(*this);
    return {};
}

const QList<BoardColumn>& boardColumns() {
    // List order is the column order shown; widths count characters.
    static const QList<BoardColumn> columns = {
        {QStringLiteral("PAC_PACIENTE"), 40, QStringLiteral("Paciente")},
        {QStringLiteral("AGE_DATACONSULTA"), 10, QStringLiteral("Data da Consulta")},
        {QStringLiteral("AGE_HORARIO"), 20, QStringLiteral("Horário")},
        {QStringLiteral("MED_MEDICO"), 40, QStringLiteral("Nome do(a) Profissional")},
        {QStringLiteral("AGE_STATUS"), 10, QStringLiteral("Status da Consulta")},
    };
    return columns;
}

namespace {

// How long applying rows may take before their progress is shown.
constexpr qint64 kProgressAfterMs = 100;

// One model column per board column, titled with its title; only the consultation date is
// formatted with BrFormat::date, every other column reads the row through BoardRow::field by its
// field name.
std::vector<MemoryTable<BoardRow>::Column> modelColumns() {
    std::vector<MemoryTable<BoardRow>::Column> columns;
    for (const BoardColumn& c : boardColumns()) {
        // Copied so each lambda captures its own field name by value rather than a reference into
        // the loop.
        const QString field = c.field;
        if (field == QLatin1String("AGE_DATACONSULTA"))
            columns.push_back({c.title, [](const BoardRow& r) {
                                   return QVariant(BrFormat::date(r.AGE_DATACONSULTA));
                               }});
        else
            columns.push_back({c.title, [field](const BoardRow& r) {
                                   return r.field(field);
                               }});
    }
    return columns;
}

// The status part of a row: the picture and the first line of its hint.
void applyStatus(BoardRow& row) {
    // An unrecognised status leaves status empty and ImagePicture untouched, so the hint starts
    // with an empty line and the tile keeps the picture makeRow copied from the previous row.
    QString status;
    if (row.AGE_STATUS == boardstatus::Marcada) {
        status = QStringLiteral("Estatus: Agendado.");
        row.ImagePicture = 0;
    } else if (row.AGE_STATUS == boardstatus::Atendida) {
        status = QStringLiteral("Estatus: Concluído");
        row.ImagePicture = 1;
    } else if (row.AGE_STATUS == boardstatus::Cancelada) {
        status = QStringLiteral("Estatus: Cancelado");
        row.ImagePicture = 2;
    }
    // Lines are joined with newlines; the empty QString puts a blank line between the details and
    // the double-click prompt.
    row.ImageHint =
        QStringList{status,
                    QStringLiteral("Data do Atendimento: ") + BrFormat::date(row.AGE_DATACONSULTA) +
                        QLatin1Char('.'),
                    QStringLiteral("Horário do Atendimento: ") + row.AGE_HORARIO + QLatin1Char('.'),
                    QStringLiteral("Cliente/Paciente: ") + row.PAC_PACIENTE + QLatin1Char('.'),
                    QStringLiteral("Profissional: ") + row.MED_MEDICO + QLatin1Char('.'),
                    QStringLiteral("Especialidade: ") + row.ESP_ESPECIALIDADE + QLatin1Char('.'),
                    QStringLiteral("Convênio: ") + row.CON_CONVENIO + QLatin1Char('.'),
                    QString(),
                    QStringLiteral("Dê um duplo clique sobre o ícone do"),
                    QStringLiteral("agendamento para visualizar os dados!")}
            .join(QLatin1Char('\n'));
    row.UpHint = row.PAC_PACIENTE;
}

} // namespace

BoardData::BoardData(TDM& dm, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_rows(modelColumns()) {
    m_query = dm.addDataSet(QStringLiteral("QryQuadros"));
    // Every open of the query runs the comparison, not only opens made through reopen.
    m_query->AfterOpen = [this](TDataSet& ds) {
        afterOpen(ds);
    };
    // Registers this query as the module's board dataset; the destructor clears it only while it
    // still points here.
    dm.BoardDataSet = m_query;
    dm.ProgressCaptions.insert(QStringLiteral("QryQuadros"),
                               QStringLiteral("Atualizando os agendamentos..."));
    m_professionals = dm.addDataSet(QStringLiteral("QryProf"));
    // A professional whose speciality was deleted is still one to filter by.
    m_professionals->setSql(QStringLiteral(
        "SELECT M.MED_CODMEDICO, M.MED_MEDICO, E.ESP_ESPECIALIDADE FROM MEDICO M "
        "LEFT JOIN ESPECIALIDADE E ON E.ESP_CODESPECIALIDADE = M.MED_CODESPECIALIDADE "
        "ORDER BY M.MED_MEDICO, M.MED_CODMEDICO"));
    // Only sets the SQL for today; nothing is fetched until the query is next opened.
    setQuery(QDate::currentDate());
}

BoardData::~BoardData() {
    // Another board may have taken the slot meanwhile, so it is cleared only when it is still
    // ours.
    if (m_dm.BoardDataSet == m_query)
        m_dm.BoardDataSet = nullptr;
    // The hook captures this, so it is removed before the object goes while the dataset lives on
    // in the module.
    m_query->AfterOpen = nullptr;
    if (m_query->Active())
        m_query->Close();
}

// Placeholders are positional: the date is always first and the professional code second, matching
// the values setQuery builds.
QString BoardData::querySql(bool byProfessional) {
    // Outer joins for the speciality and the plan: either may be deleted while appointments
    // use it, and such an appointment must still be seen and attended. The key order is the
    // booking order on every engine.
    QString sql = QStringLiteral(
        "SELECT A.AGE_CODPACIENTE, A.AGE_CONTROLE, A.AGE_CODMEDICO, A.AGE_DATACONSULTA, "
        "A.AGE_HORARIO, A.AGE_CONSULTADO, A.AGE_STATUS, A.AGE_CODTIPO, P.PAC_PACIENTE, "
        "M.MED_MEDICO, E.ESP_CODESPECIALIDADE, E.ESP_ESPECIALIDADE, C.CON_CODCONVENIO, "
        "C.CON_CONVENIO FROM AGENDACONSULTA A "
        "JOIN PACIENTE P ON P.PAC_CODPACIENTE = A.AGE_CODPACIENTE "
        "JOIN MEDICO M ON M.MED_CODMEDICO = A.AGE_CODMEDICO "
        "LEFT JOIN ESPECIALIDADE E ON E.ESP_CODESPECIALIDADE = M.MED_CODESPECIALIDADE "
        "LEFT JOIN CONVENIO C ON C.CON_CODCONVENIO = P.PAC_CODCONVENIO "
        "WHERE A.AGE_DATACONSULTA = ?");
    if (byProfessional)
        sql += QStringLiteral(" AND A.AGE_CODMEDICO = ?");
    return sql + QStringLiteral(" ORDER BY A.AGE_CONTROLE");
}

void BoardData::setQuery(const QDate& date, const QString& professional) {
    m_date = date;
    m_professional = professional;
    const bool wasOpen = m_query->Active();
    if (wasOpen)
        m_query->Close();
    // The date always binds; the professional is added only when the SQL has its second
    // placeholder, so the value count always matches.
    QVariantList values{date};
    if (!professional.isEmpty())
        values << professional;
    // The query is left closed here, so the new SQL and values take effect at the next open.
    m_query->setSql(querySql(!professional.isEmpty()), values);
}

bool BoardData::reopen() {
    try {
        // Closing and opening fires AfterOpen, so the comparison and the apply both happen inside
        // this call.
        m_dm.FechaAbre(*m_query);
        return true;
    } catch (const Abort&) {
        return false;
    } catch (...) {
        // Any other exception is handed to the module's error handler before returning false.
        m_dm.reportError(std::current_exception());
        return false;
    }
}

void BoardData::forgetSnapshot() {
    // With an empty snapshot every key of the next result is new, and tiles absent from it are
    // caught by the tile loop in afterOpen.
    m_snapshot = {};
}

BoardData::Snapshot BoardData::read(TDataSet& ds) const {
    Snapshot s;
    s.fields = ds.fieldNames();
    // A result without AGE_CONTROLE gives -1, which values.value turns into an invalid value, so
    // every row keys as 0.
    const int keyColumn = ds.fieldIndex(QStringLiteral("AGE_CONTROLE"));
    const int rows = ds.RecordCount();
    const int columns = static_cast<int>(s.fields.size());
    s.order.reserve(static_cast<size_t>(rows));
    s.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values << ds.value(r, c);
        const qint64 key = values.value(keyColumn).toLongLong();
        // A repeated key keeps its first row and drops the later ones, so order never holds a key
        // twice.
        if (s.rows.contains(key))
            continue;
        s.order.push_back(key);
        s.rows.insert(key, std::move(values));
    }
    return s;
}

BoardRow BoardData::makeRow(const Snapshot& snapshot, qint64 key, const BoardRow* previous) const {
    BoardRow row;
    // Only the picture is carried over, since applyStatus leaves it alone for a status it does not
    // know.
    if (previous != nullptr)
        row.ImagePicture = previous->ImagePicture; // an unknown status keeps the picture
    const QVariantList& values = snapshot.rows[key];
    const auto value = [&](const char* name) {
        // Exact field name first, then a case-insensitive match, then an invalid value when the
        // result lacks the column.
        const qsizetype i = snapshot.fields.indexOf(QString::fromLatin1(name), 0);
        if (i >= 0)
            return values.value(i);
        for (qsizetype j = 0; j < snapshot.fields.size(); ++j)
            if (snapshot.fields[j].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return values.value(j);
        return QVariant();
    };
    const auto text = [&](const char* name) {
        return value(name).toString();
    };
    row.AGE_CONTROLE = key;
    row.AGE_CODPACIENTE = text("AGE_CODPACIENTE");
    row.AGE_CODMEDICO = text("AGE_CODMEDICO");
    row.AGE_CODTIPO = text("AGE_CODTIPO");
    const QVariant date = value("AGE_DATACONSULTA");
    // A real QDate is used as is; any other value is read as text and only its first ten
    // characters are parsed as an ISO date, so a date-time string such as yyyy-MM-ddThh:mm:ss
    // still yields its date and anything unparsable gives an invalid QDate.
    row.AGE_DATACONSULTA = date.typeId() == QMetaType::QDate
                               ? date.toDate()
                               : QDate::fromString(date.toString().left(10), Qt::ISODate);
    row.AGE_HORARIO = text("AGE_HORARIO");
    row.AGE_STATUS = text("AGE_STATUS");
    row.PAC_PACIENTE = text("PAC_PACIENTE");
    row.MED_MEDICO = text("MED_MEDICO");
    row.ESP_CODESPECIALIDADE = text("ESP_CODESPECIALIDADE");
    row.ESP_ESPECIALIDADE = text("ESP_ESPECIALIDADE");
    row.CON_CODCONVENIO = text("CON_CODCONVENIO");
    row.CON_CONVENIO = text("CON_CONVENIO");
    applyStatus(row);
    return row;
}

void BoardData::afterOpen(TDataSet& ds) {
    // QuadrosUP1: the new result.
    Snapshot fresh = read(ds);
    QSet<qint64> listed;
    // The listed set keeps each key in the change list once, however many of the checks below flag
    // it.
    const auto change = [&](qint64 key) {
        if (!listed.contains(key)) {
            listed.insert(key);
            m_changeList.push_back(key);
        }
    };
    // A working copy: keys found in the fresh result are erased from it, so what remains is what
    // vanished.
    QHash<qint64, QVariantList> previous = m_snapshot.rows;
    for (const qint64 key : fresh.order) {
        const auto it = previous.find(key);
        if (it == previous.end()) {
            change(key);
            continue;
        }
        // A changed field list marks every surviving row as changed, even when its values compare
        // equal.
        if (m_snapshot.fields != fresh.fields || it.value() != fresh.rows[key])
            change(key);
        previous.erase(it);
    }
    // Vanished keys are queued in the old snapshot's order.
    for (const qint64 key : m_snapshot.order)
        if (previous.contains(key))
            change(key);
    // A forgotten snapshot knows nothing of what vanished: the tiles' rows tell it.
    for (const BoardRow& r : m_rows.rows())
        if (!fresh.rows.contains(r.AGE_CONTROLE))
            change(r.AGE_CONTROLE);

    const qint64 remembered = m_currentKey;
    // The snapshot is replaced before applying, because makeRow below reads the fresh values.
    m_snapshot = std::move(fresh);

    BoardChanges changes;
    std::vector<BoardRow> appended;
    QSet<qint64> removed;
    // Tile positions are taken once; they stay valid through the loop since edits replace in place
    // and removals and appends wait until after it.
    QHash<qint64, int> positions;
    const std::vector<BoardRow>& rows = m_rows.rows();
    positions.reserve(static_cast<qsizetype>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        positions.insert(rows[i].AGE_CONTROLE, static_cast<int>(i));
    const int total = static_cast<int>(m_changeList.size());
    int done = 0;
    // Only an apply that takes a while shows its progress: a progress window flashing up for
    // the usual handful of rows would cost more than the rows themselves.
    QElapsedTimer clock;
    clock.start();
    bool reporting = false;
    // Three cases per key: on the board and in the result is edited in place, on the board only is
    // removed, in the result only is appended; a key in neither is skipped.
    for (const qint64 key : m_changeList) {
        const auto at = positions.constFind(key);
        const bool inSnapshot = m_snapshot.rows.contains(key);
        if (at != positions.constEnd() && inSnapshot) {
            const size_t i = static_cast<size_t>(at.value());
            m_rows.replaceRow(i, makeRow(m_snapshot, key, &m_rows.rows()[i]));
            changes.edited.push_back(key);
        } else if (at != positions.constEnd()) {
            removed.insert(key);
            changes.removed.push_back(key);
        } else if (inSnapshot) {
            appended.push_back(makeRow(m_snapshot, key, nullptr));
            changes.appended.push_back(key);
        }
        ++done;
        // Once the apply has run for kProgressAfterMs it reports, and from then on every following
        // row reports too.
        if (progress && (reporting || clock.elapsed() >= kProgressAfterMs)) {
            reporting = true;
            progress(ds.name(), done, total);
        }
    }
    if (!removed.isEmpty())
        m_rows.removeRowsIf([&](const BoardRow& r) { return removed.contains(r.AGE_CONTROLE); });
    // New rows go after the existing ones, in the fresh result's order.
    m_rows.appendRows(std::move(appended));
    m_changeList.clear();

    const qint64 before = m_currentKey;
    // An empty board selects 0; otherwise the old selection is kept when its row survived, else
    // the first row is selected.
    if (m_rows.rows().empty())
        m_currentKey = 0;
    else if (indexOf(remembered) >= 0)
        m_currentKey = remembered;
    else
        m_currentKey = m_rows.rows().front().AGE_CONTROLE;
    m_lastChanges = changes;
    // applied is emitted even when changes is empty; currentChanged only when the key actually
    // moved.
    emit applied(changes);
    if (m_currentKey != before)
        emit currentChanged(m_currentKey);
}

const BoardRow* BoardData::current() const {
    const int i = indexOf(m_currentKey);
    // The pointer aims into the table's vector and is only good until the rows next change.
    return i >= 0 ? &m_rows.rows()[static_cast<size_t>(i)] : nullptr;
}

bool BoardData::select(qint64 key) {
    // An unknown key leaves the selection as it was and emits nothing.
    if (indexOf(key) < 0)
        return false;
    if (key != m_currentKey) {
        m_currentKey = key;
        emit currentChanged(key);
    }
    return true;
}

// Linear scan over the tiles; the first row with the key wins.
int BoardData::indexOf(qint64 key) const {
    const std::vector<BoardRow>& rows = m_rows.rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].AGE_CONTROLE == key)
            return static_cast<int>(i);
    return -1;
}

void CurrentAppointment::setProvider(Source source, Provider provider) {
    m_providers[source] = std::move(provider);
}

std::optional<CurrentAppointment::Source> CurrentAppointment::source() const {
    // Fixed priority: Consultations before Booking before Board; a provider without an open
    // function is skipped.
    for (const Source s : {Consultations, Booking, Board})
        if (m_providers[s].open && m_providers[s].open())
            return s;
    return std::nullopt;
}

std::optional<QVariant> CurrentAppointment::value(const QString& field) const {
    const std::optional<Source> s = source();
    // Nothing when no window is open or the one in charge has no value function.
    if (!s || !m_providers[*s].value)
        return std::nullopt;
    return m_providers[*s].value(field);
}
