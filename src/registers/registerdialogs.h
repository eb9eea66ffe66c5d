#pragma once

#include "registers/recorddialog.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class AccessControl;
class QPlainTextEdit;
class RegisterRules;
class TComponentes;
class TDM;

// Adds a document text's placeholder at the end of the memo's text (not at the caret).
void appendPlaceholder(QPlainTextEdit& memo, const QString& placeholder);

// What the register commands need from the rest of the program (all optional).
struct RegisterHooks {
    // A field of the board's current appointment; nothing when the board has no rows.
    std::function<std::optional<QVariant>(const QString& field)> boardValue;
    // Close and reopen the board's query.
    std::function<void()> refreshBoard;
    // The patient browse window over PACIENTE, positioned on `code` (CadCli).
    std::function<void(const QString& code)> browsePatients;
    // The patient dialog's search: the browse window starting at `name`; the chosen code.
    std::function<std::optional<QString>(const QString& name)> searchPatient;
    // The postal-code lookup of a CEP box; its button stays disabled until it is set.
    std::function<void(TRecordDialog&, const QString& cep)> PegaCEP;
    // A click on a picture box: loads a picture into `field`; true when it changed.
    std::function<bool(TRecordDialog&, const QString& field)> FotoClick;
    // Whether a window other than the main window is open (the two-form rule).
    std::function<bool()> otherWindowsOpen;
};

// The register windows of the clinic: the six record dialogs and their commands.
class TRegisters {
public:
    TRegisters(TDM& dm, AccessControl* access, RegisterRules* rules);
    TRegisters(const TRegisters&) = delete;
    TRegisters& operator=(const TRegisters&) = delete;

    RegisterHooks hooks;

    RecordDialogConfig EditRegEmp();
    RecordDialogConfig EditRegEspec();
    RecordDialogConfig EditRegConv();
    RecordDialogConfig EditRegProfiss();
    RecordDialogConfig EditRegCli();
    RecordDialogConfig EditRegTipCons();
    RecordDialogConfig EditRegRelat();
    // Runs a dialog modally.
    static int execute(const RecordDialogConfig& config);

    // The commands.
    void EmpresaExecute();
    void EspecializacaoExecute();
    void ConvenioExecute();
    void ProfissionaisExecute();
    void ClientesExecute();
    void CadCliExecute();
    // The patient dialog on the current patient (the browse window's edit command).
    void EditRegCliExecute();
    void EditRegTipConsExecute();
    // "Registros de &Relatórios": the register of document texts.
    void RelatorioExecute();

    bool userControlActive() const;
    // The rules' pick dialogs and the actions SelConvPac and SelEspecProfiss.
    void attachPickers(TComponentes& controller);

private:
    bool begin(const QString& action, const QString& item);
    bool otherWindowsOpen() const;
    void locateOnBoard(TDataSet& ds, const QString& field, const QString& boardField);
    FieldEditor lookupEditor(TRecordDialog& dialog, const RecordField& field, bool byName,
                             const QString& keyField, const QString& table, const QString& tableKey,
                             const QString& tableName,
                             const std::function<std::optional<QString>(const QString&)>& pick);
    FieldEditor cepEditor(TRecordDialog& dialog, const RecordField& field);
    FieldEditor userPrivateEditor(TRecordDialog& dialog, const RecordField& field);
    void addPicture(TRecordDialog& dialog, const QString& field, const QString& alignWith, int top);
    void privateUserState(TRecordDialog& dialog, bool change);

    TDM& m_dm;
    AccessControl* m_access;
    RegisterRules* m_rules;
};

// Attaches the register commands (and SelConvPac, SelEspecProfiss) to the controller's actions
// and the pick dialogs to the rules.
void registerRegisters(TComponentes& controller, TRegisters& registers);

// The option lists of the register editors.
const QList<QPair<QString, QString>>& brazilianStates();
const QStringList& professionalTitles();
const QStringList& procedureWords();
const QStringList& civilStatuses();

// The rich-text editor of the shared medical record and its full editor window.
class QTextEdit;
void installRichTextMenu(QTextEdit* edit);
// "Editor do Prontuário": edits `html`; true when confirmed. `changed` (when given) tells
// whether the text was edited.
bool runRichTextEditor(QWidget* parent, QString& html, bool* changed = nullptr);
// The medical record's text box as the patient dialog has it: formatting, pictures, spelling
// and the full editor on its menu.
QTextEdit* newRecordEdit(QWidget* parent = nullptr);
// Shows a stored record (formatted, or an older plain text) as unmodified.
void setRecordText(QTextEdit* edit, const QString& stored);
// What is stored of the box: its formatted text, empty when it holds no text.
QString recordText(const QTextEdit* edit);
// Edits the text of `edit` in the full editor; true when the user kept the changes.
bool editRichTextFull(QTextEdit* edit);
