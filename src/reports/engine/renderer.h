#pragma once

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
// start on the device.
bool renderDocument(QPagedPaintDevice& device, const Document& document, int from = 0, int to = 0);

// Writes the document as a PDF to `path` through a temporary file renamed at the end: a
// failed write leaves any previous file as it was and returns false with `error` set.
bool writePdf(const Document& document, const QString& path, QString* error = nullptr);

} // namespace report
