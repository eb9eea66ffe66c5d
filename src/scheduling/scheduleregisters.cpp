/*
 * Builds the two professional-and-list windows, one for service hours and one for blocked times,
 * plus the record dialogs that edit them. HorarioExecute and BloqueiosExecute pass through begin
 * (right check and access log), open the professionals, specialties and register tables, position
 * on the board's professional, and run the form. Then closeAll closes the tables and refreshes or
 * rebuilds the board. In each form the upper list is TBProfiss. loadLower requeries the lower list
 * for the current professional. The register button goes through runLower, which filters the full
 * table to that professional around runDialog.
 */
#include "scheduling/scheduleregisters.h"

#include "core/brformat.h"
#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "scheduling/doubletableform.h"
#include "scheduling/schedulingrules.h"
#include "ui/mainwindowface.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// Shorthand for an edit field: the field name is Latin-1 and the label UTF-8.
RecordField F(const char* field, int width, const char* label, bool ro = false) {
    return RecordField::edit(QString::fromLatin1(field), width, QString::fromUtf8(label), ro);
}

// A time box "hh:mm"; an empty box is an empty time, anything else must be a time.
FieldEditor timeEditor(TRecordDialog& dialog, const RecordField& field) {
    auto* edit = new QLineEdit;
    // With this mask, a box with no digits reads as ":" alone. That is why store removes the colon
    // and blanks before testing for emptiness.
    edit->setInputMask(QStringLiteral("99:99;_"));
    QObject::connect(edit, &QLineEdit::textEdited, &dialog, [&dialog] { dialog.editorChanged(); });
    const QString name = field.field;
    const QString label = field.label;
    FieldEditor e;
    e.widget = edit;
    e.load = [edit, name](const TDataSet& ds) {
        const QVariant v = ds.FieldByName(name);
        // A null field shows an empty box.
        edit->setText(v.isNull() ? QString() : BrFormat::time(v.toTime()));
    };
    e.store = [edit, name, label](TDataSet& ds) {
        const QString text = edit->text();
        QVariant value;
        if (!QString(text).remove(QLatin1Char(':')).trimmed().isEmpty()) {
            const QTime t = QTime::fromString(text, QStringLiteral("hh:mm"));
            // A value such as "25:00" shows a message naming the field and aborts the save by
            // throwing.
            if (!t.isValid()) {
                ExibeMensagem(QStringLiteral("Hora inválida no campo \"") + label +
                                  QStringLiteral("\": ") + text,
                              mtInformation, mbOK);
                throw Abort();
            }
            value = t;
        }
        const QVariant old = ds.FieldByName(name);
        // Writes only on a real change, comparing nullness and then the time, so an untouched
        // record stays unmodified.
        if (value.isNull() != old.isNull() || value.toTime() != old.toTime())
            ds.setFieldValue(name, value);
    };
    e.setReadOnly = [edit](bool ro) {
        edit->setReadOnly(ro);
        paintReadOnly(edit, ro);
    };
    return e;
}

FieldEditor capacityEditor(TRecordDialog& dialog, const RecordField& field) {
    auto* spin = new QSpinBox;
    spin->setRange(1, 999);
    spin->setSingleStep(1);
    // Only changes made while the box has focus count as edits; values set by load are also
    // signal-blocked.
    QObject::connect(spin, &QSpinBox::valueChanged, &dialog, [&dialog, spin] {
        if (spin->hasFocus())
            dialog.editorChanged();
    });
    const QString name = field.field;
    FieldEditor e;
    e.widget = spin;
    e.load = [spin, name](const TDataSet& ds) {
        const QSignalBlocker block(spin);
        // Null or 0 is shown as 1, the lowest value in the range. Such a record then stores 1 on
        // save, since 0 differs from 1.
        spin->setValue(qMax(1, ds.FieldByName(name).toInt()));
    };
    e.store = [spin, name](TDataSet& ds) {
        if (ds.FieldByName(name).toInt() != spin->value())
            ds.setFieldValue(name, spin->value());
    };
    e.setReadOnly = [spin](bool ro) {
        spin->setReadOnly(ro);
        paintReadOnly(spin, ro);
    };
    return e;
}

} // namespace

