#include "ui/captiontranslator.h"

#include "core/traduz.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cstring>

namespace {

struct SourceCaption {
    const char* source;
    PlatformCaption caption;
};

// Source texts of the standard buttons in the platform themes.
const SourceCaption kButtons[] = {
    {"&Yes", PlatformCaption::Yes},
    {"&No", PlatformCaption::No},
    {"OK", PlatformCaption::OK},
    {"&OK", PlatformCaption::OK},
    {"Cancel", PlatformCaption::Cancel},
    {"&Cancel", PlatformCaption::Cancel},
    {"Help", PlatformCaption::Help},
    {"Abort", PlatformCaption::Abort},
    {"Retry", PlatformCaption::Retry},
    {"Ignore", PlatformCaption::Ignore},
    {"Yes to &All", PlatformCaption::YesToAll},
    {"N&o to All", PlatformCaption::NoToAll},
    {"Close", PlatformCaption::Close},
    {"&Close", PlatformCaption::Close},
};

} // namespace

QString CaptionTranslator::translate(const char* context, const char* sourceText,
                                     const char* /*disambiguation*/, int /*n*/) const {
    if (context == nullptr || sourceText == nullptr)
        return {};
    if (std::strcmp(context, "QPlatformTheme") != 0 && std::strcmp(context, "QGnomeTheme") != 0 &&
        std::strcmp(context, "QDialogButtonBox") != 0 && std::strcmp(context, "QMessageBox") != 0)
        return {};
    for (const SourceCaption& b : kButtons)
        if (std::strcmp(sourceText, b.source) == 0)
            return platformCaption(b.caption);
    return {};
}

void CaptionTranslator::install() {
    auto* app = QCoreApplication::instance();
    auto* qtTexts = new QTranslator(app);
    // Qt's own texts in Portuguese: from Qt's translations, or the copy an installation of the
    // user's keeps beside the program.
    if (qtTexts->load(QStringLiteral("qtbase_pt_BR"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        qtTexts->load(QStringLiteral("qtbase_pt_BR"), QCoreApplication::applicationDirPath()))
        QCoreApplication::installTranslator(qtTexts);
    // Installed last, so it is asked first.
    QCoreApplication::installTranslator(new CaptionTranslator(app));
}
