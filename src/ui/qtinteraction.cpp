/*
 * Implements Interaction with Qt dialogs: message boxes, choice and input windows, and file,
 * colour and print dialogs, each parented to the active window and run modally. A dismissed dialog
 * is reported as nullopt, an empty string or Cancel. The progress methods share one
 * ProgressWindow: progressShow creates it, disables the main window, takes the busy lamp and sets
 * the wait cursor; the setters update it and pump events. progressClose undoes all of this in one
 * place and also raises the cancelled flag that running jobs poll.
 */
#include "ui/qtinteraction.h"

#include "core/listcomp.h"
#include "ui/busylamp.h"
#include "ui/groupboxwindow.h"
#include "ui/inputboxwindow.h"
#include "ui/messagedialog.h"
#include "ui/progresswindow.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

void centreOn(QWidget* window, QWidget* on) {
    // Sized first, so the centring uses the window's final width and height.
    window->adjustSize();
    QRect area;
    if (on != nullptr && on->isVisible())
        area = on->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    // With neither a visible target nor a screen, the window stays where it is.
    if (area.isValid())
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

} // namespace

QtInteraction::QtInteraction() = default;

QtInteraction::~QtInteraction() {
    if (m_progress != nullptr)
        progressClose();
}

QWidget* QtInteraction::mainWindow() {
    // Returns the first visible QMainWindow among the top-level widgets; a hidden one does not
    // count.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) != nullptr && w->isVisible())
            return w;
    return nullptr;
}

QString QtInteraction::qtFilter(const QString& filter) {
    if (filter.isEmpty())
        return {};
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Items are read in pairs of caption and patterns. An odd last item has no patterns and is
    // dropped, so "Imagens|*.png;*.jpg|Sobra" gives "Imagens (*.png *.jpg)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns));
    }
    return out.join(QStringLiteral(";;"));
}

int QtInteraction::message(const MessageRequest& request) {
    QWidget* parent = QApplication::activeWindow();
    MessageDialog dialog(request, m_secondMs, parent);
    return dialog.exec();
}

std::optional<int> QtInteraction::choose(const ChoiceRequest& request) {
    const TComponentes* c = TComponentes::instance();
    GroupBoxWindow window(request, c == nullptr || c->SuperOS, QApplication::activeWindow());
    centreOn(&window, mainWindow());
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.selectedIndex();
}

std::optional<QString> QtInteraction::input(const InputRequest& request) {
    InputBoxWindow window(request, QApplication::activeWindow());
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.value();
}

