/*
 * Checks skin files and reads them into a Skin, lays a skin over a palette, and measures colour
 * contrast. parse first refuses oversize, binary or non-UTF-8 bytes. It then walks the lines with
 * the current section as its state: [Skin] fills name and author, [Paleta] adds role and colour
 * pairs looked up in roles(), and [Estilo] ends the walk by taking the rest as written. Every
 * failure returns no skin together with a reason meant for the log.
 */
#include "utilities/skins/skinfile.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace skins {

namespace {

// Keys are lowercase because parse lowercases each key before the lookup, so "WindowText" and
// "windowtext" name the same role.
const QHash<QString, QPalette::ColorRole>& roles() {
    static const QHash<QString, QPalette::ColorRole> map = {
        {QStringLiteral("window"), QPalette::Window},
        {QStringLiteral("windowtext"), QPalette::WindowText},
        {QStringLiteral("base"), QPalette::Base},
        {QStringLiteral("alternatebase"), QPalette::AlternateBase},
        {QStringLiteral("text"), QPalette::Text},
        {QStringLiteral("button"), QPalette::Button},
        {QStringLiteral("buttontext"), QPalette::ButtonText},
        {QStringLiteral("highlight"), QPalette::Highlight},
        {QStringLiteral("highlightedtext"), QPalette::HighlightedText},
        {QStringLiteral("tooltipbase"), QPalette::ToolTipBase},
        {QStringLiteral("tooltiptext"), QPalette::ToolTipText},
        {QStringLiteral("placeholdertext"), QPalette::PlaceholderText},
        {QStringLiteral("brighttext"), QPalette::BrightText},
        {QStringLiteral("link"), QPalette::Link},
        {QStringLiteral("linkvisited"), QPalette::LinkVisited},
    };
    return map;
}

double channel(double c) {
    c /= 255.0;
    // Turns an sRGB channel from 0 to 255 into linear light: a straight division below the 0.04045
    // knee and the 2.4 power curve above it, so 255 gives 1.0.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

} // namespace

QPalette Skin::applyTo(const QPalette& base) const {
    QPalette p = base;
    // Roles the skin leaves out keep the base palette's colours in every group.
    for (const auto& [role, color] : palette) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        // Disabled text keeps a dimmed form of the skin's colour.
        QColor dim = color;
        if (role == QPalette::WindowText || role == QPalette::Text ||
            role == QPalette::ButtonText) {
            dim.setAlphaF(0.55);
            p.setColor(QPalette::Disabled, role, dim);
        } else {
            p.setColor(QPalette::Disabled, role, color);
        }
    }
    return p;
}

Parsed parse(const QByteArray& bytes) {
    // The manager reads at most MaxSize + 1 bytes, so a file one byte over 1 MiB still reaches
    // this check and is refused.
    if (bytes.size() > MaxSize)
        return {std::nullopt, QStringLiteral("arquivo maior que 1 MiB")};
    if (bytes.contains('\0'))
        return {std::nullopt, QStringLiteral("arquivo binário")};
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {std::nullopt, QStringLiteral("texto que não é UTF-8")};
    // A leading byte-order mark would keep the first line from being seen as a section header.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Skin skin;
    QString section;
    bool sawSkin = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression colour(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            if (section == QLatin1String("skin")) {
                sawSkin = true;
            } else if (section == QLatin1String("estilo")) {
                // The style sheet is the rest of the file, as written.
                skin.styleSheet = lines.mid(i + 1).join(QLatin1Char('\n')).trimmed();
                // Lines after [Estilo] that start with ';' or '#' belong to the style sheet, so
                // the walk stops here instead of skipping them as comments.
                break;
            } else if (section != QLatin1String("paleta")) {
                return {std::nullopt, QStringLiteral("seção desconhecida: ") + line};
            }
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line that comes before any section, or has nothing before '=', fails with its
        // one-based number: '=x' as the third line gives "linha 3 inválida".
        if (eq <= 0 || section.isEmpty())
            return {std::nullopt, QStringLiteral("linha %1 inválida").arg(i + 1)};
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section == QLatin1String("skin")) {
            if (key.compare(QLatin1String("Nome"), Qt::CaseInsensitive) == 0)
                skin.name = value;
            else if (key.compare(QLatin1String("Autor"), Qt::CaseInsensitive) == 0)
                skin.author = value;
            continue;
        }
        const auto role = roles().constFind(key.toLower());
        if (role == roles().constEnd())
            return {std::nullopt, QStringLiteral("cor desconhecida: ") + key};
        if (!colour.match(value).hasMatch())
            return {std::nullopt, QStringLiteral("cor inválida: ") + value};
        // A role listed twice is appended twice; applyTo sets both in order, so the last one wins.
        skin.palette.append({*role, QColor(value)});
    }
    // An empty file, or one without [Skin] or without its Nome, fails only here, after every line
    // has been read.
    if (!sawSkin || skin.name.isEmpty())
        return {std::nullopt, QStringLiteral("sem a seção [Skin] com o nome")};
    return {skin, {}};
}

QString invalidMessage(const QString& path) {
    return QStringLiteral("O arquivo ") + path + QString::fromUtf8(" não é um Skin válido!");
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 offsets keep the ratio finite for black: white on black gives 1.05 / 0.05 = 21, and
    // any colour against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace skins
