/*
 * Builds the medical record dialog and the print and text-editor paths into the same records. The
 * dialog's open reads the patient card, shows the shared record through showRecord and logs the
 * view. Ticking the private box calls usePrivate, which settles unsaved edits and then shows the
 * professional's private record; updatePrivateBox enables the box only for an account that
 * windowMayUsePrivate admits. m_key and m_loaded describe the record on screen and are what save
 * hands to medicalrecord::save for its conflict check. printMedicalRecord and editMedicalRecord
 * share chooseRecord for the shared or private choice, and registerMedicalRecord connects them to
 * the controller's actions.
 */
#include "scheduling/medicalrecordwindow.h"

#include "access/accesscontrol.h"
#include "core/brformat.h"
#include "core/interaction.h"
#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dialect.h"
#include "registers/registerdialogs.h"
#include "reports/catalogue/cataloguecommands.h"
#include "reports/catalogue/reportmessages.h"
#include "reports/catalogue/reportrows.h"
#include "reports/engine/reportengine.h"
#include "reports/ui/loaddoc.h"
#include "scheduling/documents.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

using namespace medicalrecord;

namespace {

QString sharedTitle() {
    return QStringLiteral("PRONTUÁRIO COMPARTILHADO");
}

QString privateTitle() {
    return QStringLiteral("PRONTUÁRIO PARTICULAR");
}

QString saveQuestion(bool isPrivate) {
    return isPrivate ? QStringLiteral("Deseja gravar as informações do prontuário particular?")
                     : QStringLiteral("Deseja gravar as informações do prontuário compartilhado?");
}

bool controlActive(const AccessControl* access) {
    return AccessControl::controlActive(access);
}

// The account in whose name a record is opened: the confirmed one, else the logged one.
UserRecord actingUser(const AccessControl* access, const std::optional<UserRecord>& confirmed) {
    if (confirmed)
        return *confirmed;
    // Without access control or a logged user, the log line names a default UserRecord.
    return access != nullptr && access->currentUser() ? *access->currentUser() : UserRecord{};
}

// Writes nothing unless user control is active; the line goes out at level 0 with the patient's
// code.
void writeViewed(AccessControl* access, const RecordKey& key, const QString& patient,
                 const QString& professional, const QString& option, const UserRecord& user) {
    if (controlActive(access))
        access->writeLog(viewedLine(key, patient, professional, option, user), 0, key.patient);
}

// The choice between the shared and the private record, the question and the login that
// opens a private one. Returns the confirmed account when the private record may be used;
// nothing for the shared one (chosen, answered No, or refused: the user was told). Unset when
// the choice was cancelled.
struct PrivateChoice {
    bool cancelled = false;
    std::optional<UserRecord> user;
};
PrivateChoice choosePrivate(AccessControl* access, const Professional& owner,
                            const QString& question) {
    PrivateChoice result;
    // A false return from the choice dialog is a cancel, and that is the only case that sets
    // cancelled.
    if (!GroupBoxDialog(QStringLiteral("ProntuarioOPC"))) {
        result.cancelled = true;
        return result;
    }
    // The choice is read back from the controller singleton: GBDItem1 equal to 1 picks the private
    // record, and any other value, or no controller, means the shared one.
    const TComponentes* c = TComponentes::instance();
    if (c == nullptr || c->GBDItem1 != 1)
        return result;
    // The question comes before the login, so answering No opens the shared record without asking
    // for credentials.
    if (ExibeMensagem(question, mtConfirmation, mbYesNo) != mrYes)
        return result;
    // A cancelled login and an account without the right both show the not-permitted notice, then
    // fall back to the shared record instead of cancelling.
    const std::optional<UserRecord> confirmed = access->confirmLogin();
    if (!confirmed || !confirmedMayUsePrivate(*confirmed, owner)) {
        access->UserNotPermiss();
        return result;
    }
    result.user = confirmed;
    return result;
}

// The record a print or the text editor opens: the patient's, shared or (after the choice,
// the question and a confirmed login) `owner`'s private one. Nothing when the patient is not
// registered (the user is told) or the choice was cancelled.
struct ChosenRecord {
    PatientCard card;
    RecordKey key;
    std::optional<UserRecord> confirmed;
};
std::optional<ChosenRecord> chooseRecord(TDM& dm, AccessControl* access, const QString& patientCode,
                                         const std::optional<Professional>& owner,
                                         QString (*question)(const QString&, const QString&)) {
    const std::optional<PatientCard> card = patientCard(dm, patientCode);
    if (!card) {
        ExibeMensagem(notFoundMessage(), mtInformation, mbOK);
        return std::nullopt;
    }
    // Starts as the shared record; the professional's code goes into the key only when the choice
    // returned a confirmed account.
    ChosenRecord chosen{*card, RecordKey{card->code, {}}, std::nullopt};
    // Without active access control or a known owner, no choice is offered and the shared record
    // is used.
    if (controlActive(access) && owner) {
        const PrivateChoice choice =
            choosePrivate(access, *owner, question(card->name, owner->name));
        if (choice.cancelled)
            return std::nullopt;
        if (choice.user) {
            chosen.key.professional = owner->code;
            chosen.confirmed = choice.user;
        }
    }
    return chosen;
}

QLineEdit* readOnlyBox(const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setReadOnly(true);
    // ClickFocus keeps Tab from stopping on these boxes while a click can still focus them to
    // select text.
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

} // namespace

TF_Prontuario::TF_Prontuario(TDM& dm, AccessControl* access, const MedicalRecordHooks& hooks,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_dm(dm)
    , m_access(access)
    , m_hooks(hooks) {
    setObjectName(QStringLiteral("TF_Prontuario"));
    setWindowTitle(QStringLiteral("Prontuário Médico"));
    // build places every child with setGeometry, so the dialog's size is fixed to match.
    setFixedSize(572, 431);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    build();
}

QColor TF_Prontuario::privateColour() {
    return QColor(255, 255, 176);
}

void TF_Prontuario::build() {
    auto* patientButton = new QToolButton(this);
    patientButton->setObjectName(QStringLiteral("BtnPaciente"));
    patientButton->setGeometry(7, 6, 26, 24);
    patientButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    patientButton->setToolTip(QStringLiteral("Cadastro de Clientes/Pacientes"));
    patientButton->setCursor(Qt::PointingHandCursor);
    // The button is enabled only when the hook is set; editPatient checks the hook again.
    patientButton->setEnabled(static_cast<bool>(m_hooks.editPatient));
    connect(patientButton, &QToolButton::clicked, this, [this] { editPatient(); });

    auto* dateLabel = new QLabel(QStringLiteral("Data.:"), this);
    dateLabel->setGeometry(300, 9, 40, 20);
    m_date = readOnlyBox(QStringLiteral("Data"));
    m_date->setParent(this);
    m_date->setGeometry(340, 8, 90, 21);
    auto* codeLabel = new QLabel(QStringLiteral("Nº"), this);
    codeLabel->setGeometry(446, 9, 20, 20);
    // m_code is kept as a member; the other patient boxes are found by these column-named object
    // names in showPatient.
    m_code = readOnlyBox(QStringLiteral("PAC_CODPACIENTE"));
    m_code->setParent(this);
    m_code->setGeometry(466, 8, 98, 21);

    auto* patient = new QGroupBox(this);
    patient->setObjectName(QStringLiteral("GBPaciente"));
    patient->setGeometry(7, 34, 558, 112);
    auto* grid = new QGridLayout(patient);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    // Each box is created without a parent and handed to the grid. Its object name is the key
    // showPatient uses to find it.
    const auto add = [grid](const char* label, const char* name, int row, int column, int span) {
        grid->addWidget(new QLabel(QString::fromUtf8(label)), row, column);
        grid->addWidget(readOnlyBox(QString::fromLatin1(name)), row, column + 1, 1, span);
    };
    add("Nome.....:", "PAC_PACIENTE", 0, 0, 3);
    add("Idade....:", "Idade", 0, 4, 1);
    add("Data de Nascimento.:", "PAC_DATANASCIMENTO", 1, 0, 1);
    add("Sexo.:", "PAC_SEXO", 1, 2, 1);
    add("Endereço.:", "PAC_ENDERECO", 2, 0, 3);
    add("Bairro...:", "PAC_BAIRRO", 2, 4, 1);
    add("Cidade...:", "PAC_CIDADE", 3, 0, 1);
    add("Estado", "PAC_ESTADO", 3, 2, 1);
    add("Cep", "PAC_CEP", 3, 4, 1);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(5, 2);
    grid->setColumnMinimumWidth(5, 96);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("PNProntuario"));
    frame->setGeometry(7, 150, 558, 236);
    frame->setAutoFillBackground(true);
    QPalette grey = frame->palette();
    grey.setColor(QPalette::Window, QColor(212, 208, 200));
    frame->setPalette(grey);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    m_title = new QLabel(sharedTitle(), frame);
    m_title->setObjectName(QStringLiteral("LBTitulo"));
    m_title->setGeometry(6, 3, 546, 18);
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // The editor is filled by setRecordText and read by recordText, the same pair
    // editMedicalRecord uses on a scratch QTextEdit, so both paths store text the same way.
    m_editor = newRecordEdit(frame);
    m_editor->setObjectName(QStringLiteral("EditorProntuario"));
    m_editor->setGeometry(6, 23, 546, 172);
    m_private = new QCheckBox(QStringLiteral("UTILIZAR O PRONTUÁRIO PARTICULAR"), frame);
    m_private->setObjectName(QStringLiteral("CBParticular"));
    m_private->setGeometry(6, 203, 300, 22);
    m_private->setFont(bold);
    m_login = new QPushButton(QStringLiteral("Login"), frame);
    m_login->setObjectName(QStringLiteral("BtnLogin"));
    m_login->setGeometry(312, 203, 48, 22);
    m_login->setCursor(Qt::PointingHandCursor);
    m_login->setToolTip(QStringLiteral("Confirmar os dados de acesso"));
    // Connected to clicked, which only user action emits, so the setChecked calls in showRecord
    // and usePrivate do not call back into usePrivate.
    connect(m_private, &QCheckBox::clicked, this, [this](bool on) { usePrivate(on); });
    connect(m_login, &QPushButton::clicked, this, [this] { confirmUser(); });

    struct Button {
        const char* name;
        const char* caption;
        int width;
    };
    // The buttons are laid out left to right in this order with 5 pixels between them: x runs 7,
    // 112, 241, 366, 461.
    const Button buttons[] = {{"BtnReceituario", "&Receituário", 100},
                              {"BtnImprimirProntuario", "Imprimir &Prontuário", 124},
                              {"BtnImprimirRelatorio", "&Imprimir Relatório", 120},
                              {"BtnGravar", "&Gravar", 90},
                              {"BtnFechar", "&Fechar", 90}};
    int x = 7;
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setGeometry(x, 396, b.width, 28);
        // autoDefault is off so that none of these buttons becomes the button Enter presses.
        button->setAutoDefault(false);
        x += b.width + 5;
    }
    // button() finds these by object name, so the names in the table must match the ones used
    // here.
    button(QStringLiteral("BtnReceituario"))->setEnabled(static_cast<bool>(m_hooks.prescription));
    button(QStringLiteral("BtnImprimirRelatorio"))
        ->setEnabled(static_cast<bool>(m_hooks.documents));
    connect(button(QStringLiteral("BtnReceituario")), &QAbstractButton::clicked, this, [this] {
        if (m_hooks.prescription)
            m_hooks.prescription();
    });
    connect(button(QStringLiteral("BtnImprimirRelatorio")), &QAbstractButton::clicked, this,
            [this] {
                if (m_hooks.documents)
                    m_hooks.documents();
            });
    connect(button(QStringLiteral("BtnImprimirProntuario")), &QAbstractButton::clicked, this,
            [this] { printRecord(); });
    connect(button(QStringLiteral("BtnGravar")), &QAbstractButton::clicked, this,
            [this] { save(); });
    // Fechar goes through reject and so through done, where unsaved edits are settled.
    connect(button(QStringLiteral("BtnFechar")), &QAbstractButton::clicked, this, &QDialog::reject);
}

