/*
 * Strips combining marks by decomposing the text and dropping every non-spacing mark.
 */
#include "core/plaintext.h"

QString withoutAccents(const QString& text) {
    bool ascii = true;
    // Pure ASCII text has no marks, so it is returned as it is without normalising.
    for (const QChar ch : text)
        ascii = ascii && ch.unicode() < 0x80;
    if (ascii)
        return text;
    // Accents are combining marks once the text is decomposed.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString plain;
    plain.reserve(decomposed.size());
    // Only non-spacing marks are dropped; every other character of the decomposed text stays.
    for (const QChar ch : decomposed)
        if (ch.category() != QChar::Mark_NonSpacing)
            plain += ch;
    return plain;
}
