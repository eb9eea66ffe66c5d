#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

class QWidget;

// Where the camera window gets its pictures: the system's cameras through Qt Multimedia in the
// program, generated frames in tests. All calls and signals on the interface thread.
class FrameSource : public QObject {
    Q_OBJECT

public:
    struct Device {
        QString id;
        QString name; // as the system names it
    };

    using QObject::QObject;

    virtual QList<Device> devices() const = 0;
    // Binds the device (releasing the one before); the live picture is not running yet.
    virtual void select(const QString& id) = 0;
    // The live picture shows in the preview; false when the device cannot run.
    virtual bool start() = 0;
    // Takes a still of the live picture: stillReady() or failed() follows.
    virtual void freeze() = 0;
    // Stops the live picture and releases the device.
    virtual void stop() = 0;
    virtual bool active() const = 0;
    // The widget the live picture is drawn in, made once, owned by `parent`.
    virtual QWidget* createPreview(QWidget* parent) = 0;

signals:
    void stillReady(const QImage& still);
    // The device failed or went away while in use.
    void failed();
    void devicesChanged();
};
