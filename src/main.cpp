#include "app/core/brformat.h"
#include "app/core/listcomp.h"
#include "app/core/traduz.h"
#include "app/ui/captiontranslator.h"
#include "app/ui/errorhandler.h"
#include "app/ui/fprincipal.h"
#include "app/ui/qtinteraction.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Portuguese captions for every standard dialog, before anything is shown.
    installPortugueseCaptions();

    TavorineApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavorine"));
    QApplication::setApplicationName(QStringLiteral("Tavorine"));
    CaptionTranslator::install();
    BrFormat::install();

    QtInteraction interaction;
    setInteraction(&interaction);

    TComponentes controller;
    controller.Welcome = true;

    TClinicaJanelaMenuPrincipal window(controller, MainWindowHooks{});
    window.show();

    const int rc = QApplication::exec();
    setInteraction(nullptr);
    return rc;
}