QString QtInteraction::chooseFile(const FileRequest& request) {
    QWidget* parent = QApplication::activeWindow();
    QString start = request.directory;
    if (!request.fileName.isEmpty())
        start = start.isEmpty() ? request.fileName : start + QLatin1Char('/') + request.fileName;
    switch (request.mode) {
    case FileRequest::Mode::Folder:
        // Folder mode starts from the directory only and ignores the file name and the filter.
        return QFileDialog::getExistingDirectory(parent, request.title, request.directory);
    case FileRequest::Mode::Save: {
        QFileDialog dialog(parent, request.title, start, qtFilter(request.filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }
    case FileRequest::Mode::Open:
        break;
    }
    QFileDialog dialog(parent, request.title, start, qtFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet may be chosen: the caller decides what to do with it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

std::optional<QColor> QtInteraction::chooseColor(const QString& title, const QColor& initial) {
    const QColor c = QColorDialog::getColor(initial, QApplication::activeWindow(), title);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

PrintAnswer QtInteraction::choosePrinter(PrintRequest& request) {
    // Checked before any dialog opens, so a machine without printers gets NoPrinter and never sees
    // the print window.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return PrintAnswer::NoPrinter;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(request.documentName);
    if (!request.printerName.isEmpty())
        printer.setPrinterName(request.printerName);
    printer.setFromTo(request.fromPage, request.toPage);
    printer.setCopyCount(request.copies);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    if (request.pageCount > 0)
        dialog.setMinMax(1, request.pageCount);
    // The page-range choice is offered only when the page count is known.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, request.pageCount > 0);
    if (dialog.exec() != QDialog::Accepted)
        return PrintAnswer::Cancel;
    const bool range = printer.printRange() == QPrinter::PageRange;
    // The request is both the input and the answer: pages come back as 0 to 0 unless the user
    // chose a range.
    request.fromPage = range ? printer.fromPage() : 0;
    request.toPage = range ? printer.toPage() : 0;
    request.copies = printer.copyCount();
    request.printerName = printer.printerName();
    request.outputFileName = printer.outputFileName();
    return PrintAnswer::Print;
}

bool QtInteraction::openDocument(const QString& pathOrUrl) {
    // Anything with a scheme separator is taken as a URL; a plain path such as C:\dados\r.pdf
    // becomes a file URL.
    const QUrl url = pathOrUrl.contains(QStringLiteral("://")) ? QUrl(pathOrUrl)
                                                               : QUrl::fromLocalFile(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

void QtInteraction::progressShow(bool cancellable, bool modal, const std::function<void()>& work) {
    // An existing window is reused as it is, so the cancellable choice of the first call stays
    // until that window closes.
    if (m_progress == nullptr) {
        // A window of its own (not a child of the main window, which gets disabled).
        m_progress = new ProgressWindow(cancellable);
        QObject::connect(m_progress, &ProgressWindow::cancelRequested, m_progress,
                         [this] { progressClose(); });
        centreOn(m_progress, QApplication::activeWindow());
    }
    m_cancelled = false;
    // Only a main window that was enabled is disabled and remembered, so progressClose never
    // enables one that something else had disabled.
    if (QWidget* main = mainWindow(); main != nullptr && main->isEnabled()) {
        main->setEnabled(false);
        m_disabledMain = main;
    }
    m_lampBar = LedOcupado();
    // The wait cursor is pushed once, however many times progressShow runs before a close, which
    // matches the single restore in progressClose.
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    if (modal) {
        QPointer<ProgressWindow> window = m_progress;
        // The work runs inside the dialog's own event loop once exec starts. The QPointer drops
        // the call if the window is already gone, and the window is closed afterwards only if it
        // is still the current one.
        QTimer::singleShot(0, window, [this, work, window] {
            if (work)
                work();
            if (window != nullptr && window == m_progress)
                progressClose();
        });
        window->setWindowModality(Qt::ApplicationModal);
        window->exec();
        // Reached when exec returns, for instance after a Cancel closed the window. If the work
        // already closed it, m_progress has changed and nothing is closed twice.
        if (window == m_progress)
            progressClose();
        return;
    }
    m_progress->show();
    m_progress->raise();
    // Paints the window without handling queued user input.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtInteraction::progressSetCaption(const QString& caption) {
    if (m_progress != nullptr)
        m_progress->setWindowTitle(caption);
}

void QtInteraction::progressSetLabel(const QString& label) {
    if (m_progress != nullptr) {
        m_progress->label()->setText(label);
        QCoreApplication::processEvents();
    }
}

void QtInteraction::progressSetPosition(int position) {
    if (m_progress != nullptr) {
        // Kept within the bar's range: 150 shows 100 and -5 shows 0.
        m_progress->bar()->setValue(qBound(0, position, 100));
        QCoreApplication::processEvents();
    }
}

void QtInteraction::progressClose() {
    // Closing is also how a running job learns to stop.
    m_cancelled = true;
    LedLivre(m_lampBar);
    m_lampBar = nullptr;
    if (m_disabledMain != nullptr)
        m_disabledMain->setEnabled(true);
    m_disabledMain = nullptr;
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    if (m_progress != nullptr) {
        // m_progress is cleared first, so later calls and the checks in progressShow treat this
        // window as closed.
        ProgressWindow* window = m_progress;
        m_progress = nullptr;
        window->allowClose();
        if (window->isModal() && window->isVisible())
            window->done(QDialog::Rejected);
        window->hide();
        // Deleted later rather than now, because this can run from the window's own signal or
        // inside its exec loop.
        window->deleteLater();
    }
}
