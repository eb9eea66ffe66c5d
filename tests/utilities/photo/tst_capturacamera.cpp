#include "core/scriptedinteraction.h"
#include "utilities/photo/capturacamera.h"
#include "utilities/photo/qtcamerasource.h"

#include "support/testmain.h"
#include "utilities/screenshot.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>

// Frames made by the test: each still is a picture of its own colour, numbered in order.
class GeneratedFrames : public FrameSource {
public:
    QList<Device> list = {{"cam0", "Câmera integrada"}, {"cam1", "USB Camera"}};
    QString selected;
    bool running = false;
    bool refuseStart = false;
    int stills = 0;
    int stops = 0;

    static QRgb colourOf(int n) { return QColor::fromHsv((n * 70) % 360, 255, 255).rgb(); }

    QList<Device> devices() const override { return list; }
    void select(const QString& id) override {
        stop();
        selected = id;
    }
    bool start() override {
        if (refuseStart)
            return false;
        running = true;
        return true;
    }
    void freeze() override {
        QImage still(640, 480, QImage::Format_RGB32);
        still.fill(colourOf(++stills));
        running = false;
        // As a real capture: the still arrives later.
        QMetaObject::invokeMethod(
            this, [this, still] { emit stillReady(still); }, Qt::QueuedConnection);
    }
    void stop() override {
        running = false;
        ++stops;
    }
    bool active() const override { return running; }
    QWidget* createPreview(QWidget* parent) override { return new QLabel(parent); }
};

class TestCapturaCamera : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;

    QStringList told() const {
        QStringList out;
        for (const auto& q : m_script.asked())
            out << q.message.text;
        return out;
    }

    // Exibir, Congelar, Capturar enabled, as "EXC" letters ("-" for disabled).
    static QString buttons(const TCapturaCamera& w) {
        QString out;
        for (const char* name : {"CAMExibir", "CAMCongelar", "CAMCapturar"})
            out += w.action(QString::fromLatin1(name))->isEnabled() ? QChar(name[3]) : QChar('-');
        return out;
    }

