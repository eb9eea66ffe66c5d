// Another workstation for the board's two-process test: it changes, books and deletes
// appointments through the program's datasets and tells the other workstations, one command a
// line on stdin ("status KEY VALUE", "book KEY PATIENT PROFESSIONAL yyyy-MM-dd", "delete KEY",
// "quit"), answering "ok" or "fail ..." on stdout.
#include "data/base.h"
#include "data/dataset.h"
#include "data/multiuser.h"

#include <QCoreApplication>
#include <QDate>
#include <QTextStream>

#include <cstdio>

namespace {

void change(TDM& dm, const QStringList& words) {
    TDataSet ds(dm, QStringLiteral("HelperAgenda"));
    ds.setTableName(QStringLiteral("AGENDACONSULTA"));
    const QString& command = words.at(0);
    if (command == QLatin1String("book")) {
        ds.setFilter(QStringLiteral("AGE_CONTROLE = ?"), {words.at(1).toLongLong()});
        ds.Open();
        ds.Append();
        ds.setFieldValue(QStringLiteral("AGE_CONTROLE"), words.at(1).toLongLong());
        ds.setFieldValue(QStringLiteral("AGE_CODPACIENTE"), words.at(2));
        ds.setFieldValue(QStringLiteral("AGE_CODMEDICO"), words.at(3));
        ds.setFieldValue(QStringLiteral("AGE_DATACONSULTA"),
                         QDate::fromString(words.at(4), Qt::ISODate));
        ds.setFieldValue(QStringLiteral("AGE_HORARIO"), QStringLiteral("10:00 a 10:30"));
        ds.setFieldValue(QStringLiteral("AGE_CONSULTADO"), QStringLiteral("NAO"));
        ds.setFieldValue(QStringLiteral("AGE_STATUS"), QStringLiteral("Marcada"));
        ds.Post();
        return;
    }
    ds.setFilter(QStringLiteral("AGE_CONTROLE = ?"), {words.at(1).toLongLong()});
    ds.Open();
    if (ds.IsEmpty())
        throw std::runtime_error("no such appointment");
    if (command == QLatin1String("status")) {
        ds.Edit();
        ds.setFieldValue(QStringLiteral("AGE_STATUS"), words.at(2));
        ds.Post();
    } else if (command == QLatin1String("delete")) {
        ds.Delete();
    } else {
        throw std::runtime_error("unknown command");
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    TDM dm;
    if (!dm.AbreBancoDados(QString::fromLocal8Bit(argv[1]))) {
        std::printf("fail cannot open\n");
        return 1;
    }
    MultiUser notices(dm, QStringLiteral("HELPER01"));
    notices.attach();
    notices.mainWindowPresent = [] {
        return true;
    };
    notices.SetAvisaRede(true);
    notices.GetDBConnectionsCount();
    std::printf("ready\n");
    std::fflush(stdout);
    QTextStream in(stdin);
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        if (words.at(0) == QLatin1String("quit"))
            break;
        try {
            change(dm, words);
            notices.RedeGravaDados();
            std::printf("ok\n");
        } catch (const std::exception& e) {
            std::printf("fail %s\n", e.what());
        }
        std::fflush(stdout);
    }
    notices.stopAndWait(10);
    return 0;
}
