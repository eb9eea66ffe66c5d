/*
 * Drives the picture box of the patient register dialog through FotoClick, against a fresh
 * database holding one patient. The option list and the file dialog are answered by a
 * ScriptedInteraction, and the camera is replaced by a lambda that hands out queued frames. init
 * builds the controller, database, rules and registers in dependency order and points the
 * registers' FotoClick hook at that lambda; cleanup tears them down in reverse. Each test opens
 * the client register dialog, clicks the picture box, then checks what was asked, the record state
 * and the bytes stored in PAC_FOTO.
 */
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "registers/registerdialogs.h"
#include "registers/registerrules.h"
#include "utilities/photo/fotoclick.h"

#include "data/datatestsupport.h"
#include "photofixtures.h"
#include "support/testmain.h"
#include "utilities/screenshot.h"

#include <QLabel>

using namespace photofixtures;

// The picture boxes of the register dialogs through FotoClick.
class TestFotoClick : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<RegisterRules> m_rules;
    std::unique_ptr<TRegisters> m_registers;
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;
    QList<QImage> m_frames; // what the camera gives, one per capture
    // Counts every camera call, including those that return nothing, so a test can tell whether
    // the capture path was taken at all.
    int m_captures = 0;

    // Reads the photo straight from the table with SQL rather than through TBPacient, so it shows
    // only what postRecord actually wrote for patient 000001.
    QByteArray storedPhoto() {
        return scalar(*m_dm, "SELECT PAC_FOTO FROM PACIENTE WHERE PAC_CODPACIENTE = '000001'")
            .toByteArray();
    }

    // QVERIFY only returns from this helper, so after a missing box the calling test carries on,
    // though it is already marked failed.
    static void clickPicture(TRecordDialog& dialog) {
        auto* box = dialog.findChild<QLabel*>(QStringLiteral("Picture_PAC_FOTO"));
        QVERIFY(box != nullptr);
        QTest::mouseClick(box, Qt::LeftButton);
    }

