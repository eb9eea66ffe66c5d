/*
 * Tests the application's dialogs through the real Qt interaction: timed message boxes, default
 * and Escape answers, the group-box and input-box dialogs, the progress window and the calculator.
 * Most dialogs are modal, so each test queues a check with whenShown before making the blocking
 * call. The polling timer then fires inside the dialog's own event loop, inspects or clicks
 * widgets found by object name, and the blocking call returns the answer for the assertions.
 * initTestCase installs the Portuguese captions and the Qt interaction, and cleanupTestCase
 * removes the interaction.
 */
#include "core/listcomp.h"
#include "core/traduz.h"
#include "ui/busylamp.h"
#include "ui/calculatorwindow.h"
#include "ui/captiontranslator.h"
#include "ui/groupboxwindow.h"
#include "ui/progresswindow.h"
#include "ui/qtinteraction.h"

#include "support/testmain.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

namespace {

// Runs `check` on the modal dialog as soon as it is shown.
void whenShown(const std::function<void(QWidget*)>& check) {
    // Polling is needed because the call that opens the dialog does not return until it closes;
    // the timer has no parent and deletes itself once a dialog is found.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, check] {
        if (QWidget* w = QApplication::activeModalWidget(); w != nullptr && w->isVisible()) {
            // The timer is stopped before calling check, so the check runs once even if it opens
            // or closes dialogs itself.
            poll->stop();
            poll->deleteLater();
            check(w);
        }
    });
    poll->start();
}