// The two list data sets feed the lower grids of the two forms. runDialog defaults to a modal
// TRecordDialog and can be replaced.
TScheduleRegisters::TScheduleRegisters(TDM& dm, AccessControl* access, SchedulingRules& rules)
    : m_dm(dm)
    , m_access(access)
    , m_rules(rules) {
    m_hoursList = m_dm.addDataSet(QStringLiteral("QryHorario"));
    m_blocksList = m_dm.addDataSet(QStringLiteral("QryHorBloq"));
    const QList<std::pair<const char*, const char*>> hourLabels = {
        {"HOR_DIASEMANA", "Dia da Semana"},
        {"HOR_HORARIO", "Horário"},
        {"HOR_QTDPACIENTES", "Pacientes/Clientes"}};
    for (const auto& [f, l] : hourLabels)
        m_hoursList->setDisplayLabel(QString::fromLatin1(f), QString::fromUtf8(l));
    const QList<std::pair<const char*, const char*>> blockLabels = {
        {"HORBLOQ_DATAINICIAL", "Data Inicial"},
        {"HORBLOQ_HORAINICIAL", "Hora Inicial"},
        {"HORBLOQ_DATAFINAL", "Data Final"},
        {"HORBLOQ_HORAFINAL", "Hora Final"}};
    for (const auto& [f, l] : blockLabels)
        m_blocksList->setDisplayLabel(QString::fromLatin1(f), QString::fromUtf8(l));
    runDialog = [](const RecordDialogConfig& config) {
        TRecordDialog dialog(config);
        return dialog.exec();
    };
}

// Shows the name behind the code in `codeField`, always read-only: setReadOnly ignores its
// argument, and no store step is set.
FieldEditor TScheduleRegisters::professionalEditor(const RecordField&, const QString& codeField) {
    auto* edit = new QLineEdit;
    paintReadOnly(edit, true);
    edit->setReadOnly(true);
    SchedulingRules* rules = &m_rules;
    FieldEditor e;
    e.widget = edit;
    e.load = [edit, rules, codeField](const TDataSet& ds) {
        edit->setText(rules->professionalName(ds.FieldByName(codeField)));
        edit->setCursorPosition(0);
    };
    e.setReadOnly = [edit](bool) {
        edit->setReadOnly(true);
    };
    return e;
}

RecordDialogConfig TScheduleRegisters::EditRegHor() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegHor");
    c.title = QStringLiteral("Cadastro de Horários de Atendimento");
    // The dialog edits the full hours table; runLower filters it to one professional before the
    // dialog runs.
    c.dataSet = &m_rules.hours();
    c.buttons = allNavButtons();
    c.fields << F("Medico", 40, "Nome do Profissional", true)
             << F("HOR_DIASEMANA", 12, "Dia da Semana") << F("HOR_HORAINICIAL", 5, "De")
             << F("HOR_HORAFINAL", 5, "Até") << F("HOR_QTDPACIENTES", 5, "Clientes");
    c.editors.insert("Medico", [this](TRecordDialog&, const RecordField& f) {
        return professionalEditor(f, QStringLiteral("HOR_CODMEDICO"));
    });
    c.editors.insert("HOR_DIASEMANA", [](TRecordDialog& d, const RecordField& f) {
        FieldEditor e = textComboEditor(d, f, weekdayNames(), true);
        // Free text is allowed, as long as the stored weekday.
        if (auto* combo = qobject_cast<QComboBox*>(e.widget))
            combo->lineEdit()->setMaxLength(10);
        return e;
    });
    c.editors.insert("HOR_HORAINICIAL", &timeEditor);
    c.editors.insert("HOR_HORAFINAL", &timeEditor);
    c.editors.insert("HOR_QTDPACIENTES", &capacityEditor);
    return c;
}

RecordDialogConfig TScheduleRegisters::EditRegHorBloq() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegHorBloq");
    c.title = QStringLiteral("Cadastro de Bloqueio");
    c.dataSet = &m_rules.blocks();
    c.buttons = allNavButtons();
    c.fields << F("Medico", 40, "Medico", true) << RecordField::newRow()
             << F("HORBLOQ_DATAINICIAL", 10, "Data Inicial")
             << F("HORBLOQ_HORAINICIAL", 5, "Hora Inicial") << RecordField::newRow()
             << F("HORBLOQ_DATAFINAL", 10, "Data Final") << F("HORBLOQ_HORAFINAL", 5, "Hora Final");
    c.editors.insert("Medico", [this](TRecordDialog&, const RecordField& f) {
        return professionalEditor(f, QStringLiteral("HORBLOQ_CODMEDICO"));
    });
    c.editors.insert("HORBLOQ_HORAINICIAL", &timeEditor);
    c.editors.insert("HORBLOQ_HORAFINAL", &timeEditor);
    return c;
}

// Opens CadEmp only for the read and closes it again if it was closed before. Example: "Dentistas"
// gives "Lista de Dentistas:", and a blank value gives "Lista de Profissionais:".
QString TScheduleRegisters::upperTitle() const {
    QString title;
    if (m_dm.CadEmp != nullptr) {
        const bool wasOpen = m_dm.CadEmp->Active();
        m_dm.CadEmp->Open();
        title = m_dm.CadEmp->FieldByName(QStringLiteral("EMP_TIPOPROFISS")).toString().trimmed();
        if (!wasOpen)
            m_dm.CadEmp->Close();
    }
    return QStringLiteral("Lista de ") +
           (title.isEmpty() ? QStringLiteral("Profissionais") : title) + QStringLiteral(":");
}