private slots:
    void init() {
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("photo.ABS"))));
        // The rules are installed before TRegisters is built and handed to it as a raw pointer, so
        // m_rules must outlive m_registers; cleanup resets them in that opposite order.
        m_rules = std::make_unique<RegisterRules>(*m_dm, nullptr);
        m_rules->install();
        m_registers = std::make_unique<TRegisters>(*m_dm, nullptr, m_rules.get());
        m_frames.clear();
        m_captures = 0;
        // The camera becomes a lambda: each capture takes the next queued frame, and an empty
        // queue stands for a camera that gave nothing (nullopt).
        m_registers->hooks.FotoClick = [this](TRecordDialog& d, const QString& field) {
            return FotoClick(d, field, [this]() -> std::optional<QImage> {
                ++m_captures;
                if (m_frames.isEmpty())
                    return std::nullopt;
                return m_frames.takeFirst();
            });
        };
        m_script.clear();
        // Made after clear, so each test starts with no queued answers and no recorded questions;
        // it is reset first in cleanup.
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        QSqlQuery q = m_dm->newQuery();
        // The convênio row goes in first because the patient row names it in PAC_CODCONVENIO.
        QVERIFY(m_dm->ProcessaSQL(q, "INSERT INTO CONVENIO VALUES ('000001', 'Particular')", true));
        QVERIFY(m_dm->ProcessaSQL(q,
                                  "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                                  "PAC_PACIENTE) VALUES ('000001', '000001', 'Lucia Prado')",
                                  true));
        // Opened after the inserts so the table holds the one patient the dialog edits.
        m_dm->TBPacient->Open();
    }
    void cleanup() {
        // Reverse of construction: the scope first, then the registers before the rules and
        // database they were given.
        m_scope.reset();
        m_registers.reset();
        m_rules.reset();
        m_dm.reset();
        m_controller.reset();
        dropTestDatabases();
    }

    // A portrait phone photo (orientation 6) chosen from a file while the dialog browses: the
    // record goes into editing, the picture is stored upright and fitted, and the box shows it
    // in proportion.
    void fileChosenWhileBrowsing() {
        const QString file = m_dir.filePath(QStringLiteral("phone.jpg"));
        // 1600 x 1200 tagged 6 is upright as 1200 x 1600; fitted to 600 high this gives 450 x 600,
        // the size checked below.
        QVERIFY(writeFile(file, jpegWithOrientation(halves({1600, 1200}), 6)));
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(m_dm->TBPacient->State(), DataSetState::Browse);
        // Answers are taken in asking order: option 0 of SelImgOPC (from a file), then the file
        // path.
        m_script.answerChoice(0).answerFile(file);
        clickPicture(dialog);
        QCOMPARE(m_script.asked().size(), 2);
        QCOMPARE(m_script.asked()[0].choice.listName, QStringLiteral("SelImgOPC"));
        QCOMPARE(m_script.asked()[1].file.title, QStringLiteral("Abrir foto do arquivo..."));
        // Choosing a picture puts a browsing record into editing; postRecord then writes it.
        QCOMPARE(m_dm->TBPacient->State(), DataSetState::Edit);
        QVERIFY(dialog.postRecord());
        const QImage stored = QImage::fromData(storedPhoto());
        QCOMPARE(stored.size(), QSize(450, 600));
        // Orientation 6 turns the picture a quarter turn, so the red left half ends on top; x 225
        // is the middle of the 450-pixel width, y 5 sits just under the top edge.
        QVERIFY(qRed(stored.pixel(225, 5)) > 180); // the left (red) half is now on top
        auto* box = dialog.findChild<QLabel*>(QStringLiteral("Picture_PAC_FOTO"));
        const QPixmap shown = box->pixmap();
        QVERIFY(!shown.isNull());
        saveScreenshot(dialog, QStringLiteral("photo_upright"));
        // Proportions kept (within a pixel of rounding), not stretched to the square box.
        QVERIFY2(qAbs(shown.width() * 600 - shown.height() * 450) <= 600,
                 qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    }

    // Cancelling the choice, the file dialog or the camera, a missing file and an unreadable
    // one leave the stored picture as it was; the last two say why.
    void nothingChanges_data() {
        QTest::addColumn<int>("choice"); // -1: the option list cancelled
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // Each row gives the option chosen (-1 cancelled, 0 file, 1 camera), the file name inside
        // the temporary directory and the expected message, with %1 standing for the full path; an
        // empty message means nothing is said.
        QTest::newRow("choice cancelled") << -1 << ""
                                          << "";
        QTest::newRow("file dialog cancelled") << 0 << ""
                                               << "";
        QTest::newRow("missing file") << 0 << "gone.jpg"
                                      << "O arquivo %1 não existe!";
        QTest::newRow("not a picture") << 0 << "notes.jpg"
                                       << "O arquivo não contém uma imagem: %1";
        QTest::newRow("camera gave nothing") << 1 << ""
                                             << "";
    }
    void nothingChanges() {
        QFETCH(int, choice);
        QFETCH(QString, file);
        QFETCH(QString, message);
        // notes.jpg holds text, so it exists but is no picture; gone.jpg is never written.
        QVERIFY(writeFile(m_dir.filePath("notes.jpg"), "texto"));
        QSqlQuery q = m_dm->newQuery();
        const QByteArray before = QByteArray("old picture");
        // Every PACIENTE row gets a known non-image value, and Refresh makes the open table see
        // it, so any change to the field shows.
        QVERIFY(m_dm->ProcessaSQL(q, "UPDATE PACIENTE SET PAC_FOTO = ?", true, {before}));
        m_dm->TBPacient->Refresh();
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Only the file option opens a file dialog, so a path is queued only for choice 0; the
        // camera row gets nullopt, since init left m_frames empty.
        m_script.answerChoice(choice < 0 ? std::nullopt : std::optional<int>(choice));
        const QString path = file.isEmpty() ? QString() : m_dir.filePath(file);
        if (choice == 0)
            m_script.answerFile(path);
        clickPicture(dialog);
        QStringList told;
        // Only messages are compared; the option list and file dialog questions are skipped.
        for (const auto& question : m_script.asked())
            if (question.kind == ScriptedInteraction::Kind::Message)
                told << question.message.text;
        QCOMPARE(told, message.isEmpty() ? QStringList() : QStringList{message.arg(path)});
        // Checked in the open record and again after posting: nothing may be written into the
        // field, and posting must leave the stored bytes alone.
        QCOMPARE(m_dm->TBPacient->FieldByName("PAC_FOTO").toByteArray(), before);
        dialog.postRecord();
        QCOMPARE(storedPhoto(), before);
    }

    // Two captures for the same record: the second replaces the first.
    void secondCaptureReplaces() {
        // A 640 x 480 frame fitted to 600 wide becomes 600 x 450, the size checked below.
        QImage first(640, 480, QImage::Format_RGB32);
        first.fill(Qt::red);
        QImage second(640, 480, QImage::Format_RGB32);
        second.fill(Qt::blue);
        m_frames = {first, second};
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Both clicks choose option 1, the camera; the captures take red, then blue.
        m_script.answerChoice(1).answerChoice(1);
        clickPicture(dialog);
        clickPicture(dialog);
        QCOMPARE(m_captures, 2);
        QVERIFY(dialog.postRecord());
        const QImage stored = QImage::fromData(storedPhoto());
        QCOMPARE(stored.size(), QSize(600, 450));
        // Blue, not red: the second frame replaced the first before posting.
        QVERIFY(qBlue(stored.pixel(10, 10)) > 200);
    }
};

TAVORINE_TEST_MAIN(TestFotoClick)
#include "tst_fotoclick.moc"
