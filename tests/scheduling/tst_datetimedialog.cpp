/*
 * Exercises the modal interval dialog used by listings: its labelled editors, defaults taken from
 * a fixed clock, optional hooks that prefill the professional and start, the name lookup on a
 * typed or picked code, correction of an end that falls before the start, the fill-ins applied on
 * OK, refusal of unreadable values, and cancelling. It also checks the action that writes a
 * listing's period title. Each test gets a fresh database with one specialty and two professionals
 * (codes 000001 and 000002) from init. Each test also gets a scripted interaction scope that
 * cleanup checks for answers left unused. Every dialog is built with a clock returning kNow, so
 * each expected date and time derives from it.
 */
#include "../data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "scheduling/datetimedialog.h"

#include "support/testmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTimer>

namespace {

// Clock value injected into every dialog: the default start shows 06/05/2024 14:37, since the
// "hh:mm" editor drops the 25 seconds.
const QDateTime kNow(QDate(2024, 5, 6), QTime(14, 37, 25));

// Reads the four date and time editors in the order start date, start time, end date, end time,
// the order every expected QStringList in this file follows.
QStringList shown(DateTimeDialog& dialog) {
    QStringList out;
    for (const char* field : {"DataInicial", "HoraInicial", "DataFinal", "HoraFinal"})
        out << dialog.editor(QString::fromLatin1(field))->text();
    return out;
}

// Formats a returned record in the same order and formats as shown(), so a result and the editors
// can be compared against one list.
QStringList texts(const MDateTime& r) {
    return {r.DataInicial.toString("dd/MM/yyyy"), r.HoraInicial.toString("hh:mm"),
            r.DataFinal.toString("dd/MM/yyyy"), r.HoraFinal.toString("hh:mm")};
}

} // namespace