QDate TScheduleRegisters::boardDate() const {
    // Without the hook, today is used.
    return hooks.boardDate ? hooks.boardDate() : QDate::currentDate();
}

void TScheduleRegisters::locateBoardProfessional() {
    if (!hooks.boardProfessional)
        return;
    // TBProfiss stays where it is when there is no hook or the hook gives no code.
    if (const std::optional<QString> code = hooks.boardProfessional())
        m_dm.TBProfiss->Locate(QStringLiteral("MED_CODMEDICO"), *code);
}

std::unique_ptr<TDoubleTableForm> TScheduleRegisters::hoursForm(QWidget* parent) {
    DoubleTableConfig c;
    c.name = QStringLiteral("FormHorario");
    c.caption = QStringLiteral("Horários de atendimento:");
    c.upperTitle = upperTitle();
    c.upper = m_dm.TBProfiss;
    c.lower = m_hoursList;
    c.lowerHidden = {QStringLiteral("HOR_CONTROLE"), QStringLiteral("MED_MEDICO"),
                     QStringLiteral("HORAINICIAL"), QStringLiteral("ORDEM")};
    // Reruns the query for the current professional. With several rows, it moves to the first one
    // for the board date's weekday.
    c.loadLower = [this](TDoubleTableForm& form) {
        TDataSet& upper = *m_dm.TBProfiss;
        form.lowerTitle()->setText(
            upper.IsEmpty() ? QStringLiteral("Lista dos horários para atendimento:")
                            : QStringLiteral("Lista dos horários para atendimento com ") +
                                  upper.FieldByName(QStringLiteral("MED_MEDICO")).toString() +
                                  QStringLiteral(":"));
        const SqlStatement st = SchedulingRules::hoursQuery(
            upper.FieldByName(QStringLiteral("MED_CODMEDICO")).toString());
        m_hoursList->Close();
        m_hoursList->setSql(st.sql, st.params);
        m_hoursList->Open();
        if (m_hoursList->RecordCount() > 1)
            m_hoursList->Locate(QStringLiteral("HOR_DIASEMANA"), weekdayName(boardDate()));
    };
    c.upperRegister = [this](TDoubleTableForm&) {
        if (hooks.professionals)
            hooks.professionals();
    };
    c.lowerRegister = [this](TDoubleTableForm& form) {
        runLower(form, m_rules.hours(), QStringLiteral("HOR_CODMEDICO"),
                 QStringLiteral("HOR_CONTROLE"), EditRegHor());
    };
    auto form = std::make_unique<TDoubleTableForm>(std::move(c), parent);
    // The upper side is synced first, so the first lower load follows the professional already
    // chosen.
    form->syncUpper();
    form->reloadLower();
    return form;
}

std::unique_ptr<TDoubleTableForm> TScheduleRegisters::blocksForm(QWidget* parent) {
    DoubleTableConfig c;
    c.name = QStringLiteral("FormHorBloq");
    c.caption = QStringLiteral("Horários bloqueados:");
    c.upperTitle = upperTitle();
    c.upper = m_dm.TBProfiss;
    c.lower = m_blocksList;
    c.lowerButtonsFollowUpper = false;
    c.lowerHidden = {QStringLiteral("HORBLOQ_CONTROLE"), QStringLiteral("HORBLOQ_CODMEDICO"),
                     QStringLiteral("MED_MEDICO")};
    c.loadLower = [this](TDoubleTableForm& form) {
        TDataSet& upper = *m_dm.TBProfiss;
        form.lowerTitle()->setText(
            upper.IsEmpty() ? QStringLiteral("Lista dos horários bloqueados:")
                            : QStringLiteral("Lista dos horários bloqueados cadastrados para ") +
                                  upper.FieldByName(QStringLiteral("MED_MEDICO")).toString() +
                                  QStringLiteral(":"));
        const SqlStatement st = SchedulingRules::blocksQuery(
            upper.FieldByName(QStringLiteral("MED_CODMEDICO")).toString());
        m_blocksList->Close();
        m_blocksList->setSql(st.sql, st.params);
        m_blocksList->Open();
        // Moves to the first block starting on the board date and stays there. Without one, it
        // goes back to the first row.
        if (m_blocksList->RecordCount() > 1) {
            const QDate day = boardDate();
            for (int row = 0; row < m_blocksList->RecordCount(); ++row) {
                m_blocksList->MoveTo(row);
                if (m_blocksList->FieldByName(QStringLiteral("HORBLOQ_DATAINICIAL")).toDate() ==
                    day)
                    return;
            }
            m_blocksList->First();
        }
    };
    c.upperRegister = [this](TDoubleTableForm&) {
        if (hooks.professionals)
            hooks.professionals();
    };
    c.lowerRegister = [this](TDoubleTableForm& form) {
        runLower(form, m_rules.blocks(), QStringLiteral("HORBLOQ_CODMEDICO"),
                 QStringLiteral("HORBLOQ_CONTROLE"), EditRegHorBloq());
    };
    auto form = std::make_unique<TDoubleTableForm>(std::move(c), parent);
    form->syncUpper();
    form->reloadLower();
    return form;
}

