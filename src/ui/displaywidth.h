#pragma once

#include <QFontMetrics>

// The width of one character of a display width (grid columns, edit boxes): codes and dates
// are digits, wider than the average character.
inline int displayCharWidth(const QFontMetrics& fm) {
    return qMax(fm.averageCharWidth(), fm.horizontalAdvance(QLatin1Char('0')));
}
