#include "core/brformat.h"
#include "core/singleinstance.h"
#include "core/traduz.h"
#include "program/program.h"
#include "shell/fprincipal.h"
#include "ui/captiontranslator.h"
#include "ui/errorhandler.h"
#include "ui/qtinteraction.h"
#include "utilities/install/installation.h"
#include "utilities/install/installerwindow.h"

#include <QIcon>
#include <QProxyStyle>

namespace {

// Hints show at once and stay nine seconds.
class HintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 0;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 9000;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    // Portuguese captions for every standard dialog, before anything is shown.
    installPortugueseCaptions();

    TavorineApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavorine"));
    QApplication::setApplicationName(QStringLiteral("Tavorine"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tavorine.png")));
    CaptionTranslator::install();
    BrFormat::install();

    QtInteraction interaction;
    setInteraction(&interaction);

    // Started under another file name, the program is its own installer: no guard, no database.
    if (const QString self = QCoreApplication::applicationFilePath();
        installation::isInstallerName(self)) {
        int rc = 0;
        {
            InstallerWindow window(self);
            window.show();
            rc = QApplication::exec();
        }
        setInteraction(nullptr);
        return rc;
    }

    // One copy per machine and user: a second start tells this one and ends.
    SingleInstance guard;
    if (!guard.start()) {
        setInteraction(nullptr);
        return 0;
    }

    int rc = 0;
    {
        Program program;
        // Before the database opens: a later start brings forward whatever this copy shows.
        program.attachSingleInstance(guard);
        if (program.openDatabase() && !program.endRequested()) {
            QApplication::setStyle(new HintStyle);
            TClinicaJanelaMenuPrincipal* window = program.createMainWindow();
            window->show();
            if (!program.endRequested())
                rc = QApplication::exec();
        }
    }
    setInteraction(nullptr);
    return rc;
}
