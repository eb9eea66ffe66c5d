#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TDataSet;
class TRecordDialog;

// The navigator's buttons, in the order of their images.
enum class NavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Search };

// All ten navigator buttons.
QList<NavButton> allNavButtons();

// One entry of a record dialog's field list: an editor, or a line break starting a new row
// (consecutive breaks leave empty rows).
struct RecordField {
    QString field;
    int width = 0; // characters
    QString label;
    bool readOnly = false;
    bool lineBreak = false;

    static RecordField edit(const QString& field, int width, const QString& label,
                            bool readOnly = false) {
        return {field, width, label, readOnly, false};
    }
    static RecordField newRow() { return {{}, 0, {}, false, true}; }
};

// An editor of one field: its widget, and how it shows and writes the record. The field may be
// a lookup (no column of its own): its editor then reads and writes the key field.
struct FieldEditor {
    QWidget* widget = nullptr;
    std::function<void(const TDataSet&)> load;
    std::function<void(TDataSet&)> store; // may throw Abort after telling the user why
    std::function<void(bool readOnly)> setReadOnly;
    bool fullWidth = false;
};
using EditorFactory = std::function<FieldEditor(TRecordDialog&, const RecordField&)>;

// What a record dialog is made of.
struct RecordDialogConfig {
    QString name; // the dialog's name (object name)
    QString title;
    TDataSet* dataSet = nullptr;
    QSize size{640, 480};
    QList<NavButton> buttons;
    QList<RecordField> fields;
    QHash<QString, EditorFactory> editors; // custom editors by field name
    int emptyRowHeight = 4;                // pixels of an empty row
    // Before the editors' values are posted, while editing: false cancels the edit.
    std::function<bool(TDataSet&)> updateData;
    // The navigator's search button; by default a text search on the first editable field.
    std::function<void(TRecordDialog&)> search;
    // Once, after the common initialisation.
    std::function<void(TRecordDialog&)> initDialog;
    // After the editors show another record or state.
    std::function<void(TRecordDialog&)> recordShown;
};

// The one generator of record dialogs: a modal form built from a configuration, with its
// editors in horizontal rows over a scroll area, a record navigator and OK / Cancel.
// Enter moves to the next editor; moving to another record saves the one being edited;
// cancelling (or closing) asks before dropping changes.
class TRecordDialog : public QDialog {
    Q_OBJECT

public:
    TRecordDialog(RecordDialogConfig config, QWidget* parent = nullptr);
    ~TRecordDialog() override;

    const RecordDialogConfig& config() const { return m_config; }
    TDataSet& dataSet() const { return *m_config.dataSet; }

    QWidget* editor(const QString& field) const;
    QLabel* label(const QString& field) const;
    QWidget* scrollContents() const;
    QWidget* navigator() const { return m_navigator; }
    QToolButton* navButton(NavButton button) const;
    QAbstractButton* okButton() const;
    QAbstractButton* cancelButton() const;
    // The area of the `index`-th run of empty rows (0-based), or nullptr.
    QWidget* emptyRoom(int index) const;

    // An editor's value changed: a record shown in browse goes into editing.
    void editorChanged();
    // Shows the current record in the editors.
    void loadRecord();
    // Writes the editors into the record and posts it; false when it stays open.
    bool postRecord();
    // Drops the changes, after asking when `ask`; false when the user kept them.
    bool cancelRecord(bool ask);
    // Before moving to another record: saves what was typed into the one being edited (a
    // refused save keeps the dialog on it, typing and all); an untouched edit is just left.
    // Changes are dropped only by the user's explicit cancel. False when it stays.
    bool leaveRecord();
    // Writes the editors into the record being edited.
    void storeEditors();
    // Runs a navigator button.
    void navigate(NavButton button);

    // Where errors of the dialog's handlers go; by default they are re-thrown to the
    // application's error handler.
    static std::function<void(std::exception_ptr)>& errorSink();
    // Runs `work`, handing errors to the sink; a silent abort ends it quietly.
    static bool guarded(const std::function<void()>& work);

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Edits the current record, or starts the first one of an empty register.
    void startEditing();
    void build();
    QWidget* buildNavigator();
    FieldEditor defaultEditor(const RecordField& field);
    void updateNavigator();
    void applyReadOnly();
    void defaultSearch();

    RecordDialogConfig m_config;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_contents = nullptr;
    QWidget* m_navigator = nullptr;
    QAbstractButton* m_ok = nullptr;
    QAbstractButton* m_cancel = nullptr;
    QHash<NavButton, QToolButton*> m_navButtons;
    struct Slot {
        RecordField field;
        FieldEditor editor;
        QLabel* label = nullptr;
    };
    QList<Slot> m_slots;
    QList<QWidget*> m_rooms;
    bool m_loading = false;
    bool m_shown = false;
    // Something was typed or picked since the record went into editing.
    bool m_typed = false;
};

// The common initialisation of every record dialog: height + 21, the navigator's 55 x 45
// buttons with their captions and images (the form widened to fit them, at most 640 pixels),
// hand cursors and the hints of OK and Cancel.
void EditRegEmpInitDialog(TRecordDialog& dialog);

// The navigator's caption and 24 x 24 image of a button.
QString navCaption(NavButton button);
QPixmap navImage(NavButton button);
// Gives a navigator button its look at `size` (55 x 45 in the record dialogs): caption under
// the image, hand cursor, hint.
void styleNavButton(QToolButton* button, NavButton kind, const QFont& font, const QSize& size);

// Editors the dialogs share.
// A drop-down list: shows the first of each pair, stores the second; `editable` allows free
// text (stored as typed).
FieldEditor comboEditor(TRecordDialog& dialog, const RecordField& field,
                        const QList<QPair<QString, QString>>& items, bool editable = false);
// A combo of texts stored as shown.
FieldEditor textComboEditor(TRecordDialog& dialog, const RecordField& field,
                            const QStringList& items, bool editable);
// A memo with a vertical scroll bar, full width.
FieldEditor memoEditor(TRecordDialog& dialog, const RecordField& field);
// The row of an editor made of a box and its buttons, laid out on `box` without margins.
QHBoxLayout* editorRow(QWidget* box, int spacing = 1);
// A date box dd/MM/yyyy with a calendar.
FieldEditor dateEditor(TRecordDialog& dialog, const RecordField& field);
// A plain edit box.
FieldEditor lineEditor(TRecordDialog& dialog, const RecordField& field);
// The pixel width of a box of `chars` characters.
int boxWidth(const QWidget* widget, int chars);
// Paints a read-only editor in the info-tip colour.
void paintReadOnly(QWidget* editor, bool readOnly);

// Gives the columns of a dialog's dataset the titles of their fields in the dialog, where the
// dataset has none of its own yet (grids over the same table then read as the dialog does).
void labelFieldsFrom(const RecordDialogConfig& config);
