#include "app/core/brformat.h"
#include "app/core/listcomp.h"
#include "app/core/singleinstance.h"
#include "app/core/traduz.h"
#include "app/ui/captiontranslator.h"
#include "app/ui/qtinteraction.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    // Portuguese captions for every standard dialog, before anything is shown.
    installPortugueseCaptions();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavorine"));
    QApplication::setApplicationName(QStringLiteral("Tavorine"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavorine"));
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

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tavorine"));
    window.resize(782, 530);
    window.show();
    QObject::connect(&guard, &SingleInstance::activationRequested, &window, [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });

    const int rc = QApplication::exec();
    setInteraction(nullptr);
    return rc;
}
