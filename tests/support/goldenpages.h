#pragma once

#include "reports/engine/document.h"

#include <QImage>
#include <QString>
#include <QStringList>

// Golden pages: a report's laid-out pages and painted pages compared with files stored under
// tests/reports/golden/. With TAVORINE_UPDATE_GOLDEN=1 the comparisons rewrite the stored
// files instead (review the change in git before committing it). On a failure the actual
// result (and for images a difference picture) is kept in the build folder's
// "golden-failures" folder, named in the failure message.
//
//   GOLDEN_COMPARE_PAGES(document, "labels/three_by_ten");
//   GOLDEN_COMPARE_PAGE_IMAGE(document, 0, "labels/three_by_ten_page1");
namespace golden {

// The pages as text, one line per item: "<page> <name> <x> <y> <width> <height> <text>", the
// rectangle in 0.01 mm, the text quoted with \n, \t, \" and \\ escaped. A continued memo adds
// its offset into the text ("offset=<0.01 mm>").
QStringList pageLines(const report::Document& document);

// Compares pageLines() with the stored "<name>.txt"; an empty string when they are the same,
// else what differs and where the actual lines were kept.
QString comparePages(const report::Document& document, const QString& name);

// The painting fixed for comparisons.
struct ImageOptions {
    double dpi = 50;
    // A pixel differs when a colour channel differs by more than this.
    int channelTolerance = 48;
    // The share of differing pixels allowed (font rendering varies slightly between builds).
    double maxDifferingShare = 0.005;
};

// Page `index` painted on white at `options.dpi`, antialiased.
QImage pageImage(const report::Document& document, int index, const ImageOptions& options = {});

// Compares an image with the stored "<name>.png" within the tolerance; empty when alike.
QString compareImage(const QImage& actual, const QString& name, const ImageOptions& options = {});
QString comparePageImage(const report::Document& document, int index, const QString& name,
                         const ImageOptions& options = {});

// The stored file of a name and extension; the folder the failures are kept in.
QString goldenPath(const QString& name, const QString& extension);
QString failurePath(const QString& name, const QString& suffix);
bool updating();

} // namespace golden

#define GOLDEN_COMPARE_PAGES(document, name)                                                       \
    do {                                                                                           \
        const QString goldenFailure_ = golden::comparePages((document), (name));                   \
        QVERIFY2(goldenFailure_.isEmpty(), qPrintable(goldenFailure_));                            \
    } while (false)

#define GOLDEN_COMPARE_PAGE_IMAGE(document, index, name)                                           \
    do {                                                                                           \
        const QString goldenFailure_ = golden::comparePageImage((document), (index), (name));      \
        QVERIFY2(goldenFailure_.isEmpty(), qPrintable(goldenFailure_));                            \
    } while (false)
