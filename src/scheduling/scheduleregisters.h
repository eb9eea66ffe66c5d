#pragma once

#include "registers/recorddialog.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class AccessControl;
class SchedulingRules;
class TComponentes;
class TDM;
class TDoubleTableForm;

// What the service-hours and blocks commands need from the rest of the program (optional).
struct ScheduleHooks {
    // The professional of the board's current appointment; nothing without one.
    std::function<std::optional<QString>()> boardProfessional;
    // The board's date; today until there is a board.
    std::function<QDate()> boardDate;
    // Close and reopen the board's query (the changed appointments only).
    std::function<void()> refreshBoard;
    // Build the board again for its date (after the service hours changed).
    std::function<void()> rebuildBoard;
    // The professionals' register ("&Cadastro" of the upper grid).
    std::function<void()> professionals;
};

// The service-hours and blocks registers: their two-grid windows, record dialogs and commands.
class TScheduleRegisters {
public:
    TScheduleRegisters(TDM& dm, AccessControl* access, SchedulingRules& rules);
    TScheduleRegisters(const TScheduleRegisters&) = delete;
    TScheduleRegisters& operator=(const TScheduleRegisters&) = delete;

    ScheduleHooks hooks;

    RecordDialogConfig EditRegHor();
    RecordDialogConfig EditRegHorBloq();

    // The commands.
    void HorarioExecute();
    void BloqueiosExecute();

    // The two-grid windows over the open professionals (for the commands and tests).
    std::unique_ptr<TDoubleTableForm> hoursForm(QWidget* parent = nullptr);
    std::unique_ptr<TDoubleTableForm> blocksForm(QWidget* parent = nullptr);

    // Where the record dialogs run (modal by default; tests replace it).
    std::function<int(const RecordDialogConfig&)> runDialog;

private:
    bool begin(const QString& item);
    QString upperTitle() const;
    QDate boardDate() const;
    void locateBoardProfessional();
    void runLower(TDoubleTableForm& form, TDataSet& table, const QString& codeField,
                  const QString& keyField, const RecordDialogConfig& config);
    FieldEditor professionalEditor(const RecordField& field, const QString& codeField);
    void closeAll(TDataSet& register_, bool rebuildBoard);

    TDM& m_dm;
    AccessControl* m_access;
    SchedulingRules& m_rules;
    TDataSet* m_hoursList = nullptr;
    TDataSet* m_blocksList = nullptr;
};

// Attaches Horario and Bloqueios to the controller's actions.
void registerScheduleRegisters(TComponentes& controller, TScheduleRegisters& registers);
