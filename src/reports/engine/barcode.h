#pragma once

#include "reports/engine/layout.h"

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace report {

// A barcode as vector shapes in a unit box (0..1 both ways), made by libzint: bars (and QR
// modules) as rectangles, without quiet zones or text. Empty with `error` (Portuguese) set for
// data the symbology refuses. Interleaved 2 of 5 takes digits only and adds no check digit;
// libzint puts a leading zero before an odd number of digits. QR and Code 128 take the text
// as Unicode.
struct BarcodeShapes {
    QList<QRectF> rects;
    QString error;
};
BarcodeShapes barcodeShapes(BarcodeType type, const QString& data);

// Draws the barcode into `target` (painter units) in the pen's colour; a QR symbol stays
// square, centred in `target`. Nothing is drawn for refused data.
void drawBarcode(QPainter& painter, const QRectF& target, BarcodeType type, const QString& data);

} // namespace report