QAbstractButton* TF_Prontuario::loginButton() const {
    return m_login;
}

QAbstractButton* TF_Prontuario::button(const QString& name) const {
    // findChild searches all descendants and returns nullptr when none has the name.
    return findChild<QAbstractButton*>(name);
}

bool TF_Prontuario::userControlActive() const {
    return controlActive(m_access);
}

bool TF_Prontuario::open(const QString& patientCode, const QString& professionalCode) {
    const std::optional<PatientCard> card = patientCard(m_dm, patientCode);
    if (!card) {
        ExibeMensagem(notFoundMessage(), mtInformation, mbOK);
        return false;
    }
    m_date->setText(BrFormat::date(QDate::currentDate()));
    showPatient(*card);
    // An empty code or an unknown professional leaves m_professional unset, so updatePrivateBox
    // keeps the private box disabled.
    m_professional =
        professionalCode.isEmpty() ? std::nullopt : professional(m_dm, professionalCode);
    // The logged account is the acting one until confirmUser replaces it.
    if (userControlActive())
        m_user = *m_access->currentUser();
    m_private->setVisible(userControlActive());
    m_login->setVisible(userControlActive());
    updatePrivateBox();
    // The window always opens on the shared record; the private one is reached only through the
    // check box.
    if (!showRecord(RecordKey{card->code, {}}))
        return false;
    logViewed();
    return true;
}

