#include "app/core/brformat.h"
#include "app/core/listcomp.h"
#include "app/core/singleinstance.h"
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

    // One copy per machine and user: a second start tells this one and ends.
    SingleInstance guard;
    if (!guard.start()) {
        setInteraction(nullptr);
        return 0;
    }

    TClinicaJanelaMenuPrincipal window(controller, MainWindowHooks{});
    window.show();
    // Another start of the program: come to the front, or end when closing without questions.
    QObject::connect(&guard, &SingleInstance::activationRequested, &window, [&window] {
        if (window.FecharAgora) {
            QCoreApplication::exit(0);
            return;
        }
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });
    QObject::connect(&guard, &SingleInstance::closeRequested, &window,
                     [&window](int parameter) { window.privateMessage(parameter); });

    const int rc = QApplication::exec();
    setInteraction(nullptr);
    return rc;
}
