#pragma once

#include "core/errorrules.h"
#include "reports/engine/document.h"

#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace report {

// Draws page `index` of `document` with the painter's current transform mapping millimetres
// to device units as `mmToDevice` (device units per mm): the preview, the printer and the PDF
// writer all draw through here.
void renderPage(QPainter& painter, const Document& document, int index, double mmToDevice);

// Draws every page on a paged device (QPdfWriter, QPrinter), starting new pages between them;
// `from`..`to` are 1-based page numbers, 0 meaning first/last. False when the painter cannot
// start on the device. The device's page layout becomes the document's page size with zero
// margins, so a QPrinter must be set to full page (QPrinter::setFullPage(true)) beforehand
// for the page's corner to be the paper's.
bool renderDocument(QPagedPaintDevice& device, const Document& document, int from = 0, int to = 0);

// Writes the document as a PDF to `path` through a temporary file renamed at the end: a
// failed write leaves any previous file as it was and returns false with `error` set to the
// Portuguese message of the error handler's rule for files that cannot be created. The file
// is readable by its owner only. The PDF's title is `document.documentName`.
bool writePdf(const Document& document, const QString& path, QString* error = nullptr);

// The error for a PDF (or any report file) that could not be written, as the application's
// error handler classifies it ("O arquivo '<path>' não pode ser gerado..."): windows report a
// failed writePdf with `throw ReportedError(pdfWriteError(path))` or pass it to the handler.
ErrorInfo pdfWriteError(const QString& path);

} // namespace report