void TF_Prontuario::showPatient(const PatientCard& card) {
    m_patientName = card.name;
    m_code->setText(card.code);
    const auto set = [this](const char* name, const QString& text) {
        if (auto* box = findChild<QLineEdit*>(QString::fromLatin1(name))) {
            box->setText(text);
            box->setCursorPosition(0);
        }
    };
    set("PAC_PACIENTE", card.name);
    // Age is counted against today's date; with no birth date, or one after today, the box is left
    // empty.
    const std::optional<int> age = ageInYears(card.birth, QDate::currentDate());
    set("Idade", age ? QString::number(*age) : QString());
    set("PAC_DATANASCIMENTO", card.birth.isValid() ? BrFormat::date(card.birth) : QString());
    set("PAC_SEXO", card.sex == QLatin1String("F")   ? QStringLiteral("Feminino")
                    : card.sex == QLatin1String("M") ? QStringLiteral("Masculino")
                                                     : card.sex);
    set("PAC_ENDERECO", card.address);
    set("PAC_BAIRRO", card.district);
    set("PAC_CIDADE", card.city);
    set("PAC_ESTADO", card.state);
    set("PAC_CEP", card.postalCode);
}

bool TF_Prontuario::showRecord(const RecordKey& key) {
    const std::optional<StoredRecord> stored = load(m_dm, key);
    // A missing shared record means the patient can't be read, and the user is told. A failed
    // private read returns quietly and leaves the previous record, m_key and m_loaded in place.
    if (!stored) {
        if (!key.isPrivate())
            ExibeMensagem(notFoundMessage(), mtInformation, mbOK);
        return false;
    }
    m_key = key;
    // m_loaded is what save compares with the stored record to notice another workstation's save.
    m_loaded = *stored;
    setRecordText(m_editor, stored->text);
    QPalette p = m_editor->palette();
    p.setColor(QPalette::Base, key.isPrivate() ? privateColour() : QColor(Qt::white));
    m_editor->setPalette(p);
    m_title->setText(key.isPrivate() ? privateTitle() : sharedTitle());
    // Keeps the change of check state below from emitting the box's signals.
    const QSignalBlocker block(m_private);
    m_private->setChecked(key.isPrivate());
    return true;
}