void TScheduleRegisters::runLower(TDoubleTableForm& form, TDataSet& table, const QString& codeField,
                                  const QString& keyField, const RecordDialogConfig& config) {
    TDataSet& list = *form.config().lower;
    // Remembers the lower list's current row, so the dialog can open on it.
    const QVariant key = list.IsEmpty() ? QVariant() : list.FieldByName(keyField);
    // The dialog shows only the chosen professional's rows; new ones are theirs.
    table.setFilter(codeField + QStringLiteral(" = ?"),
                    {m_dm.TBProfiss->FieldByName(QStringLiteral("MED_CODMEDICO"))});
    table.Open();
    if (!key.isNull())
        table.Locate(keyField, key);
    // Removes the filter on any exit, including the Abort thrown by an editor.
    struct ClearFilter {
        TDataSet& ds;
        ~ClearFilter() { ds.clearFilter(); }
    } clear{table};
    runDialog(config);
    // The dialog's last row is reselected in the reloaded list. Example: after editing row 12 and
    // moving on to row 15, row 15 is shown. If the table is now empty, the earlier key is tried
    // instead.
    const QVariant shown = table.IsEmpty() ? key : table.FieldByName(keyField);
    form.reloadLower();
    if (!shown.isNull() && list.Locate(keyField, shown))
        form.syncLower();
}

// A missing UserMayRun allows the run, and a missing LogAccess logs nothing.
bool TScheduleRegisters::begin(const QString& item) {
    // Both registers follow the right of the service-hours entry.
    if (m_dm.UserMayRun && !m_dm.UserMayRun(QStringLiteral("MnCmdHorario")))
        return false;
    if (m_dm.LogAccess)
        m_dm.LogAccess(item, QStringLiteral("Cadastros"));
    return true;
}

void TScheduleRegisters::closeAll(TDataSet& register_, bool rebuildBoard) {
    register_.Close();
    m_hoursList->Close();
    m_blocksList->Close();
    m_dm.TBProfiss->Close();
    m_dm.TBEspec->Close();
    // Hours rebuild the board and blocks only refresh it. When the rebuild hook is missing, the
    // refresh hook is used.
    if (rebuildBoard && hooks.rebuildBoard)
        hooks.rebuildBoard();
    else if (hooks.refreshBoard)
        hooks.refreshBoard();
}

void TScheduleRegisters::HorarioExecute() {
    if (!begin(QStringLiteral("Horários de Atendimento")))
        return;
    m_dm.TBEspec->Open();
    m_dm.TBProfiss->Open();
    m_rules.hours().Open();
    locateBoardProfessional();
    {
        // The form lives in its own scope, so it is destroyed before closeAll closes its data
        // sets.
        std::unique_ptr<TDoubleTableForm> form = hoursForm(mainWindowWidget());
        CalculaTamanhoJanela(form.get());
        form->exec();
    }
    closeAll(m_rules.hours(), true);
}

void TScheduleRegisters::BloqueiosExecute() {
    if (!begin(QStringLiteral("Bloqueios")))
        return;
    m_dm.TBEspec->Open();
    m_dm.TBProfiss->Open();
    m_rules.blocks().Open();
    locateBoardProfessional();
    {
        std::unique_ptr<TDoubleTableForm> form = blocksForm(mainWindowWidget());
        CalculaTamanhoJanela(form.get());
        form->exec();
    }
    closeAll(m_rules.blocks(), false);
}

// `registers` is captured by reference, so it must outlive the controller's handlers.
void registerScheduleRegisters(TComponentes& controller, TScheduleRegisters& registers) {
    controller.setHandler(QStringLiteral("Horario"), [&registers] {
        TRecordDialog::guarded([&registers] { registers.HorarioExecute(); });
    });
    controller.setHandler(QStringLiteral("Bloqueios"), [&registers] {
        TRecordDialog::guarded([&registers] { registers.BloqueiosExecute(); });
    });
}
