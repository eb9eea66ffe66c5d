#pragma once

#include "utilities/photo/framesource.h"

#include <QDialog>
#include <QImage>

#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QStackedWidget;

// The camera window "Captura de Imagem": a device list, "&Exibir" (live picture),
// "Con&gelar" (a still), "Ca&pturar" (take the still and close) and "&Cancelar". The device is
// released on every way out.
class TCapturaCamera : public QDialog {
    Q_OBJECT

public:
    TCapturaCamera(FrameSource& source, QWidget* parent = nullptr);
    ~TCapturaCamera() override;

    // The still taken by "Ca&pturar" (null otherwise).
    QImage captured() const { return m_captured; }
    QAction* action(const QString& name) const;
    QComboBox* deviceList() const { return m_devices; }

    void done(int result) override;

private:
    void connectDevice();
    void exibir();
    void congelar();
    void capturar();
    void stillReady(const QImage& still);
    void failed();
    void fillDevices();
    void setButtons(bool exibir, bool congelar, bool capturar);

    FrameSource& m_source;
    QComboBox* m_devices = nullptr;
    QStackedWidget* m_view = nullptr;
    QLabel* m_still = nullptr;
    QAction* m_exibir = nullptr;
    QAction* m_congelar = nullptr;
    QAction* m_capturar = nullptr;
    QImage m_frozen;
    QImage m_captured;
    bool m_waitingStill = false;
};

// CapturaCamera: the camera window over `source`, placed at `mainWindow`'s top-left corner (or
// centred without one). The captured frame, or nothing: no camera (the user is told, no
// window), cancelled or closed.
std::optional<QImage> CapturaCamera(FrameSource& source, QWidget* mainWindow = nullptr);

QString noCameraMessage();
QString cameraFailedMessage();
