#pragma once

#include "reports/engine/layout.h"

#include <QFont>
#include <QString>

class QTextDocument;

// Text measuring shared by the layout engine and the renderer: what the engine measures is
// exactly what the renderer draws, on any device.
namespace report {

// Text is laid out in units of 1/TextUnitsPerMm mm, independent of any device resolution.
inline constexpr double TextUnitsPerMm = 10.0;

// The installed font that stands in for a layout's family (Courier New -> Liberation Mono,
// Arial -> Liberation Sans, Times New Roman -> Liberation Serif; others as they are).
QString installedFamily(const QString& layoutFamily);
// A QFont for a layout font, sized in text units (pixel size), without hinting.
QFont qfont(const Font& font);

} // namespace report
