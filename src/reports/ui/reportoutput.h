#pragma once

#include "reports/engine/reportengine.h"

#include <QString>

class QWidget;

namespace report {

// Where a report goes: the preview window, the printer (print dialog first), or a PDF file.
enum class Destination { Screen = 0, Printer = 1, PdfFile = 2 };

// Lays the report out (a long one on a worker thread, under the cancellable progress window:
// Cancel prints nothing) and sends it to `destination`. PdfFile writes `pdfPath` through a
// temporary file and opens it afterwards through the interaction service; a failed write shows
// the message and opens nothing. Returns false when nothing was printed (cancelled, no
// printer, a failed write, a layout error: each said through the interaction service).
bool printReport(const ReportEngine& engine, Destination destination, const QString& pdfPath = {},
                 QWidget* parent = nullptr);

// The laying out part alone: under the progress window when long; nothing when cancelled or
// failed (the message shown).
std::optional<Document> layOut(const ReportEngine& engine);

} // namespace report
