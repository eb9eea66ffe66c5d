#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

#include <optional>
#include <utility>

// Skin files (".skn"): UTF-8 text with the sections
//
//   [Skin]      Nome=..., Autor=... (the name is required)
//   [Paleta]    role=#RRGGBB, one per line (Window, WindowText, Base, AlternateBase, Text,
//               Button, ButtonText, Highlight, HighlightedText, ToolTipBase, ToolTipText,
//               PlaceholderText, BrightText, Link, LinkVisited)
//   [Estilo]    a Qt style sheet: the rest of the file
//
// Lines starting with ";" or "#" outside the style sheet are comments. At most 1 MiB.
namespace skins {

inline constexpr qint64 MaxSize = 1024 * 1024;

struct Skin {
    QString name;
    QString author;
    QList<std::pair<QPalette::ColorRole, QColor>> palette;
    QString styleSheet;
    // The application palette with this skin's roles set over `base`.
    QPalette applyTo(const QPalette& base) const;
};

struct Parsed {
    std::optional<Skin> skin;
    QString error; // why it is no skin (for the log; the user sees invalidMessage)
};
Parsed parse(const QByteArray& bytes);

// "O arquivo " + path + " não é um Skin válido!"
QString invalidMessage(const QString& path);

// The contrast ratio of two colours (WCAG 2): 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

} // namespace skins
