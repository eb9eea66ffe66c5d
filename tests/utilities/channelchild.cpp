// A stand-in for the running program: listens on the single-instance channel named by its
// first argument. "obey" ends on "close now"; "ignore" stays through every request and SIGTERM.
#include "core/singleinstance.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const bool obey = args.at(2) == QLatin1String("obey");
    if (!obey)
        std::signal(SIGTERM, SIG_IGN);
    SingleInstance guard(args.at(1));
    if (!guard.start())
        return 3;
    QObject::connect(&guard, &SingleInstance::closeRequested, &app, [obey](int parameter) {
        if (obey && parameter == 0)
            QCoreApplication::quit();
    });
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
