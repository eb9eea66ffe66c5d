/*
 * Builds the prescription window: a letterhead from the company table, a text box for the
 * prescription, optionally headed with the patient's name, and printing through the editable
 * report "RBReceita". prescriptionPatient reads the patient's name and the professional's name and
 * registration in one query. registerPrescription binds the "ReceitaCli" action, whose data "1"
 * asks for the current appointment's patient. Without that flag the window opens blank, but only
 * after the user's right to run the action is checked and the access logged.
 */
#include "scheduling/prescriptionwindow.h"

#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dialect.h"
#include "reports/catalogue/reportrows.h"
#include "reports/engine/sources.h"
#include "reports/ui/loaddoc.h"
#include "scheduling/documents.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>

TF_Receituario::TF_Receituario(TDM& dm, std::optional<PrescriptionPatient> patient, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_patient(std::move(patient)) {
    setObjectName(QStringLiteral("TF_Receituario"));
    setWindowTitle(QStringLiteral("Receituário"));
    setFixedSize(572, 431);
    // The default report runner is the shared document controller; print returns false when there
    // is none.
    loadDoc = [](report::ReportDoc& doc, bool designer) {
        report::DocController* docs = report::DocController::instance();
        return docs != nullptr && docs->LoadDoc(doc, designer);
    };

    m_letterhead = new QLabel(this);
    m_letterhead->setObjectName(QStringLiteral("Timbre"));
    m_letterhead->setGeometry(13, 8, 545, 78);
    m_letterhead->setAutoFillBackground(true);
    QPalette tip = m_letterhead->palette();
    // The letterhead takes the palette's tooltip colours.
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, tip.color(QPalette::ToolTipText));
    m_letterhead->setPalette(tip);
    m_letterhead->setAlignment(Qt::AlignCenter);
    // Its rule of equals signs spans the box in a fixed font.
    QFont letterFont(QStringLiteral("Courier New"), 9);
    letterFont.setStyleHint(QFont::Monospace);
    m_letterhead->setFont(letterFont);

    auto* title = new QLabel(QStringLiteral("Receita Médica"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(7, 92, 559, 20);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("MemoReceita"));
    m_memo->setGeometry(7, 114, 559, 228);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pale = m_memo->palette();
    pale.setColor(QPalette::Base, QColor(240, 251, 255));
    m_memo->setPalette(pale);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    m_memo->setFont(fixed);

    m_print = new QPushButton(QStringLiteral("&Imprimir"), this);
    m_print->setObjectName(QStringLiteral("Imprimir"));
    m_print->setGeometry(352, 392, 100, 28);
    auto* leave = new QPushButton(QStringLiteral("&Sair"), this);
    leave->setObjectName(QStringLiteral("Sair"));
    leave->setGeometry(462, 392, 100, 28);
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    connect(leave, &QPushButton::clicked, this, &QDialog::reject);

    // Blank, or headed with the patient's name.
    m_memo->clear();
    // The heading lines are joined with a trailing newline, so moving the cursor to the end leaves
    // typing on a fresh line under the heading.
    if (m_patient)
        m_memo->setPlainText(documents::prescriptionStart(m_patient->name).join(QLatin1Char('\n')) +
                             QLatin1Char('\n'));
    showLetterhead();
    m_memo->moveCursor(QTextCursor::End);
    m_memo->setFocus();
}

void TF_Receituario::showLetterhead() {
    documents::Clinic clinic;
    // Only the first company row is read; with no row, or when the table cannot be read, the
    // clinic fields stay as default-constructed.
    if (const auto rows = catalogue::companyRows(m_dm); rows && (*rows)->rowCount() > 0) {
        const auto value = [&rows](const char* field) {
            return (*rows)->value(0, QString::fromLatin1(field)).toString();
        };
        clinic = {value("EMP_EMPRESA"), value("EMP_ENDERECO"), value("EMP_BAIRRO"),
                  value("EMP_CIDADE"),  value("EMP_ESTADO"),   value("EMP_CEP"),
                  value("EMP_TELEFONE")};
    }
    m_letterhead->setText(documents::letterhead(clinic).join(QLatin1Char('\n')));
}

bool TF_Receituario::print() {
    ChoiceRequest request;
    request.listName = QStringLiteral("PrintReceitaOPC");
    request.caption = QStringLiteral("Opções de Impressão");
    request.prompt = QStringLiteral("Selecione a opção desejada!");
    request.options = {QStringLiteral("Layout Comum"), QStringLiteral("Layout Editável")};
    // Returns false, printing nothing, when the choice is not made.
    if (!GroupBoxDialog(request))
        return false;
    const TComponentes* c = TComponentes::instance();
    // The choice comes back through the controller's GBDItem1: 1 opens the report designer, and
    // any other value, or no controller, prints.
    const bool designer = c != nullptr && c->GBDItem1 == 1;
    const auto company = catalogue::companyRows(m_dm);
    if (!company)
        return false;
    // Each memo line becomes one row of the lines source; for example, "A\nB\n" gives three rows,
    // the last one empty.
    const QStringList lines = m_memo->toPlainText().split(QLatin1Char('\n'));
    // Copied so that the report callback captures it by value rather than reading the window's
    // member.
    const std::optional<PrescriptionPatient> patient = m_patient;
    report::ReportDoc doc = report::editableReport(
        QStringLiteral("RBReceita"), documents::prescriptionLayout(),
        [company = *company, lines, patient](report::ReportEngine& engine) {
            engine.addSource(company);
            engine.addSource(
                report::stringListSource(QString::fromLatin1(documents::PrescriptionLines), lines));
            // The closing band with the doctor and CRM is shown only for a patient; a blank
            // prescription hides it.
            engine.setBandVisible(QStringLiteral("Fechamento"), patient.has_value());
            if (patient) {
                engine.setText(QStringLiteral("Medico"), patient->professional);
                engine.setText(QStringLiteral("CRM"), patient->registration);
            }
        });
    // False when no runner is set or the runner fails.
    return loadDoc && loadDoc(doc, designer);
}

std::optional<PrescriptionPatient> prescriptionPatient(TDM& dm, const QString& patientCode,
                                                       const QString& professionalCode) {
    // The LEFT JOIN keeps the patient row when the professional code matches no doctor; the
    // doctor's name and CRM then read as empty strings. The binding order follows the
    // placeholders: professional first, then patient.
    QSqlQuery q = dm.newQuery();
    const SqlDialect& d = dm.dialect();
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("SELECT PAC_PACIENTE, MED_MEDICO, MED_CRM FROM PACIENTE "
                                       "LEFT JOIN MEDICO ON MED_CODMEDICO = ? "
                                       "WHERE PAC_CODPACIENTE = ?"),
                        false, {d.toDatabase(professionalCode), d.toDatabase(patientCode)}) ||
        !q.next())
        return std::nullopt;
    return PrescriptionPatient{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

void registerPrescription(TComponentes& controller, TDM& dm, PrescriptionHooks& hooks) {
    controller.setHandler(QStringLiteral("ReceitaCli"), [&controller, &dm, &hooks] {
        QAction* a = controller.action(QStringLiteral("ReceitaCli"));
        const bool forPatient = a != nullptr && a->data().toString() == QLatin1String("1");
        // The flag is cleared on every run, so a later trigger without it opens a blank
        // prescription.
        if (a != nullptr)
            a->setData({});
        std::optional<PrescriptionPatient> patient;
        if (forPatient) {
            // Without the hook or a current appointment, the patient stays empty and the window
            // opens blank; this path skips the rights check.
            if (const auto codes =
                    hooks.currentAppointment ? hooks.currentAppointment() : std::nullopt)
                patient = prescriptionPatient(dm, codes->first, codes->second);
        } else {
            // Only the blank path checks the user's right and logs the access; a refused user gets
            // no window.
            if (dm.UserMayRun && !dm.UserMayRun(QStringLiteral("ReceitaCli")))
                return;
            if (dm.LogAccess)
                dm.LogAccess(QStringLiteral("Receita"), QStringLiteral("Relatórios/Clientes"));
        }
        // Shown modally; the window is destroyed when the handler returns.
        TF_Receituario window(dm, patient, hooks.mainWindow ? hooks.mainWindow() : nullptr);
        window.exec();
    });
}
