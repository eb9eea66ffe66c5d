#pragma once

#include "utilities/photo/framesource.h"

#include <QMediaDevices>
#include <QPointer>

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoWidget;

// The system's cameras through Qt Multimedia (GStreamer on Linux): QCamera into a capture
// session drawn in a QVideoWidget; stills from QImageCapture::capture(), kept in memory only.
class QtCameraSource : public FrameSource {
    Q_OBJECT

public:
    explicit QtCameraSource(QObject* parent = nullptr);
    ~QtCameraSource() override;

    QList<Device> devices() const override;
    void select(const QString& id) override;
    bool start() override;
    void freeze() override;
    void stop() override;
    bool active() const override;
    QWidget* createPreview(QWidget* parent) override;

private:
    QMediaDevices m_mediaDevices;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_capture;
    QPointer<QVideoWidget> m_preview;
    QString m_selected;
};