// The interval dialog of the listings and the period title they print.
class TestDateTimeDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Holds the queued answers for prompts the dialog raises; m_scope installs it for one test and
    // is released in cleanup before the database.
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;

    // Shown and activated so focus changes and simulated key presses reach the editors; the clock
    // lambda pins "now" to kNow.
    std::unique_ptr<DateTimeDialog> dialog(const IntervalStartHooks& hooks = {}) {
        auto d = std::make_unique<DateTimeDialog>(*m_dm, hooks, [] { return kNow; });
        d->show();
        d->activateWindow();
        return d;
    }
    // Types `text` over an editor's value and presses Enter, as the user does.
    static void type(DateTimeDialog& d, const QString& field, const QString& text) {
        QLineEdit* edit = d.editor(field);
        edit->setFocus();
        // Selecting first makes typed text replace the old value; for empty text, Delete removes
        // the selection instead.
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private slots:
    // Each test uses its own database file, so rows inserted here never collide with an earlier
    // test's rows.
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("interval.ABS"))));
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q,
                                  "INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, "
                                  "ESP_ESPECIALIDADE) VALUES (?, ?)",
                                  true, {"000001", "Clínica"}));
        QVERIFY(m_dm->ProcessaSQL(
            q,
            "INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, "
            "MED_MEDICO) VALUES (?, ?, ?), (?, ?, ?)",
            true, {"000001", "000001", "Dra. Rita", "000002", "000001", "Dr. João"}));
        // Answers queued by the previous test are dropped before the new scope is installed.
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
    }
    // An answer still queued means the dialog asked fewer questions than the test expected; this
    // is checked before the scope is removed.
    void cleanup() {
        QVERIFY(m_script.unanswered().isEmpty());
        m_scope.reset();
        m_dm.reset();
    }

    // Checks each editor's name, maximum length and bold caption, with only Nome read-only, and
    // checks the defaults: start is now to the minute, and end is the same day at 23:59.
    void fieldsAndDefaults() {
        auto d = dialog();
        QCOMPARE(d->windowTitle(), "Intervalo de Tempo");
        QVERIFY(d->isModal());
        const QList<std::tuple<QString, int, QString>> fields = {
            {"Codigo", 9, "Código"},
            {"Nome", 40, "Profissional"},
            {"DataInicial", 10, "Data Inicial"},
            {"HoraInicial", 5, "Hora"},
            {"DataFinal", 10, "Data Final"},
            {"HoraFinal", 5, "Hora"}};
        for (const auto& [field, width, caption] : fields) {
            QVERIFY2(d->editor(field) != nullptr, qPrintable(field));
            QCOMPARE(d->editor(field)->maxLength(), width);
            QCOMPARE(d->label(field)->text(), caption);
            QVERIFY(d->label(field)->font().bold());
            QCOMPARE(d->editor(field)->isReadOnly(), field == "Nome");
        }
        QCOMPARE(d->font().family(), "Courier New");
        QCOMPARE(d->font().pointSize(), 8);
        QCOMPARE(shown(*d), QStringList({"06/05/2024", "14:37", "06/05/2024", "23:59"}));
        QVERIFY(d->editor("Codigo")->text().isEmpty());
        QVERIFY(d->editor("Nome")->text().isEmpty());
    }

    // When both hooks give a start, the consultations one wins: the row with both true expects
    // code 000001 and 03/05/2024. That start keeps now's time of 14:37. The board start alone
    // begins at 00:00 of its date.
    void startFromHooks_data() {
        QTest::addColumn<bool>("consultations");
        QTest::addColumn<bool>("board");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("neither") << false << false << ""
                                 << "" << QStringList{"06/05/2024", "14:37", "06/05/2024", "23:59"};
        QTest::newRow("consultations")
            << true << true << "000001"
            << "Dra. Rita" << QStringList{"03/05/2024", "14:37", "06/05/2024", "23:59"};
        QTest::newRow("board") << false << true << "000002"
                               << "Dr. João"
                               << QStringList{"10/05/2024", "00:00", "10/05/2024", "23:59"};
    }
    void startFromHooks() {
        QFETCH(bool, consultations);
        QFETCH(bool, board);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QStringList, values);
        // Each hook returns a fixed start only when its row's flag is set, and nullopt otherwise.
        IntervalStartHooks hooks;
        hooks.consultations = [consultations]() -> std::optional<IntervalStart> {
            if (!consultations)
                return std::nullopt;
            return IntervalStart{"000001", QDate(2024, 5, 3)};
        };
        hooks.board = [board]() -> std::optional<IntervalStart> {
            if (!board)
                return std::nullopt;
            return IntervalStart{"000002", QDate(2024, 5, 10)};
        };
        auto d = dialog(hooks);
        QCOMPARE(d->editor("Codigo")->text(), code);
        QCOMPARE(d->editor("Nome")->text(), name);
        QCOMPARE(shown(*d), values);
    }

    // Enter on the code looks up the professional's name and moves focus past the read-only name
    // box; an unknown code such as 000009 empties the name.
    void enterMovesOn() {
        auto d = dialog();
        type(*d, "Codigo", "000002");
        QCOMPARE(d->editor("Nome")->text(), "Dr. João");      // the typed code's professional
        QCOMPARE(d->focusWidget(), d->editor("DataInicial")); // the read-only name is skipped
        type(*d, "Codigo", "000009");
        QVERIFY(d->editor("Nome")->text().isEmpty());
    }

    // The pick button hands the current code text to pickProfessional. A returned code replaces
    // the editor's text and its name is looked up, while nullopt leaves the code as it was.
    void pickedProfessional() {
        auto d = dialog();
        QString asked;
        d->pickProfessional = [&asked](const QString& code) -> std::optional<QString> {
            asked = code;
            return QStringLiteral("000001");
        };
        d->editor("Codigo")->setText("0000");
        d->pickButton()->click();
        QCOMPARE(asked, "0000");
        QCOMPARE(d->editor("Codigo")->text(), "000001");
        QCOMPARE(d->editor("Nome")->text(), "Dra. Rita");
        d->pickProfessional = [](const QString&) -> std::optional<QString> {
            return std::nullopt;
        };
        d->pickButton()->click();
        QCOMPARE(d->editor("Codigo")->text(), "000001");
    }

    // An end earlier than the start is reset to the start: typing 10:00 into HoraFinal against
    // 14:37 gives an end of 06/05/2024 14:37. Moving the start past the end, as in 07/05/2024,
    // carries the end along with it. An equal or later end is kept.
    void invertedEndRestored_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("end time earlier")
            << "HoraFinal"
            << "10:00" << QStringList{"06/05/2024", "14:37", "06/05/2024", "14:37"};
        QTest::newRow("end date earlier")
            << "DataFinal"
            << "05/05/2024" << QStringList{"06/05/2024", "14:37", "06/05/2024", "14:37"};
        QTest::newRow("start after the end")
            << "DataInicial"
            << "07/05/2024" << QStringList{"07/05/2024", "14:37", "07/05/2024", "14:37"};
        QTest::newRow("end equal kept")
            << "HoraFinal"
            << "14:37" << QStringList{"06/05/2024", "14:37", "06/05/2024", "14:37"};
        QTest::newRow("end later kept")
            << "HoraFinal"
            << "18:00" << QStringList{"06/05/2024", "14:37", "06/05/2024", "18:00"};
    }
    void invertedEndRestored() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QStringList, values);
        auto d = dialog();
        type(*d, field, text);
        QCOMPARE(shown(*d), values);
        QVERIFY(d->isVisible()); // the dialog stays open, silently corrected
    }

    // On OK, an empty start time takes now's 14:37, an empty end date takes the start date, and an
    // empty end time becomes the start plus one minute. The date rolls over when needed, so
    // 31/12/2024 23:59 gives 01/01/2025 00:00.
    void fillInsOnOk_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("all empty") << QStringList{"", "", "", ""}
                                   << QStringList{"06/05/2024", "14:37", "06/05/2024", "14:38"};
        QTest::newRow("empty end time")
            << QStringList{"06/05/2024", "09:00", "06/05/2024", ""}
            << QStringList{"06/05/2024", "09:00", "06/05/2024", "09:01"};
        QTest::newRow("empty end date")
            << QStringList{"06/05/2024", "09:00", "", "18:00"}
            << QStringList{"06/05/2024", "09:00", "06/05/2024", "18:00"};
        QTest::newRow("empty start time")
            << QStringList{"06/05/2024", "", "07/05/2024", "08:00"}
            << QStringList{"06/05/2024", "14:37", "07/05/2024", "08:00"};
        QTest::newRow("last minute carried into the next day")
            << QStringList{"31/12/2024", "23:59", "31/12/2024", ""}
            << QStringList{"31/12/2024", "23:59", "01/01/2025", "00:00"};
        QTest::newRow("kept") << QStringList{"01/05/2024", "08:00", "06/05/2024", "18:00"}
                              << QStringList{"01/05/2024", "08:00", "06/05/2024", "18:00"};
    }
    void fillInsOnOk() {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, values);
        auto d = dialog();
        const QStringList fields = {"DataInicial", "HoraInicial", "DataFinal", "HoraFinal"};
        // Written straight into the boxes: the fill-ins alone must make the record whole.
        for (int i = 0; i < fields.size(); ++i)
            d->editor(fields[i])->setText(typed[i]);
        d->editor("Codigo")->setText("000001");
        std::optional<MDateTime> result;
        // run() blocks in its own event loop, so the click is queued to fire once that loop is
        // running; using the dialog as context ties the timer to the dialog's life.
        QTimer::singleShot(0, d.get(), [&d] { d->okButton()->click(); });
        result = d->run();
        QVERIFY(result.has_value());
        QCOMPARE(texts(*result), values);
        QCOMPARE(result->Codigo, "000001");
        // The fill-ins are written back into the editors as well as into the returned record.
        QCOMPARE(shown(*d), values);
    }

    void unreadableValueRefused_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("date") << "DataFinal"
                              << "31/02/2024"
                              << "Data inválida no campo \"Data Final\": 31/02/2024";
        QTest::newRow("time") << "HoraInicial"
                              << "25:00"
                              << "Hora inválida no campo \"Hora\": 25:00";
    }
    // An impossible date such as 31/02/2024, or a time such as 25:00, raises one message naming
    // the field by its caption and quoting the text. After it, the dialog stays open with the text
    // untouched.
    void unreadableValueRefused() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        auto d = dialog();
        d->editor(field)->setText(text);
        // The answer is queued before the click, so the message finds it when shown; cleanup then
        // confirms it was consumed.
        m_script.answerMessage(mrOk);
        d->okButton()->click();
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text, message);
        QVERIFY(d->isVisible());
        QCOMPARE(d->editor(field)->text(), text); // never replaced behind the user's back
    }

    void cancelReturnsNothing_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("closing") << true;
    }
    // Both the Cancelar button and closing the window make run() return no value; the action is
    // queued for the same reason as in fillInsOnOk.
    void cancelReturnsNothing() {
        QFETCH(bool, close);
        auto d = dialog();
        QCOMPARE(d->cancelButton()->text(), "Cancelar");
        QTimer::singleShot(0, d.get(), [&d, close] {
            if (close)
                d->close();
            else
                d->cancelButton()->click();
        });
        QVERIFY(!d->run().has_value());
    }

    // An editor holding the focus as the dialog goes away reports its last value.
    void destroyedWithFocus_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("code") << "Codigo";
        QTest::newRow("end time") << "HoraFinal";
    }
    // The window must be active first, since QApplication::focusWidget reports only the active
    // window's focus. After the dialog is destroyed, no widget may keep the focus.
    void destroyedWithFocus() {
        QFETCH(QString, field);
        auto d = dialog();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        d->editor(field)->setFocus();
        QCOMPARE(QApplication::focusWidget(), d->editor(field));
        d.reset();
        QVERIFY(QApplication::focusWidget() == nullptr);
    }

    // registerPeriodTitle adds a "PreencherTitulo" action to the controller that builds
    // period.titulo from period.interval when triggered. Because the second trigger reflects the
    // changed interval, the values are read at trigger time. Times use a 12-hour clock, so 14:00
    // prints as 02:00 PM and 00:05 as 12:05 AM.
    void periodTitleAction() {
        TComponentes controller;
        ListingPeriod period;
        registerPeriodTitle(controller, period);
        QAction* action = controller.action("PreencherTitulo");
        QVERIFY(action != nullptr);
        QVERIFY(action->isEnabled());
        period.interval.DataInicial = QDate(2020, 12, 24);
        period.interval.HoraInicial = QTime(8, 0);
        period.interval.DataFinal = QDate(2020, 12, 24);
        period.interval.HoraFinal = QTime(14, 0);
        action->trigger();
        QCOMPARE(period.titulo, "Período de 08:00 AM de 24/12/2020 até 02:00 PM de 24/12/2020");
        period.interval.HoraFinal = QTime(0, 5);
        period.interval.DataFinal = QDate(2020, 12, 25);
        action->trigger();
        QCOMPARE(period.titulo, "Período de 08:00 AM de 24/12/2020 até 12:05 AM de 25/12/2020");
    }
};

// The generated moc file is included because the Q_OBJECT test class is defined in this source
// file.
TAVORINE_TEST_MAIN(TestDateTimeDialog)
#include "tst_datetimedialog.moc"