void TF_Prontuario::updatePrivateBox() {
    // Requires all of these: active user control, a known professional and an acting account, and
    // then windowMayUsePrivate's rule for that pair.
    const bool allowed = userControlActive() && m_professional && m_user &&
                         windowMayUsePrivate(*m_user, *m_professional);
    m_private->setEnabled(allowed);
    // A private record the account may not see is not left on screen.
    if (!allowed && showsPrivate())
        usePrivate(false);
}

bool TF_Prontuario::unsaved() const {
    return m_editor->document()->isModified();
}

// Returns false only when the user chose to save and the save failed or hit a conflict. Answering
// No lets the caller go on, and the caller then replaces or closes the unsaved text.
bool TF_Prontuario::settleEdits() {
    if (!unsaved())
        return true;
    if (ExibeMensagem(saveQuestion(showsPrivate()), mtConfirmation, mbYesNo) != mrYes)
        return true;
    return save();
}

// m_user holds the account logged at open or the one confirmed since, and the view is logged in
// its name.
void TF_Prontuario::logViewed() {
    writeViewed(m_access, m_key, m_patientName, m_professional ? m_professional->name : QString(),
                windowOption(), actingUser(m_access, m_user));
}

void TF_Prontuario::usePrivate(bool on) {
    const QSignalBlocker block(m_private);
    // When the request matches the record already shown, nothing is loaded; the box is just set
    // back to agree.
    if (on == showsPrivate()) {
        m_private->setChecked(on);
        return;
    }
    // The request is refused silently when the box is disabled or no professional is known.
    if (on && (!m_private->isEnabled() || !m_professional)) {
        m_private->setChecked(false);
        return;
    }
    // The record on screen keeps its edits unless they were saved or given up.
    if (!settleEdits()) {
        m_private->setChecked(showsPrivate());
        return;
    }
    // Keeps the same patient and uses the professional's code only when switching to private; an
    // empty code means the shared record.
    const RecordKey next{m_key.patient, on ? m_professional->code : QString()};
    if (!showRecord(next)) {
        m_private->setChecked(showsPrivate());
        return;
    }
    // Each successful switch writes its own view line.
    logViewed();
}

