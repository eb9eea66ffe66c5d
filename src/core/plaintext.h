#pragma once

#include <QString>

// The text without its accents and other combining marks ("São João" -> "Sao Joao",
// "Conceição" -> "Conceicao"); letters without a decomposition are kept as they are.
QString withoutAccents(const QString& text);