QPushButton* buttonNamed(QWidget* w, const char* name) {
    // Buttons are found by object name, so the lookups do not depend on the translated captions.
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

class TestDialogWindows : public QObject {
    Q_OBJECT

    QtInteraction m_ui;

private slots:
    void initTestCase() {
        installPortugueseCaptions();
        CaptionTranslator::install();
        setInteraction(&m_ui);
    }
    void cleanupTestCase() { setInteraction(nullptr); }

    void countdownClosesWithNo() {
        // A "second" is shortened for the test; the elapsed check below treats it as 100 ms.
        m_ui.setSecondLength(100);
        QString focused;
        QString initialText;
        QStringList shown;
        QString title;
        whenShown([&](QWidget* w) {
            title = w->windowTitle();
            focused = w->focusWidget() != nullptr ? w->focusWidget()->objectName() : QString();
            auto* label = w->findChild<QLabel*>(QStringLiteral("Message"));
            initialText = label->text();
            auto* timer2 = w->findChild<QTimer*>(QStringLiteral("Timer2"));
            // Records the label text on each Timer2 tick; the label is the context object, so the
            // connection ends when the dialog is destroyed.
            QObject::connect(timer2, &QTimer::timeout, label,
                             [&shown, label] { shown.append(label->text()); });
        });
        QElapsedTimer clock;
        clock.start();
        const int result =
            ExibeMensagem(QStringLiteral("Fechar o caixa?"), mtConfirmation, mbYesNo, 5);
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(result, int(mrNo));
        QCOMPARE(title, QStringLiteral("Confirme"));
        QCOMPARE(focused, QStringLiteral("No"));
        QCOMPARE(initialText, QStringLiteral("Fechar o caixa?"));
        // Five countdown seconds plus one, at 100 ms each, give at least 600 ms.
        QVERIFY2(elapsed >= 600, qPrintable(QString::number(elapsed))); // (5 + 1) s of 100 ms
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first(), QString::fromUtf8("Esta mensagem se fechará automaticamente em 5 "
                                                  "segundo(s).\nFechar o caixa?"));
        // Each later tick shows one second less.
        for (qsizetype i = 1; i < shown.size(); ++i)
            QCOMPARE(shown[i], countdownText(5 - int(i), QStringLiteral("Fechar o caixa?")));
    }

    void zeroSecondsNeverCloses() {
        // With 10 ms seconds, a countdown would end well within the 300 ms wait below, so an open
        // box shows that 0 means no countdown.
        m_ui.setSecondLength(10);
        bool stillOpen = false;
        bool hasTimers = true;
        QStringList captions;
        whenShown([&](QWidget* w) {
            hasTimers = w->findChild<QTimer*>(QStringLiteral("Timer1")) != nullptr;
            for (const char* name : {"OK", "Cancel"})
                captions.append(buttonNamed(w, name)->text());
            // After 300 ms, records whether the box is still shown and then answers OK, so the
            // call returns.
            QTimer::singleShot(300, w, [&stillOpen, w] {
                stillOpen = w->isVisible();
                buttonNamed(w, "OK")->click();
            });
        });
        QCOMPARE(ExibeMensagem(QStringLiteral("Aviso"), mtWarning, mbOKCancel, 0), int(mrOk));
        QVERIFY(stillOpen);
        QVERIFY(!hasTimers);
        QCOMPARE(captions, QStringList({QStringLiteral("&OK"), QStringLiteral("&Cancelar")}));
    }

    void escapeAnswersCancelOrNo() {
        // With Cancel among the buttons, Escape answers Cancel; the next call has only Yes and No,
        // and Escape answers No.
        whenShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QCOMPARE(ExibeMensagem(QStringLiteral("?"), mtConfirmation, mbYesNo | mbCancel),
                 int(mrCancel));
        whenShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QCOMPARE(ExibeMensagem(QStringLiteral("?"), mtConfirmation, mbYesNo), int(mrNo));
    }

    // A question that names its default: Enter answers that button (No for a question whose
    // safe answer is No); without one, Yes stays the default.
    void messageDefaultButton_data() {
        QTest::addColumn<int>("defaultResult");
        QTest::addColumn<int>("expected");
        QTest::newRow("named No") << int(mrNo) << int(mrNo);
        // mrNone names no default, so Return gives Yes.
        QTest::newRow("none") << int(mrNone) << int(mrYes);
    }
    void messageDefaultButton() {
        QFETCH(int, defaultResult);
        QFETCH(int, expected);
        whenShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
        // The request is built directly so that defaultResult can be set.
        MessageRequest r;
        r.text = QStringLiteral("Excluir?");
        r.kind = mtConfirmation;
        r.buttons = mbYesNo;
        r.defaultResult = defaultResult;
        QCOMPARE(interaction().message(r), expected);
    }

    void timerBoxAnswersTheFocusedButton_data() {
        QTest::addColumn<int>("defButton");
        QTest::addColumn<QString>("moveFocusTo");
        QTest::addColumn<int>("expected");
        QTest::newRow("default No") << int(mrNo) << QString() << int(mrNo);
        QTest::newRow("default Yes") << int(mrYes) << QString() << int(mrYes);
        // The focus moved by the user wins over the default of No.
        QTest::newRow("user moved focus") << int(mrNo) << QStringLiteral("Yes") << int(mrYes);
    }
    void timerBoxAnswersTheFocusedButton() {
        QFETCH(int, defButton);
        QFETCH(QString, moveFocusTo);
        QFETCH(int, expected);
        m_ui.setSecondLength(30);
        bool barVisible = false;
        int barMax = 0;
        whenShown([&](QWidget* w) {
            auto* bar = w->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
            barVisible = bar->isVisible();
            barMax = bar->maximum();
            // Focus is moved inside the check, while the box is counting down, so the answer comes
            // from the focused button.
            if (!moveFocusTo.isEmpty())
                w->findChild<QPushButton*>(moveFocusTo)->setFocus();
        });
        // A 20-second box at 30 ms per second; the bar's maximum is expected to equal the 20
        // seconds.
        const int result = MessageBoxTimer(
            QStringLiteral("O Windows está sendo encerrado. Fechar?"), QStringLiteral("Tavorine"),
            defButton, true, 20, mbYesNo, mtConfirmation);
        QCOMPARE(result, expected);
        QVERIFY(barVisible);
        QCOMPARE(barMax, 20);
    }

    void groupBoxGeometryRules() {
        const GroupBoxGeometry none = groupBoxGeometry({}, true);
        const GroupBoxGeometry one = groupBoxGeometry({QStringLiteral("Única")}, true);
        // With no option or one option, the group keeps the same fixed rectangle and the client
        // size is the same.
        QCOMPARE(none.radioGroup, QRect(6, 8, 198, 40));
        QCOMPARE(one.radioGroup, QRect(6, 8, 198, 40));
        QCOMPARE(one.client, none.client);

        const QStringList three = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        const GroupBoxGeometry g3 = groupBoxGeometry(three, true);
        QCOMPARE(g3.radioGroup.height(), 80);
        QCOMPARE(g3.okButton.top(), 95);
        // QRect::right() is left + width - 1, hence the +1 terms: the Cancel button ends 5 px past
        // the group, and a 7 px gap separates it from OK.
        QCOMPARE(g3.cancelButton.right() + 1, g3.radioGroup.right() + 1 + 5);
        QCOMPARE(g3.cancelButton.left() - (g3.okButton.right() + 1), 7);
        QVERIFY(g3.client.width() > g3.cancelButton.right());
        QVERIFY(g3.client.height() > g3.okButton.bottom());

        const QStringList wide = {QString(30, QLatin1Char('x')), QStringLiteral("y")};
        // A 30-character option widens the group to 300 px when the flag is true and to 270 px
        // when it is false.
        QCOMPARE(groupBoxGeometry(wide, true).radioGroup.width(), 300);
        QCOMPARE(groupBoxGeometry(wide, false).radioGroup.width(), 270);
    }

    void groupBoxWindowChooses() {
        TComponentes controller;
        int options = 0;
        int groupHeight = 0;
        QString title;
        whenShown([&](QWidget* w) {
            title = w->windowTitle();
            options = int(w->findChildren<QRadioButton*>().size());
            groupHeight = w->findChild<QWidget*>(QStringLiteral("RadioGroup"))->height();
            // Clicking the fourth radio button (index 3) is expected to store 3 in
            // controller.GBDItem1, the field matching the last argument 1.
            w->findChildren<QRadioButton*>().at(3)->click();
            buttonNamed(w, "OK")->click();
        });
        QVERIFY(GroupBoxDialog(QStringLiteral("PrintCliOPC"), 0, 1));
        QCOMPARE(controller.GBDItem1, 3);
        QCOMPARE(title, QString::fromUtf8("Selecione a opção desejada!"));
        QCOMPARE(options, 10);
        QCOMPARE(groupHeight, 220);

        // Cancel returns false and leaves the earlier choice of 3 in place.
        whenShown([](QWidget* w) { buttonNamed(w, "Cancelar")->click(); });
        QVERIFY(!GroupBoxDialog(QStringLiteral("PrintCliOPC"), 0, 1));
        QCOMPARE(controller.GBDItem1, 3);

        whenShown([](QWidget* w) { buttonNamed(w, "OK")->click(); });
        // An unknown list name still opens the dialog; OK returns true and stores -1 in GBDItem2.
        QVERIFY(GroupBoxDialog(QStringLiteral("Inexistente"), 0, 2));
        QCOMPARE(controller.GBDItem2, -1);
    }

    void inputBoxWindow() {
        bool password = false;
        int maxLength = 0;
        whenShown([&](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>(QStringLiteral("Edit"));
            password = edit->echoMode() == QLineEdit::Password;
            maxLength = edit->maxLength();
            // The initial value is selected, so the typed text replaces "abc" instead of being
            // appended.
            QCOMPARE(edit->selectedText(), QStringLiteral("abc"));
            QTest::keyClicks(edit, QStringLiteral("segredo"));
            buttonNamed(w, "OK")->click();
        });
        QString value = QStringLiteral("abc");
        QVERIFY(InputBoxDialog(QStringLiteral("Senha"), QStringLiteral("Senha :"), QLatin1Char('*'),
                               QString(), value));
        QCOMPARE(value, QStringLiteral("segredo"));
        QVERIFY(password);
        QCOMPARE(maxLength, 255);

        whenShown([](QWidget* w) { buttonNamed(w, "Cancelar")->click(); });
        // Cancel returns false and leaves the value from the previous call unchanged.
        QVERIFY(!InputBoxDialog(QStringLiteral("Nome"), QStringLiteral("Nome:"), QChar(), QString(),
                                value));
        QCOMPARE(value, QStringLiteral("segredo"));
    }

    void platformDialogsArePortuguese() {
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("m"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Standard Qt message box buttons are expected to show the Portuguese captions installed
        // in initTestCase.
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Sim"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QString::fromUtf8("&Não"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("&Cancelar"));
    }

    void progressWindowDisablesAndCancels() {
        QMainWindow main;
        auto* lamp = new BusyLamp;
        main.statusBar()->addPermanentWidget(lamp);
        main.show();
        // The main window must be active so that the progress window's disabling of it can be
        // observed.
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));

        ShowDialogProgress(true, false);
        ProgressWindow* window = m_ui.progressWindow();
        QVERIFY(window != nullptr && window->isVisible());
        QVERIFY(window->cancelButton()->isVisible());
        // A cancellable progress window disables the main window and turns the status bar lamp
        // busy until it is closed.
        QVERIFY(!main.isEnabled());
        QVERIFY(lamp->isBusy());
        QVERIFY(!DialogProgressCancelled());
        interaction().progressSetLabel(QStringLiteral("Copiando..."));
        interaction().progressSetPosition(40);
        QCOMPARE(window->bar()->value(), 40);

        // Cancelling closes the window, re-enables the main window and clears the lamp.
        window->cancelButton()->click();
        QVERIFY(DialogProgressCancelled());
        QVERIFY(!interaction().progressVisible());
        QVERIFY(main.isEnabled());
        QVERIFY(!lamp->isBusy());
    }

    void progressWindowNotCancellable() {
        ShowDialogProgress(false, false);
        ProgressWindow* window = m_ui.progressWindow();
        QVERIFY(!window->cancelButton()->isVisibleTo(window));
        // close() returns false because the non-cancellable window refuses it; it stays visible
        // until CloseDialogProgress().
        QVERIFY(!window->close()); // the user cannot close it
        QVERIFY(interaction().progressVisible());
        CloseDialogProgress();
        QVERIFY(!interaction().progressVisible());

        int seen = -1;
        // The third argument is work run while the window is shown; afterwards the window is no
        // longer visible.
        ShowDialogProgress(false, true, [&] {
            interaction().progressSetPosition(70);
            seen = m_ui.progressWindow()->bar()->value();
        });
        QCOMPARE(seen, 70);
        QVERIFY(!interaction().progressVisible());
    }

    // The calculator window: its keys, the keyboard (the keypad's decimal key gives a comma),
    // copying the display and pasting a Brazilian amount.
    void calculatorWindow() {
        CalculatorWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // 200 + 10 % = gives 220, which is 200 plus ten per cent of 200.
        for (const char* key : {"2", "0", "0", "+", "1", "0", "%", "="})
            w.keyButton(QString::fromUtf8(key))->click();
        QCOMPARE(w.displayLabel()->text(), QStringLiteral("220"));
        QTest::keyClicks(&w, QStringLiteral("7/0"));
        QTest::keyClick(&w, Qt::Key_Return);
        // Dividing 7 by 0 shows the Portuguese message instead of a number; Escape then clears it.
        QCOMPARE(w.displayLabel()->text(), QStringLiteral("Não é possível dividir por zero"));
        QTest::keyClick(&w, Qt::Key_Escape);
        QTest::keyClick(&w, Qt::Key_1);
        // The keypad's decimal key enters a comma, giving 1,5.
        QTest::keyClick(&w, Qt::Key_Period, Qt::KeypadModifier);
        QTest::keyClick(&w, Qt::Key_5);
        QCOMPARE(w.displayLabel()->text(), QStringLiteral("1,5"));
        QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1,5"));
        QApplication::clipboard()->setText(QStringLiteral("R$ 1.234,56"));
        QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
        // Pasting drops the "R$ " prefix and keeps the Brazilian grouping and decimal comma.
        QCOMPARE(w.displayLabel()->text(), QStringLiteral("1.234,56"));
        w.keyButton(QStringLiteral("MS"))->click();
        QVERIFY(w.keyButton(QStringLiteral("MR"))->isEnabled());
    }
};

TAVORINE_TEST_MAIN(TestDialogWindows)
#include "tst_dialogwindows.moc"