bool TF_Prontuario::save() {
    const QString text = recordText(m_editor);
    switch (medicalrecord::save(m_dm, m_key, m_loaded, text)) {
    case SaveResult::Saved:
        // The stored record is now this text, so the next save's conflict check compares against
        // it; exists becomes true after a private record's first insert.
        m_loaded = StoredRecord{true, text};
        m_editor->document()->setModified(false);
        // The RedeGravaDados hook runs only after a successful save.
        if (m_hooks.RedeGravaDados)
            m_hooks.RedeGravaDados();
        ExibeMensagem(savedMessage(), mtInformation, mbOK);
        return true;
    case SaveResult::Conflict:
        ExibeMensagem(conflictMessage(), mtInformation, mbOK);
        return false;
    case SaveResult::Failed:
        // Failed leaves the switch and shows the common failure message below.
        break;
    }
    ExibeMensagem(failedMessage(), mtInformation, mbOK);
    return false;
}

bool TF_Prontuario::printRecord() {
    // What is printed is what is stored: an edit that cannot be saved stops the print.
    if (unsaved() && !save())
        return false;
    // The print reads the record again by itself and may offer m_professional's private record
    // through its own choice and login, whichever record the window is showing.
    return printMedicalRecord(m_dm, m_access, m_key.patient, m_professional, false, m_hooks);
}

void TF_Prontuario::editPatient() {
    if (!m_hooks.editPatient || !settleEdits())
        return;
    // The patient dialog may change the card, so it is read again afterwards.
    m_hooks.editPatient(m_key.patient);
    // If the patient can't be read any more, the old card stays on screen.
    if (const std::optional<PatientCard> card = patientCard(m_dm, m_key.patient))
        showPatient(*card);
    // An edit made in the patient dialog's editor shows up here.
    if (!showsPrivate())
        showRecord(m_key);
}

void TF_Prontuario::confirmUser() {
    if (m_access == nullptr)
        return;
    // A confirmed account replaces m_user for later checks and log lines; a cancelled login keeps
    // the current one.
    if (const std::optional<UserRecord> confirmed = m_access->confirmLogin()) {
        m_user = confirmed;
        updatePrivateBox();
    }
}

void TF_Prontuario::done(int result) {
    // Every way of closing reaches this point, including Fechar, Escape and the title bar; a
    // failed or refused save keeps the dialog open.
    if (!settleEdits())
        return;
    QDialog::done(result);
}

