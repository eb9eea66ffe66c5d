// Restores two archives into one database over and over until it is killed; the kill test
// checks what it leaves. Arguments: archive A, archive B, database file.
#include "utilities/backup/restore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    QTextStream out(stdout);
    for (int round = 0;; ++round) {
        const QString archive = args.at(1 + round % 2);
        const RestoreResult result = restoreDatabaseFile(archive, args.at(3), QString());
        if (!result.ok()) {
            out << "error " << result.message << Qt::endl;
            return 1;
        }
        // The safety copies would fill the disk.
        QFile::remove(result.safetyCopy);
        out << "restored " << (round % 2 == 0 ? 'A' : 'B') << Qt::endl;
    }
}
