#pragma once

#include "reports/engine/layout.h"

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace report {

// A barcode as vector shapes in a unit box (0..1 both ways), made by libzint: bars (and QR
// modules) as rectangles. Empty with `error` set for data the symbology refuses.
struct BarcodeShapes {
    QList<QRectF> rects;
    QString error;
};
BarcodeShapes barcodeShapes(BarcodeType type, const QString& data);

// Draws the barcode into `target` (painter units).
void drawBarcode(QPainter& painter, const QRectF& target, BarcodeType type, const QString& data);

} // namespace report