// ---- Printing and the text editor

bool printMedicalRecord(TDM& dm, AccessControl* access, const QString& patientCode,
                        const std::optional<Professional>& owner, bool designer,
                        const MedicalRecordHooks& hooks) {
    // The print uses what is stored, never the contents of an editor.
    const std::optional<ChosenRecord> chosen =
        chooseRecord(dm, access, patientCode, owner, printPrivateQuestion);
    if (!chosen)
        return false;
    const PatientCard* card = &chosen->card;
    const RecordKey& key = chosen->key;
    const std::optional<UserRecord>& confirmed = chosen->confirmed;
    // The record is read after the choice, so it is the shared or private one that was chosen.
    const std::optional<StoredRecord> stored = load(dm, key);
    const auto company = catalogue::companyRows(dm);
    const auto patient = catalogue::readRows(
        dm, QStringLiteral("Paciente"),
        QStringLiteral("SELECT PAC_CODPACIENTE, PAC_PACIENTE, PAC_ENDERECO, PAC_TELEFONE, "
                       "PAC_BAIRRO, PAC_CIDADE, PAC_ESTADO, PAC_CEP, PAC_DATANASCIMENTO FROM "
                       "PACIENTE WHERE PAC_CODPACIENTE = ?"),
        {dm.dialect().toDatabase(card->code)});
    // Any failed read stops the print before anything is logged.
    if (!stored || !company || !patient)
        return false;
    writeViewed(access, key, card->name, owner ? owner->name : QString(), printOption(),
                actingUser(access, confirmed));
    const QString html = documents::recordHtml(stored->text);
    // The rows and the HTML are captured by value into the filler, which adds the company and
    // patient sources and the record text to each engine the document builds.
    report::ReportDoc doc = report::editableReport(
        QStringLiteral("RBProntuario"), documents::medicalRecordLayout(),
        [company = *company, patient = *patient, html](report::ReportEngine& engine) {
            engine.addSource(company);
            engine.addSource(patient);
            engine.setText(QStringLiteral("Prontuario"), html);
        });
    // A loadDoc hook takes precedence over the shared DocController; designer is passed on
    // unchanged either way.
    if (hooks.loadDoc)
        return hooks.loadDoc(doc, designer);
    report::DocController* docs = report::DocController::instance();
    return docs != nullptr && docs->LoadDoc(doc, designer);
}

bool editMedicalRecord(TDM& dm, AccessControl* access, const QString& patientCode,
                       const QString& professionalName, const MedicalRecordHooks& hooks) {
    // The private record is offered only under active access control and for a named professional;
    // an unknown name leaves only the shared one.
    const std::optional<Professional> owner =
        controlActive(access) && !professionalName.trimmed().isEmpty()
            ? professionalNamed(dm, professionalName)
            : std::nullopt;
    const std::optional<ChosenRecord> chosen =
        chooseRecord(dm, access, patientCode, owner, editPrivateQuestion);
    if (!chosen)
        return false;
    const PatientCard* card = &chosen->card;
    const RecordKey& key = chosen->key;
    const std::optional<UserRecord>& confirmed = chosen->confirmed;
    const std::optional<StoredRecord> stored = load(dm, key);
    if (!stored)
        return false;
    // The same account is named in the view line and in the save line.
    const UserRecord user = actingUser(access, confirmed);
    writeViewed(access, key, card->name, owner ? owner->name : QString(), editorOption(), user);
    QString html = documents::recordHtml(stored->text);
    bool changed = false;
    QWidget* parent = hooks.mainWindow ? hooks.mainWindow() : nullptr;
    // Nothing is saved when the editor was cancelled or reports no change.
    if (!runRichTextEditor(parent, html, &changed) || !changed)
        return false;
    // An emptied record is stored empty, as the window stores it.
    QTextEdit probe;
    // The HTML passes through a scratch QTextEdit so that recordText produces the same stored form
    // the window's save does.
    setRecordText(&probe, html);
    const QString text = recordText(&probe);
    // The check is made against the record as read before editing, so a save by another
    // workstation during the edit gives Conflict.
    switch (medicalrecord::save(dm, key, *stored, text)) {
    case SaveResult::Saved:
        break;
    case SaveResult::Conflict:
        ExibeMensagem(conflictMessage(), mtInformation, mbOK);
        return false;
    case SaveResult::Failed:
        ExibeMensagem(failedMessage(), mtInformation, mbOK);
        return false;
    }
    // Only private records get the level-1 save line. owner is set whenever the key is private,
    // because chooseRecord fills in the professional only from owner.
    if (key.isPrivate() && controlActive(access))
        access->writeLog(savedInEditorLine(card->name, owner->name, user), 1, key.patient);
    if (hooks.RedeGravaDados)
        hooks.RedeGravaDados();
    return true;
}