private slots:
    void init() { m_script.clear(); }

    // The window's controls as the clinic knows them.
    void controls() {
        GeneratedFrames source;
        TCapturaCamera w(source);
        QCOMPARE(w.windowTitle(), QStringLiteral("Captura de Imagem"));
        QCOMPARE(w.action("CAMExibir")->text(), QStringLiteral("&Exibir"));
        QCOMPARE(w.action("CAMCongelar")->toolTip(), QStringLiteral("Congela a imagem da câmera"));
        QCOMPARE(w.action("CAMCapturar")->text(), QStringLiteral("Ca&pturar"));
        QCOMPARE(w.deviceList()->count(), 2);
        QCOMPARE(w.deviceList()->currentText(), QStringLiteral("Câmera integrada"));
        QCOMPARE(source.selected, QStringLiteral("cam0"));
        auto* cancel = w.findChild<QToolButton*>("BtnCancelar");
        QCOMPARE(cancel->geometry(), QRect(390, 27, 96, 25));
        QCOMPARE(w.findChild<QStackedWidget*>()->geometry(), QRect(0, 55, 487, 400));
        QCOMPARE(buttons(w), QStringLiteral("E--"));
    }

    // Exibir, Congelar, Exibir, Congelar, Capturar: the second still is taken and the camera is
    // released.
    void showFreezeShowFreezeCapture() {
        GeneratedFrames source;
        TCapturaCamera w(source);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.action("CAMExibir")->trigger();
        QVERIFY(source.running);
        QCOMPARE(buttons(w), QStringLiteral("-C-"));
        w.action("CAMCongelar")->trigger();
        QTRY_COMPARE(buttons(w), QStringLiteral("E-C"));
        QVERIFY(!w.findChild<QLabel*>("Still")->pixmap().isNull());
        saveScreenshot(w, QStringLiteral("camera_frozen"));
        w.action("CAMExibir")->trigger();
        QCOMPARE(buttons(w), QStringLiteral("-C-"));
        w.action("CAMCongelar")->trigger();
        QTRY_COMPARE(buttons(w), QStringLiteral("E-C"));
        const int stopsBefore = source.stops;
        w.action("CAMCapturar")->trigger();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.captured().pixel(1, 1), GeneratedFrames::colourOf(2));
        QVERIFY(!source.active());
        QVERIFY(source.stops > stopsBefore);
    }

    // Cancelar and the close box give nothing and release the camera.
    void leavingWithoutPicture_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("close box") << true;
    }
    void leavingWithoutPicture() {
        QFETCH(bool, closeBox);
        GeneratedFrames source;
        TCapturaCamera w(source);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.action("CAMExibir")->trigger();
        w.action("CAMCongelar")->trigger();
        QTRY_COMPARE(buttons(w), QStringLiteral("E-C"));
        w.action("CAMExibir")->trigger();
        QVERIFY(source.running);
        if (closeBox)
            w.close();
        else
            QTest::mouseClick(w.findChild<QToolButton*>("BtnCancelar"), Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(w.captured().isNull());
        QVERIFY(!source.running);
    }

    // Another device: bound at once, the live picture stopped; an unplugged device gives way
    // to the first one left.
    void deviceChange() {
        GeneratedFrames source;
        TCapturaCamera w(source);
        w.action("CAMExibir")->trigger();
        w.deviceList()->setCurrentIndex(1);
        QCOMPARE(source.selected, QStringLiteral("cam1"));
        QVERIFY(!source.running);
        QCOMPARE(buttons(w), QStringLiteral("E--"));
        source.list.removeAt(1);
        emit source.devicesChanged();
        QCOMPARE(w.deviceList()->count(), 1);
        QCOMPARE(source.selected, QStringLiteral("cam0"));
        QCOMPARE(buttons(w), QStringLiteral("E--"));
    }

    // A camera that cannot start, or fails while showing: told, released, Exibir offered again.
    void failure() {
        ScopedInteraction scope(&m_script);
        GeneratedFrames source;
        TCapturaCamera w(source);
        source.refuseStart = true;
        w.action("CAMExibir")->trigger();
        QCOMPARE(told(), QStringList{cameraFailedMessage()});
        QCOMPARE(buttons(w), QStringLiteral("E--"));
        source.refuseStart = false;
        w.action("CAMExibir")->trigger();
        emit source.failed(); // unplugged while showing
        QVERIFY(!source.running);
        QCOMPARE(told().size(), 2);
        QCOMPARE(buttons(w), QStringLiteral("E--"));
        QCOMPARE(cameraFailedMessage(),
                 QStringLiteral("Não foi possível usar a câmera selecionada."));
    }

    // The whole routine: placed at the main window's corner, the frame returned.
    void capturaCameraReturnsTheFrame() {
        GeneratedFrames source;
        QWidget mainWindow;
        mainWindow.setGeometry(120, 90, 800, 600);
        mainWindow.show();
        QPoint placed;
        QTimer::singleShot(0, this, [&] {
            auto* w = qobject_cast<TCapturaCamera*>(QApplication::activeModalWidget());
            if (w == nullptr)
                return;
            placed = w->pos();
            w->action("CAMExibir")->trigger();
            w->action("CAMCongelar")->trigger();
            QTimer::singleShot(50, w, [w] { w->action("CAMCapturar")->trigger(); });
        });
        const std::optional<QImage> frame = CapturaCamera(source, &mainWindow);
        QVERIFY(frame.has_value());
        QCOMPARE(frame->pixel(0, 0), GeneratedFrames::colourOf(1));
        QCOMPARE(placed, mainWindow.frameGeometry().topLeft());
        QVERIFY(!source.running);
    }

    void noDevice() {
        ScopedInteraction scope(&m_script);
        GeneratedFrames source;
        source.list.clear();
        QVERIFY(!CapturaCamera(source).has_value());
        QCOMPARE(told(), QStringList{QStringLiteral("Nenhuma câmera foi detectada, verifique se "
                                                    "está conectada e configurada.")});
        QVERIFY(source.selected.isEmpty()); // no window was made
    }

    // The real Qt Multimedia source. This is the only case it can be tested in here: CI
    // machines have no video device, and Qt 6.4 cannot feed generated frames into a capture
    // session; the windows above run on GeneratedFrames.
    void realCamerasNoneAttached() {
        QtCameraSource source;
        if (!source.devices().isEmpty())
            QSKIP("a camera is attached to this machine");
        ScopedInteraction scope(&m_script);
        QVERIFY(!CapturaCamera(source).has_value());
        QCOMPARE(told(), QStringList{noCameraMessage()});
    }
};

TAVORINE_TEST_MAIN(TestCapturaCamera)
#include "tst_capturacamera.moc"
