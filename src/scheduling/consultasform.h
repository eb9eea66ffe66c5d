#pragma once

#include "scheduling/consultas.h"
#include "scheduling/datetimedialog.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QDateEdit;
class QHBoxLayout;
class QIcon;
class QIdentityProxyModel;
class QLineEdit;
class QTableView;
class QVBoxLayout;
class TComponentes;
class TDataSet;
class TDM;

// The board's current appointment as the consultations window starts on it.
struct BoardAppointment {
    QString professional;     // AGE_CODMEDICO
    QString professionalName; // MED_MEDICO
    qint64 key = 0;           // AGE_CONTROLE
};

// What the booked-consultations command needs from the rest of the program (all optional).
struct ConsultasHooks {
    // The board's date; today until there is a board.
    std::function<QDate()> boardDate;
    // The board's current appointment; nothing while the board has none.
    std::function<std::optional<BoardAppointment>()> boardAppointment;
    // Close and reopen the board's query (after the window closes).
    std::function<void()> refreshBoard;
    // The medical record and the document printing windows for the selected appointment;
    // their buttons stay disabled while these are not set.
    std::function<void()> medicalRecord;
    std::function<void()> documents;
    // The command behind the main window's "Cobranças" button; the billing button stays
    // disabled while there is none.
    std::function<QAction*()> billing;
    // The patient dialog over the patient table's current record (default: the controller's
    // EditRegCli).
    std::function<void()> editPatient;
    // The professional pick dialog over the typed code: the chosen code, or nothing (default:
    // BuscProfiss).
    std::function<std::optional<QString>(const QString& code)> pickProfessional;
};

// The booked-consultations window ("Agendamentos"): one professional's appointments on one
// date, their statuses, and from the selected one the medical record, documents, listing,
// billing and the patient's record.
//
// Two states: empty (code, name and date enabled, list and actions disabled) and listing
// (the reverse). Enter moves to the next control; F2 opens the professional picker.
class Tf_Consultas : public QDialog {
    Q_OBJECT

public:
    Tf_Consultas(TDM& dm, ConsultasData& data, const ConsultasHooks& hooks,
                 QWidget* parent = nullptr);
    ~Tf_Consultas() override;

    // The start from the main menu's own entry: empty, on the board's date.
    void reset();
    // The start from anywhere else: the board's current appointment listed and selected.
    void startOnBoard();

    // "Abrir listagem": the code checked, the list read; an empty list goes back to empty.
    void openList();
    // The code box's button and F2: the picker, then the code check.
    void pickProfessional();
    // The refresh button (and a notice from another workstation): the list read again on the
    // same appointment.
    void refreshList();
    // The three status buttons.
    void changeStatus(const QString& status);

    bool listing() const { return m_listing; }
    // The professional code typed or picked and the date chosen (the interval dialog's
    // start); nothing while the code box is empty.
    std::optional<IntervalStart> intervalStart() const;
    // The selected appointment; nothing without a selected row.
    std::optional<AppointmentRef> currentAppointment() const;

    QLineEdit* codeEdit() const { return m_code; }
    QLineEdit* nameEdit() const { return m_name; }
    QDateEdit* datePicker() const { return m_date; }
    QTableView* grid() const { return m_grid; }
    QWidget* topPanel() const { return m_topPanel; }
    // A button by object name: "pickButton", "openButton", "refreshButton", "recordButton",
    // "documentButton", "listingButton", "closeAttendanceButton", "billingButton",
    // "bookedButton", "attendedButton", "cancelledButton", "closeButton".
    QAbstractButton* button(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    QHBoxLayout* buildTop();
    void buildGrid();
    QVBoxLayout* buildButtons();
    void connectControls();
    QAbstractButton* makeActionButton(const QString& name, const QString& caption,
                                      const QString& hint, const QIcon& icon);
    // The code box's professional: the name shown, or the not-found message (false).
    bool checkCode();
    // The grid's columns for the list read last (a re-read resets them).
    void showList();
    void selectCurrentRow();
    // The selected appointment's key (null without one); the list read again on it.
    QVariant selectedKey() const;
    void reloadAt(const QVariant& key);
    void clearSelection();
    void updateStatusButtons();
    void updateActionButtons();
    void editPatient();
    QAction* listingAction() const;
    QAction* billingAction() const;
    bool billingAllowed() const;
    void closeTables();

    TDM& m_dm;
    ConsultasData& m_data;
    const ConsultasHooks& m_hooks;
    QWidget* m_topPanel = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_name = nullptr;
    QDateEdit* m_date = nullptr;
    QTableView* m_grid = nullptr;
    QIdentityProxyModel* m_gridModel = nullptr;
    QList<QAbstractButton*> m_actions; // the eight right-hand action buttons
    // The registers this window opened; it closes them when it closes.
    QList<TDataSet*> m_openedHere;
    bool m_listing = false;
    bool m_selected = false;
    bool m_syncing = false;
    bool m_tablesClosed = false;
};

// The command ConsultasMarcadas with its window.
class TConsultasMarcadas {
public:
    explicit TConsultasMarcadas(TDM& dm);
    TConsultasMarcadas(const TConsultasMarcadas&) = delete;
    TConsultasMarcadas& operator=(const TConsultasMarcadas&) = delete;

    ConsultasHooks hooks;
    ConsultasData& data() { return m_data; }

    // The command: the user's right, the access line, the window started empty (from the
    // main menu's own entry) or on the board's appointment, shown modally; then the board
    // is refreshed.
    void ConsultasMarcadasExecute(bool emptyStart);

    // The window while it is open.
    Tf_Consultas* window() const { return m_window; }
    // The open window's professional code and date (the interval dialog's start).
    std::optional<IntervalStart> intervalStart() const;
    // The open window's selected appointment (the current appointment of the program).
    std::optional<AppointmentRef> currentAppointment() const;
    // A notice from another workstation: the open window's list is read again.
    void refreshOpenWindow();

    // Where the window runs (modally by default; tests replace it).
    std::function<void(Tf_Consultas&)> runWindow;

private:
    TDM& m_dm;
    ConsultasData m_data;
    QPointer<Tf_Consultas> m_window;
};

// The entry of the main menu whose command starts the window empty.
inline const QString kConsultasMenuEntry = QStringLiteral("MnConsultasMarcadas");

// Attaches ConsultasMarcadas (caption, hint and handler) to the controller's action.
void registerConsultas(TComponentes& controller, TConsultasMarcadas& consultas);