void openMedicalRecord(TDM& dm, AccessControl* access, const MedicalRecordHooks& hooks,
                       const QString& patientCode, const QString& professionalCode) {
    // The window is modal and lives only for this call; exec runs only after open has found the
    // patient and its shared record.
    TF_Prontuario window(dm, access, hooks, hooks.mainWindow ? hooks.mainWindow() : nullptr);
    if (window.open(patientCode, professionalCode))
        window.exec();
}

void registerMedicalRecord(TComponentes& controller, TDM& dm, AccessControl* access,
                           MedicalRecordHooks& hooks) {
    controller.setHandler(QStringLiteral("SelProntCli"), [&dm, access, &hooks] {
        // The handler goes no further unless the report rights check for this option passes.
        if (!catalogue::reportUserCheck(dm, QStringLiteral("SelProntCli"),
                                        QStringLiteral("Imprimir Prontuário"),
                                        QStringLiteral("Relatórios/Clientes")))
            return;
        // current pairs a patient code (first) with a professional code (second) from the
        // appointment hook; the picker starts on that patient.
        const auto current = hooks.currentAppointment ? hooks.currentAppointment() : std::nullopt;
        if (!hooks.pickPatient)
            return;
        const std::optional<QString> chosen =
            hooks.pickPatient(current ? current->first : QString());
        if (!chosen)
            return;
        // The private record is offered for the appointment's professional when the chosen
        // patient is that appointment's.
        std::optional<Professional> owner;
        if (current && current->first == *chosen && !current->second.isEmpty())
            owner = professional(dm, current->second);
        printMedicalRecord(dm, access, *chosen, owner, false, hooks);
    });
    // The patient browse window's record options: the current patient, the private record
    // of the professional of the selected tab.
    const QString printAction = catalogue::ReportCatalogue::medicalRecordPrintAction();
    controller.addAction(printAction, QStringLiteral("Imprimir Prontuário"));
    controller.setHandler(printAction, [&controller, &dm, access, &hooks, printAction] {
        // The action's data carries a one-time designer flag: it is read and then cleared, so a
        // later trigger gets false unless the flag is set again.
        QAction* a = controller.action(printAction);
        const bool designer = a != nullptr && a->data().toBool();
        if (a != nullptr)
            a->setData({});
        const QString patient = hooks.browsedPatient ? hooks.browsedPatient() : QString();
        const QString tab = hooks.browsedProfessional ? hooks.browsedProfessional() : QString();
        // The tab's text is resolved to a professional by trimmed name; an empty tab offers only
        // the shared record.
        const std::optional<Professional> owner =
            tab.trimmed().isEmpty() ? std::nullopt : professionalNamed(dm, tab);
        printMedicalRecord(dm, access, patient, owner, designer, hooks);
    });
    const QString editorAction = catalogue::ReportCatalogue::medicalRecordEditorAction();
    controller.addAction(editorAction, editorOption());
    // Passes the tab's text unchanged; editMedicalRecord does its own trimming and lookup.
    controller.setHandler(editorAction, [&dm, access, &hooks] {
        editMedicalRecord(dm, access, hooks.browsedPatient ? hooks.browsedPatient() : QString(),
                          hooks.browsedProfessional ? hooks.browsedProfessional() : QString(),
                          hooks);
    });
}
