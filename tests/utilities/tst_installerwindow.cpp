// The installer's window over a throwaway home: install mode, the install, update mode, the
// folder check, the utilities' choices and the removal keeping the data.
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "utilities/install/installation.h"
#include "utilities/install/installerwindow.h"
#include "version.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

using namespace installation;

class TestInstallerWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_installer;

    static QPushButton* button(InstallerWindow& w, const char* name) {
        return w.findChild<QPushButton*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase() {
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home/share"))));
        QDir().mkpath(m_dir.filePath(QStringLiteral("baixados")));
        // A program that ends at once stands in for the real one, started after the install.
        m_installer = m_dir.filePath(QStringLiteral("baixados/tavorine-instalar"));
        QFile f(m_installer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    }

    void installThenUpdate() {
        ScriptedInteraction script;
        ScopedInteraction use(&script);
        const QString version = QStringLiteral(TAVORINE_VERSION);
        {
            InstallerWindow w(m_installer);
            QVERIFY(!w.updateMode());
            QCOMPARE(w.windowTitle(), QStringLiteral("Programa de Instalação ") + version);
            QCOMPARE(w.path(), programsFolder());
            QCOMPARE(button(w, "BtnInstalar")->text(), QStringLiteral("&Instalar"));
            QCOMPARE(button(w, "BtnInstalar")->toolTip(),
                     QStringLiteral("Inicia a Instalação ") + version);
            QVERIFY(button(w, "BtnDesinstalar")->isHidden());
            QVERIFY(button(w, "BtnBackUp")->isHidden());
            QVERIFY(w.installProgram());
            QVERIFY(script.asked().isEmpty());
        }
        const QString installed = programsFolder() + QStringLiteral("/tavorine");
        QVERIFY(QFileInfo(installed).isExecutable());

        InstallerWindow w(m_installer);
        QVERIFY(w.updateMode());
        QCOMPARE(w.windowTitle(), QStringLiteral("Programa de Atualização ") + version);
        QCOMPARE(button(w, "BtnInstalar")->text(), QStringLiteral("Atual&izar"));
        QCOMPARE(button(w, "BtnInstalar")->toolTip(),
                 QStringLiteral("Inicia a Atualização ") + version);
        QVERIFY(!button(w, "BtnDesinstalar")->isHidden());
        QCOMPARE(button(w, "BtnBackUp")->text(), QStringLiteral("Utilitá&rios"));

        // Another folder without an installation: told so, and the installation stays chosen.
        const QString empty = m_dir.filePath(QStringLiteral("vazia"));
        QDir().mkpath(empty);
        script.answerFile(empty).answerMessage(mrRetry);
        w.selectPath();
        QCOMPARE(script.asked().size(), 2);
        QCOMPARE(script.asked().at(0).file.title,
                 QStringLiteral("Selecione a pasta de destino ..."));
        QCOMPARE(script.asked().at(1).message.text,
                 QStringLiteral("A pasta '%1' não possui uma instalação prévia do programa "
                                "'Tavorine'!")
                     .arg(empty));
        QCOMPARE(script.asked().at(1).message.buttons, MsgDlgButtons(mbRetry));
        QCOMPARE(w.path(), programsFolder());

        // Utilities: without the database file, told so and offered another (cancelled here).
        const QString database = m_dir.filePath(QStringLiteral("dados/Clinica.ABS"));
        Config::setDBPath(database);
        script.clear();
        script.answerMessage(mrOk);
        w.utilities();
        QCOMPARE(script.asked().size(), 2);
        QVERIFY(script.asked().at(0).message.text.startsWith(QStringLiteral("O arquivo ")));
        QVERIFY(script.asked().at(0).message.text.endsWith(QStringLiteral(" não existe!")));
        QCOMPARE(script.asked().at(1).choice.listName, QStringLiteral("BDOPC"));
        // With the file there: the damaged-file list's three choices.
        QDir().mkpath(QFileInfo(database).path());
        QFile db(database);
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.close();
        script.clear();
        w.utilities();
        QCOMPARE(script.asked().size(), 1);
        QCOMPARE(script.asked().at(0).choice.listName, QStringLiteral("DecryptErrorOPC"));
        QCOMPARE(script.asked().at(0).choice.options,
                 (QStringList{"&BackUp", "Verificar e Reparar o Banco de Dados",
                              "Selecionar Banco de Dados"}));

        // Removal keeping the data, with the program running: it is closed (after the
        // questions), the program goes, the database stays, install mode again.
        QVERIFY(QFile::remove(installed));
        QVERIFY(QFile::copy(QStringLiteral(TAVORINE_CHANNEL_CHILD), installed));
        const QString key =
            QStringLiteral("tavorine-janela-%1").arg(QCoreApplication::applicationPid());
        QProcess running;
        running.start(installed, {key, QStringLiteral("obey")});
        QVERIFY(running.waitForReadyRead(10000));
        w.setChannel(key, std::chrono::seconds(2));
        script.clear();
        script.answerMessage(mrYes).answerMessage(mrNo);
        w.uninstallProgram();
        QVERIFY(script.unanswered().isEmpty());
        QVERIFY(running.waitForFinished(5000));
        QVERIFY(!QFileInfo::exists(installed));
        QVERIFY(QFileInfo::exists(database));
        QVERIFY(!w.updateMode());
        QVERIFY(button(w, "BtnDesinstalar")->isHidden());
        // Every button usable again after each command.
        for (const char* name : {"BtnInstalar", "BtnSair"})
            QVERIFY(button(w, name)->isEnabled());
    }
};

TAVORINE_TEST_MAIN(TestInstallerWindow)
#include "tst_installerwindow.moc"
