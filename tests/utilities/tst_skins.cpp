/*
 * Tests skin files and SkinManager. skins::parse turns a .skn file's bytes into either a skin
 * (name, palette entries and style sheet) or an error text. activate applies a skin file to the
 * whole application and deactivate restores the earlier look. During each test a ScopedInteraction
 * routes the questions the code asks to m_script. init also switches off any skin and blanks the
 * Skin and SkinPath settings, so no case inherits the previous one's state. The configuration
 * cases trigger the ConfigSkin action and then check the messages, the active state, the settings
 * and loadSkinAtStart.
 */
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "utilities/skins/skinfile.h"
#include "utilities/skins/skinmanager.h"

#include "support/testmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

// Skins: the file's reading, the shipped skins' contrast, the whole program's look switched
// on and off, and the "Configuração de Skins" answers.
class TestSkins : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Holds the answers configSkin queues; asked() records each question that was put to it.
    ScriptedInteraction m_script;
    // Created in init and reset in cleanup, so the scripted answers last for exactly one test.
    std::unique_ptr<ScopedInteraction> m_scope;

    // Reads a skin from the resources under ":/skins/". Returns empty bytes when the resource is
    // missing.
    static QByteArray shipped(const QString& name) {
        QFile f(QStringLiteral(":/skins/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // activate takes a file path, so the bytes are first written under m_dir. The returned path is
    // where they were written.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private slots:
    void init() {
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        // Turns the skin off before blanking the settings, so each test starts from the
        // application's own look.
        SkinManager::instance().deactivate();
        Config::setSkin(QString());
        Config::setSkinPath(QString());
    }
    void cleanup() { m_scope.reset(); }

    void parsing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // The smallest valid start: a [Skin] section with Nome, then [Paleta]. The other rows
        // append to it or replace it.
        const QByteArray head = "[Skin]\nNome=Teste\n[Paleta]\n";
        // The ';' line is a comment, and the style sheet must come back unchanged, quotes
        // included.
        QTest::newRow("good") << head +
                                     "Window=#112233\n; comentário\n[Estilo]\nQLabel[x=\"1\"] { }"
                              << true;
        // Palette roles must be QPalette names, so "Janela" is refused.
        QTest::newRow("bad role") << head + "Janela=#112233\n" << false;
        // Colours must be '#' followed by six hex digits. Five digits are refused, and so is a
        // named colour.
        QTest::newRow("short colour") << head + "Window=#12345\n" << false;
        QTest::newRow("named colour") << head + "Window=red\n" << false;
        QTest::newRow("binary") << head + QByteArray("\0\1\2", 3) << false;
        // These bytes do not form valid UTF-8, so the whole file is refused.
        QTest::newRow("not UTF-8") << head + "Window=#112233\n# \xe7\xe3o\n" << false;
        QTest::newRow("no name") << QByteArray("[Skin]\n[Paleta]\nWindow=#112233\n") << false;
        QTest::newRow("no skin section") << QByteArray("Window=#112233\n") << false;
        QTest::newRow("unknown section") << head + "[Outra]\n" << false;
        // A 2 MiB style sheet is refused, so the parser has a size limit below that.
        QTest::newRow("2 MiB") << head + "[Estilo]\n" + QByteArray(2 * 1024 * 1024, ' ') << false;
    }
    void parsing() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const skins::Parsed p = skins::parse(bytes);
        // Exactly one of the two is set: either a skin or an error text.
        QCOMPARE(p.skin.has_value(), valid);
        QCOMPARE(p.error.isEmpty(), valid);
        if (valid) {
            QCOMPARE(p.skin->name, QString("Teste"));
            // The good row sets only Window, so the palette has a single entry.
            QCOMPARE(p.skin->palette.size(), 1);
            QCOMPARE(p.skin->styleSheet, QString("QLabel[x=\"1\"] { }"));
        }
    }

    // Every shipped skin reads, and its pairs of text and background are readable: 4.5:1,
    // 7:1 for "Alto Contraste", measured on widgets of a window opened before the skin.
    void shippedContrast_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("least");
        QTest::newRow("Azul Clínica") << "AzulClinica.skn" << 4.5;
        QTest::newRow("Areia") << "Areia.skn" << 4.5;
        QTest::newRow("Escuro") << "Escuro.skn" << 4.5;
        QTest::newRow("Alto Contraste") << "AltoContraste.skn" << 7.0;
    }
    void shippedContrast() {
        QFETCH(QString, name);
        QFETCH(double, least);
        QWidget window;
        auto* edit = new QLineEdit(&window);
        auto* button = new QPushButton(QStringLiteral("OK"), &window);
        auto* label = new QLabel(QStringLiteral("Nome"), &window);
        window.show();
        QString message;
        // On failure, message carries the reason and is shown.
        QVERIFY2(SkinManager::instance().activate(file(name, shipped(name)), &message),
                 qPrintable(message));
        // A non-empty name shows that the active skin is the one just read.
        QCOMPARE(SkinManager::instance().skin().name.isEmpty(), false);
        // Reads colours from each widget's own palette, so the ratio measures what the widget
        // actually shows.
        const auto ratio = [](const QWidget* w, QPalette::ColorRole fg, QPalette::ColorRole bg) {
            return skins::contrastRatio(w->palette().color(fg), w->palette().color(bg));
        };
        QVERIFY(ratio(edit, QPalette::Text, QPalette::Base) >= least);
        // Placeholder text needs only 4.5:1, even for Alto Contraste.
        QVERIFY(ratio(edit, QPalette::PlaceholderText, QPalette::Base) >= 4.5);
        QVERIFY(ratio(edit, QPalette::HighlightedText, QPalette::Highlight) >= least);
        QVERIFY(ratio(button, QPalette::ButtonText, QPalette::Button) >= least);
        QVERIFY(ratio(label, QPalette::WindowText, QPalette::Window) >= least);
        QVERIFY(ratio(label, QPalette::ToolTipText, QPalette::ToolTipBase) >= least);
    }

    // On and off over windows made before and after; a widget keeping its meaning keeps its
    // look; the menu and status bar out of the skin, nested.
    void switching() {
        // The application's colour before any skin. It is what noSkin widgets keep and what
        // deactivate must bring back.
        const QColor start = QApplication::palette().color(QPalette::Window);
        QMainWindow before;
        before.menuBar()->addMenu(QStringLiteral("&Cadastros"));
        before.statusBar()->showMessage(QStringLiteral("pronto"));
        auto* meaning = new QLabel(QStringLiteral("Pago"), &before);
        // With noSkin set, the label keeps the palette it had, whatever skin is active.
        meaning->setProperty("noSkin", true);
        before.show();
        QVERIFY(SkinManager::instance().activate(file("Escuro.skn", shipped("Escuro.skn"))));
        QLabel after(QStringLiteral("depois"));
        auto* later = new QLabel(QStringLiteral("Pendente"), &after);
        later->setProperty("noSkin", true);
        after.show();
        // Escuro's Window colour, which both skinned windows must show.
        const QColor dark("#2B2F33");
        QCOMPARE(before.palette().color(QPalette::Window), dark);
        QCOMPARE(after.palette().color(QPalette::Window), dark);
        QCOMPARE(meaning->palette().color(QPalette::Window), start);
        QCOMPARE(later->palette().color(QPalette::Window), start);
        // Printing takes the menu and the status bar out, twice over.
        SkinManager::instance().DesativaSkins();
        {
            // A Pause nested inside DesativaSkins. When it ends, the status bar is still
            // unskinned, so the inner pause does not undo the outer one.
            SkinManager::Pause pause;
            QCOMPARE(before.menuBar()->palette().color(QPalette::Window), start);
        }
        QCOMPARE(before.statusBar()->palette().color(QPalette::Window), start);
        // AtivaSkins brings the dark palette back to the menu bar.
        SkinManager::instance().AtivaSkins();
        QCOMPARE(before.menuBar()->palette().color(QPalette::Window), dark);
        SkinManager::instance().deactivate();
        QCOMPARE(before.palette().color(QPalette::Window), start);
        QCOMPARE(after.palette().color(QPalette::Window), start);
    }

    // "Configuração de Skins": each answer, and what the settings keep.
    void configSkin_data() {
        // script picks the answers. lastMessage is the expected ending of the last message, or
        // empty when only the message count is checked.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("lastMessage");
        QTest::addColumn<bool>("skinned");
        QTest::addColumn<QString>("setting");
        QTest::newRow("no") << "no"
                            << "" << false << "";
        QTest::newRow("options cancelled") << "cancel"
                                           << "" << false << "";
        QTest::newRow("missing file") << "missing"
                                      << "não existe!" << false << "";
        QTest::newRow("not a skin") << "invalid"
                                    << "não é um Skin válido!" << false << "";
        QTest::newRow("kept") << "yes"
                              << "" << true << "Ativo";
        QTest::newRow("no answer") << "timeout"
                                   << "Desativação concluída com sucesso!" << false << "";
        QTest::newRow("switched off") << "off"
                                      << "Desativação concluída com sucesso!" << false << "";
    }
    void configSkin() {
        QFETCH(QString, script);
        QFETCH(QString, lastMessage);
        QFETCH(bool, skinned);
        QFETCH(QString, setting);
        TComponentes controller;
        TDM dm;
        SkinHooks hooks;
        // Points the skins folder into m_dir, so the shipped skins are written there.
        hooks.folder = [this] {
            return m_dir.filePath("Skins");
        };
        registerSkins(controller, dm, hooks);
        const QString good = m_dir.filePath("Skins/Areia.skn");
        const QString bad = file("ruim.skn", "isto não é um skin");
        // The first answer is to the opening warning; mrNo ends the dialog at once.
        m_script.answerMessage(script == "no" ? mrNo : mrYes);
        // nullopt cancels the choice of options, 1 switches the skin off, and 0 goes on to choose
        // a file.
        if (script != "no")
            m_script.answerChoice(script == "cancel" ? std::nullopt
                                  : script == "off"  ? std::optional<int>(1)
                                                     : std::optional<int>(0));
        if (script == "missing")
            m_script.answerFile(m_dir.filePath("Skins/nenhum.skn"));
        else if (script == "invalid")
            m_script.answerFile(bad);
        else if (script == "yes" || script == "timeout")
            m_script.answerFile(good).answerMessage(script == "yes" ? mrYes : mrNo);
        // Runs the whole dialog against the script before returning.
        controller.action(QStringLiteral("ConfigSkin"))->trigger();
        QStringList said;
        // Keeps only message texts; choices and file questions are skipped.
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                said << q.message.text;
        QVERIFY(said.first().startsWith("Atenção, este recurso permite mudar a aparência visual"));
        if (lastMessage.isEmpty())
            QVERIFY2(said.size() == (script == "yes" ? 2 : 1), qPrintable(said.join('|')));
        else
            QVERIFY2(said.last().endsWith(lastMessage), qPrintable(said.last()));
        QCOMPARE(SkinManager::instance().active(), skinned);
        // Skin is "Ativo" and SkinPath is the chosen file only when the skin was kept; otherwise
        // both are empty.
        QCOMPARE(Config::Skin(), setting);
        QCOMPARE(Config::SkinPath(), skinned ? good : QString());
        // The shipped skins were put in the folder for the choice.
        if (script == "yes")
            QVERIFY(QFile::exists(m_dir.filePath("Skins/AltoContraste.skn")));
        // At the next start the kept skin comes back.
        SkinManager::instance().deactivate();
        // Reads the saved settings, so only a kept skin is active again.
        loadSkinAtStart();
        QCOMPARE(SkinManager::instance().active(), skinned);
    }
};

TAVORINE_TEST_MAIN(TestSkins)
#include "tst_skins.moc"
