#pragma once

#include "reports/engine/reportengine.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace report {

// Where a report goes: the preview window, the printer (print dialog first), or a PDF file.
enum class Destination { Screen = 0, Printer = 1, PdfFile = 2 };

// Lays the report out (a long one on a worker thread, under the cancellable progress window:
// Cancel prints nothing) and sends it to `destination`. PdfFile writes `pdfPath` through a
// temporary file and opens it afterwards through the interaction service; a failed write shows
// the message and opens nothing. Returns false when nothing was printed (cancelled, no
// printer, a failed write, a layout error: each said through the interaction service).
// An empty `pdfPath` means "Report.pdf" in the writable program folder.
// Told true when a report starts printing (or showing) and false when it ends (the skins
// take the main menu and the status bar out meanwhile).
std::function<void(bool)>& printingHook();
bool printReport(const ReportEngine& engine, Destination destination, const QString& pdfPath = {},
                 QWidget* parent = nullptr);

// The laying out part alone: under the progress window when long; nothing when cancelled or
// failed (the message shown).
std::optional<Document> layOut(const ReportEngine& engine);

// Reports at least this many rows in all their sources lay out on a worker thread under the
// progress window; shorter ones lay out at once (a progress window would only flash).
inline constexpr int LongReportRows = 500;

// The print dialog (through the interaction service), then the document on the chosen
// printer. False when cancelled, when there is no printer (error rule 34's message) or when
// the printer cannot start.
bool printDocument(const Document& document);

// Writes the document as a PDF to `path` (temporary file renamed at the end); a failed write
// shows error rule 23's message naming the file and returns false.
bool writePdfFile(const Document& document, const QString& path);

} // namespace report
