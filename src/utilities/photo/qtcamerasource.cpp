/*
 * Implements FrameSource over Qt Multimedia. One capture session lasts for the whole object. Every
 * start gives it a new QCamera and QImageCapture, and every stop removes them, so each start
 * begins from a released device. Camera errors and captured images are passed on as failed and
 * stillReady.
 */
#include "utilities/photo/qtcamerasource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QVideoWidget>

QtCameraSource::QtCameraSource(QObject* parent)
    : FrameSource(parent)
    , m_session(std::make_unique<QMediaCaptureSession>()) {
    // Changes to the system's video inputs are passed on as devicesChanged.
    connect(&m_mediaDevices, &QMediaDevices::videoInputsChanged, this,
            &FrameSource::devicesChanged);
}

QtCameraSource::~QtCameraSource() {
    stop();
}

QList<FrameSource::Device> QtCameraSource::devices() const {
    QList<Device> out;
    for (const QCameraDevice& d : QMediaDevices::videoInputs())
        out.append({QString::fromLatin1(d.id()), d.description()});
    return out;
}

void QtCameraSource::select(const QString& id) {
    stop();
    m_selected = id;
}

bool QtCameraSource::start() {
    stop();
    QCameraDevice device;
    // The id is looked up again at each start, so a device unplugged since select makes start
    // return false.
    for (const QCameraDevice& d : QMediaDevices::videoInputs())
        if (QString::fromLatin1(d.id()) == m_selected)
            device = d;
    if (device.isNull())
        return false;
    m_camera = std::make_unique<QCamera>(device);
    m_capture = std::make_unique<QImageCapture>();
    m_session->setCamera(m_camera.get());
    m_session->setImageCapture(m_capture.get());
    // The preview exists only after createPreview. The QPointer skips it once the widget is
    // destroyed.
    if (m_preview)
        m_session->setVideoOutput(m_preview.data());
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error) {
        if (error != QCamera::NoError)
            emit failed();
    });
    connect(m_capture.get(), &QImageCapture::imageCaptured, this,
            [this](int, const QImage& still) { emit stillReady(still); });
    connect(m_capture.get(), &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString&) { emit failed(); });
    m_camera->start();
    // Only an error at once counts here; later errors come through errorOccurred as failed.
    return m_camera->error() == QCamera::NoError;
}

void QtCameraSource::freeze() {
    // With no camera, or a capture that is not ready, failed is sent at once, so a window waiting
    // for a still always gets an answer.
    if (!m_capture || !m_capture->isReadyForCapture()) {
        emit failed();
        return;
    }
    m_capture->capture();
}

void QtCameraSource::stop() {
    if (m_camera)
        m_camera->stop();
    // The objects are detached from the session before they are destroyed. The session and the
    // preview stay for the next start.
    m_session->setCamera(nullptr);
    m_session->setImageCapture(nullptr);
    m_capture.reset();
    m_camera.reset();
}

bool QtCameraSource::active() const {
    return m_camera && m_camera->isActive();
}

QWidget* QtCameraSource::createPreview(QWidget* parent) {
    m_preview = new QVideoWidget(parent);
    m_preview->setObjectName(QStringLiteral("VideoWindow"));
    return m_preview;
}
