#pragma once

#include "scheduling/dayslots.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;
class QMenu;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QAbstractItemModel;
class TComponentes;
class TDM;

// A patient chosen for a booking.
struct ChosenPatient {
    QString code; // PAC_CODPACIENTE
    QString name; // PAC_PACIENTE
};

// What the booking window needs from the rest of the program. Each is optional.
struct BookingHooks {
    // The board's date; today without a board.
    std::function<QDate()> boardDate;
    // The board offers its full rebuild (AtualizaInfQuadros is showing), and runs it.
    std::function<bool()> boardRefreshOffered;
    std::function<void()> boardRefresh;
    // The browse window over the patients, positioned on `current`: the chosen patient.
    std::function<std::optional<ChosenPatient>(const QString& current)> choosePatient;
    // The patient dialog on the patient; false when the patient is not found.
    std::function<bool(const QString& patient)> editPatient;
    // The appointment types' pick dialog positioned on `current`: the chosen code.
    std::function<std::optional<QString>(const QString& current)> chooseType;
    // Billing ("Cobranças" of the main window): whether it can run now, and running it.
    std::function<bool()> billingAvailable;
    std::function<void()> billing;
    // Tells the other workstations that data was written.
    std::function<void()> notify;
};

// The booking window: a date on the calendar, the professionals working on its weekday with
// their slots and occupancy, and the appointments of the selected slot. Appointments are
// booked, deleted and given a type here.
class TF_AgendaConsulta : public QDialog {
    Q_OBJECT

public:
    TF_AgendaConsulta(TDM& dm, BookingHooks hooks, QWidget* parent = nullptr);
    ~TF_AgendaConsulta() override;

    // The "in use" label's text and the date it names (null before any load).
    QString inUseText() const;
    QDate loadedDate() const;
    QString selectionText() const;

    // Calendar single click and double click.
    void calendarClicked(const QDate& date);
    void calendarActivated(const QDate& date);

    // Opens a professional (closing any other), and selects one of its slots by text.
    bool expandProfessional(const QString& code);
    bool selectSlot(const QString& code, const QString& slotText);
    // The selected slot, when a professional is open and a slot of it is selected.
    std::optional<SlotOfDay> selectedSlot() const;
    // The professional that is open; empty when none.
    QString openProfessional() const;
    // The selected appointment of the selected slot.
    std::optional<AppointmentOfDay> currentAppointment() const;
    bool selectAppointment(qint64 key);

    // The commands of the buttons and the menu.
    void IncluirClick();
    void ExcluirClick();
    void CadastroClick();
    void TipoClick();
    void CobrancaClick();
    // Another workstation changed data: the refresh command shows.
    void offerRefresh();
    void AtualizaInfClick();
    // The type chosen in the grid's drop-down for the appointment.
    void storeType(qint64 key, const QString& type);

    DaySlots& day() { return m_day; }
    QTreeWidget* professionalsGrid() const { return m_professionals; }
    QTableView* appointmentsGrid() const { return m_grid; }
    QCalendarWidget* calendar() const { return m_calendar; }
    QMenu* popupMenu() const { return m_menu; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Change { Include, Type, Delete };

    void buildTop();
    void load(const QDate& date);
    void rebuildTree();
    void slotChanged();
    void showSlotAppointments();
    void updateButtons();
    void updateSelectionLabel();
    void updateBoardButton();
    bool askCapacity(const SlotOfDay& slot, const QString& professional);
    bool askBlock(const SlotOfDay& slot, const QString& professional);
    bool askDuplicate(const SlotOfDay& slot, const QString& professional,
                      const ChosenPatient& patient);
    QString professionalName(const QString& code) const;
    // Stores one change; false (after the exclusive-use notice) when it failed.
    bool store(Change kind, const std::function<std::optional<qint64>()>& write);
    void reloadAfterChange(qint64 slotKey, qint64 appointmentKey);
    QTreeWidgetItem* professionalItem(const QString& code) const;

    TDM& m_dm;
    BookingHooks m_hooks;
    DaySlots m_day;
    QAbstractItemModel* m_gridModel = nullptr;
    QLabel* m_inUse = nullptr;
    QLabel* m_selection = nullptr;
    QToolButton* m_atualizaInf = nullptr;
    QToolButton* m_boardRefresh = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QTreeWidget* m_professionals = nullptr;
    QTableView* m_grid = nullptr;
    QMenu* m_menu = nullptr;
    bool m_gridDataEnabled = false;
    bool m_rebuilding = false;
    // The type last chosen in this window: a new booking takes it.
    QString m_lastType;
};

// The booking command (MarcaConsulta): the window it opens and what the rest of the program
// reads while it is open.
class TBooking {
public:
    explicit TBooking(TDM& dm);
    TBooking(const TBooking&) = delete;
    TBooking& operator=(const TBooking&) = delete;

    BookingHooks hooks;
    // Rebuilds the board once the window closes.
    std::function<void()> afterClose;

    void MarcaConsultaExecute();
    // The open window, or nullptr.
    TF_AgendaConsulta* window() const { return m_window; }
    // The selected appointment of the open window.
    std::optional<AppointmentOfDay> currentAppointment() const;
    // The open professional of the open window (empty without one).
    QString openProfessional() const;
    // Another workstation changed data.
    void offerRefresh();
    // Data changed here (a register saved): the open window reads its date again.
    void refresh();

private:
    TDM& m_dm;
    QPointer<TF_AgendaConsulta> m_window;
};

// Attaches MarcaConsulta to the controller's action.
void registerBooking(TComponentes& controller, TBooking& booking);
