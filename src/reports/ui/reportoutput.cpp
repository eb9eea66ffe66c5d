#include "reports/ui/reportoutput.h"

#include "core/apppaths.h"
#include "core/interaction.h"
#include "core/traduz.h"
#include "reports/engine/renderer.h"
#include "reports/ui/reportpreview.h"
#include "ui/errorhandler.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace report {

namespace {

int totalRows(const SourceSet& sources) {
    qint64 rows = 0;
    for (const QString& name : sources.names())
        if (const DataSource* source = sources.find(name))
            rows += source->rowCount();
    return static_cast<int>(qMin<qint64>(rows, std::numeric_limits<int>::max()));
}

// Lays out on a worker thread while this (the interface) thread keeps the progress window
// moving: the worker only writes atomics, and only this thread talks to the interaction
// service. The first position update happens before the worker may finish, so a Cancel
// pressed at the first update is always seen.
RunResult runOnWorker(const ReportEngine& engine) {
    RunResult result;
    // An error of the worker, raised again on this thread once the progress window is gone
    // (never through the window's event loop).
    std::exception_ptr failure;
    interaction().progressShow(true, true, [&] {
        interaction().progressSetLabel(QStringLiteral("Preparando o relatório, aguarde..."));
        std::atomic<int> percent{0};
        std::atomic<bool> cancel{false};
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;

        std::thread worker([&] {
            Feedback feedback;
            feedback.progress = [&](int p) {
                percent.store(p);
            };
            feedback.cancelled = [&] {
                return cancel.load();
            };
            RunResult r;
            std::exception_ptr error;
            try {
                r = engine.run(feedback);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            result = std::move(r);
            failure = error;
            done = true;
            finished.notify_all();
        });
        for (;;) {
            interaction().progressSetPosition(percent.load());
            if (interaction().progressCancelled())
                cancel.store(true);
            std::unique_lock lock(mutex);
            if (done ||
                finished.wait_for(lock, std::chrono::milliseconds(40), [&] { return done; }))
                break;
        }
        worker.join();
        if (cancel.load() || interaction().progressCancelled())
            result = RunResult{{}, RunError::Cancelled, {}};
    });
    if (interaction().progressVisible())
        interaction().progressClose();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void reportError(ErrorInfo info) {
    info.className = QStringLiteral("EReportError");
    ApplicationErrorHandler::ApplicationEventsException(info);
}

void reportError(const QString& message) {
    ErrorInfo info;
    info.message = message;
    reportError(info);
}

} // namespace

std::optional<Document> layOut(const ReportEngine& engine) {
    const RunResult result =
        totalRows(engine.sources()) >= LongReportRows ? runOnWorker(engine) : engine.run();
    switch (result.error) {
    case RunError::None:
        return result.document;
    case RunError::Cancelled:
        return std::nullopt;
    case RunError::ElementOffPage:
        // The engine's message carries the phrase of the error rule for printing off the page.
        reportError(result.message);
        return std::nullopt;
    case RunError::BadExpression:
    case RunError::BandTooHigh:
        ExibeMensagem(result.message, mtInformation, mbOK);
        return std::nullopt;
    }
    return std::nullopt;
}

bool printDocument(const Document& document) {
    PrintRequest request;
    request.documentName = document.documentName.isEmpty() ? document.name : document.documentName;
    request.pageCount = static_cast<int>(document.pages.size());
    switch (interaction().choosePrinter(request)) {
    case PrintAnswer::Cancel:
        return false;
    case PrintAnswer::NoPrinter:
        reportError(QStringLiteral("There is no default printer currently selected"));
        return false;
    case PrintAnswer::Print:
        break;
    }

    QPrinter printer(QPrinter::HighResolution);
    if (!request.printerName.isEmpty())
        printer.setPrinterName(request.printerName);
    if (!request.outputFileName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(request.outputFileName);
    }
    printer.setDocName(request.documentName);
    printer.setCopyCount(qMax(1, request.copies));
    printer.setFullPage(true);
    const QSizeF size = document.pageSize;
    const bool landscape = size.width() > size.height();
    const QSizeF portrait = landscape ? size.transposed() : size;
    printer.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    if (!renderDocument(printer, document, request.fromPage, request.toPage)) {
        if (!request.outputFileName.isEmpty())
            reportError(pdfWriteError(request.outputFileName));
        else
            reportError(QStringLiteral("There is no default printer currently selected"));
        return false;
    }
    return true;
}

bool writePdfFile(const Document& document, const QString& path) {
    QString error;
    if (writePdf(document, path, &error))
        return true;
    reportError(pdfWriteError(path));
    return false;
}

std::function<void(bool)>& printingHook() {
    static std::function<void(bool)> hook;
    return hook;
}

bool printReport(const ReportEngine& engine, Destination destination, const QString& pdfPath,
                 QWidget* parent) {
    // Whoever changes the program's look while a report shows hears its start and its end.
    struct Printing {
        Printing() {
            if (printingHook())
                printingHook()(true);
        }
        ~Printing() {
            if (printingHook())
                printingHook()(false);
        }
    } printing;
    const std::optional<Document> document = layOut(engine);
    if (!document)
        return false;
    switch (destination) {
    case Destination::Screen: {
        ReportPreview preview(*document, parent);
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        preview.exec();
        return true;
    }
    case Destination::Printer:
        return printDocument(*document);
    case Destination::PdfFile: {
        const QString path =
            pdfPath.isEmpty() ? writableProgramFolder() + QStringLiteral("Report.pdf") : pdfPath;
        // Nothing is opened after a failed write: the old file may be another patient's.
        if (!writePdfFile(*document, path))
            return false;
        // Written is printed; without a program for PDF files the user is told where it is.
        if (!interaction().openDocument(path))
            ExibeMensagem(QStringLiteral("O arquivo \"") + QDir::toNativeSeparators(path) +
                              QStringLiteral("\" foi gerado, mas não há neste computador um "
                                             "programa para abri-lo."),
                          mtInformation, mbOK);
        return true;
    }
    }
    return false;
}

} // namespace report
