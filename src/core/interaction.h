#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Kinds of message (the dialog types of the message box routines).
enum MsgDlgType : int { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3 };

// Button sets are bit sets with Yes as bit 0, in this order.
using MsgDlgButtons = unsigned;
enum MsgDlgBtn : unsigned {
    mbYes = 1U << 0,
    mbNo = 1U << 1,
    mbOK = 1U << 2,
    mbCancel = 1U << 3,
    mbAbort = 1U << 4,
    mbRetry = 1U << 5,
    mbIgnore = 1U << 6,
    mbAll = 1U << 7,
    mbNoToAll = 1U << 8,
    mbYesToAll = 1U << 9,
    mbHelp = 1U << 10,
    mbClose = 1U << 11,
};
constexpr MsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr MsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Modal results: what a dialog answers.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrHelp = 11,
    mrClose = 12,
};

// One standard button: its bit, its name, its Portuguese caption and the result it gives.
struct DialogButtonInfo {
    MsgDlgBtn bit;
    const char* name;
    QString caption;
    ModalResult result;
};
// The twelve buttons in bit order.
const QList<DialogButtonInfo>& dialogButtons();
// The buttons of a set, in bit order.
QList<DialogButtonInfo> dialogButtons(MsgDlgButtons set);

// A message box. ExibeMensagem fills text, kind, buttons and seconds; MessageBoxTimer also
// fills title, defaultResult and showProgressBar.
struct MessageRequest {
    enum class Style { Message, Timer };
    Style style = Style::Message;
    QString text;
    QString title;
    MsgDlgType kind = mtInformation;
    MsgDlgButtons buttons = mbOK;
    int seconds = 0;
    int defaultResult = mrNone;
    bool showProgressBar = false;
};

// A choice among options (GroupBoxDialog): list name, caption, options, preselected index.
struct ChoiceRequest {
    QString listName;
    QString caption;
    QStringList options;
    int initialIndex = 0;
    // The title over the options and the OK button's caption ("&OK" when empty).
    QString prompt;
    QString okCaption;
};

// A line of text (InputBoxDialog).
struct InputRequest {
    QString caption;
    QString prompt;
    QChar passwordChar;
    QString editMask;
    QString value;
};

// File and folder pickers.
struct FileRequest {
    enum class Mode { Open, Save, Folder };
    Mode mode = Mode::Open;
    QString title;
    QString directory;
    QString fileName;
    // "Banco de Dados|*.ABS" style: description|patterns, pairs separated by '|'.
    QString filter;
    QString defaultSuffix;
};

// The print dialog: what is printed and where. The caller fills the document's name and page
// count; the dialog fills the rest.
struct PrintRequest {
    QString documentName;
    int pageCount = 0;
    int fromPage = 0; // 1-based; 0 for every page
    int toPage = 0;
    int copies = 1;
    QString printerName;
    QString outputFileName; // "print to file"
};
enum class PrintAnswer { Print, Cancel, NoPrinter };

// Every question the program asks the user goes through one Interaction: the Qt one in the
// program, a scripted one in tests. No other code shows a message box or a file dialog.
class Interaction {
public:
    virtual ~Interaction() = default;

    // Returns the modal result of the message box.
    virtual int message(const MessageRequest& request) = 0;
    // The chosen index (-1 when there are no options), or nothing when cancelled.
    virtual std::optional<int> choose(const ChoiceRequest& request) = 0;
    // The confirmed text, or nothing when cancelled.
    virtual std::optional<QString> input(const InputRequest& request) = 0;
    // The chosen path, or an empty text when cancelled.
    virtual QString chooseFile(const FileRequest& request) = 0;
    virtual std::optional<QColor> chooseColor(const QString& title, const QColor& initial) = 0;
    // The print dialog; NoPrinter when the machine has no printer (nothing is asked then).
    virtual PrintAnswer choosePrinter(PrintRequest& request) = 0;
    // Opens a file with the desktop's program for it, or an address in the browser; false
    // when nothing could open it.
    virtual bool openDocument(const QString& pathOrUrl) = 0;

    // The progress window: one at a time. A modal one runs `work` while it is shown and closes
    // when `work` returns; a non-modal one stays open until progressClose().
    virtual void progressShow(bool cancellable, bool modal, const std::function<void()>& work) = 0;
    virtual void progressSetCaption(const QString& caption) = 0;
    virtual void progressSetLabel(const QString& label) = 0;
    // 0..100; also lets pending events through so that Cancel can be pressed.
    virtual void progressSetPosition(int position) = 0;
    virtual bool progressCancelled() const = 0;
    virtual bool progressVisible() const = 0;
    virtual void progressClose() = 0;
};

// The service in use. There is always one: until the program or a test installs its own,
// a scripted service that answers nothing stands in.
Interaction& interaction();
// Installs `service` (not owned); nullptr restores the stand-in.
void setInteraction(Interaction* service);

// Installs a service for the lifetime of the object, restoring the previous one afterwards.
class ScopedInteraction {
public:
    explicit ScopedInteraction(Interaction* service);
    ~ScopedInteraction();
    ScopedInteraction(const ScopedInteraction&) = delete;
    ScopedInteraction& operator=(const ScopedInteraction&) = delete;

private:
    Interaction* m_previous;
};
