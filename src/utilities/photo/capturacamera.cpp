/*
 * Builds the camera window over a FrameSource. Choosing a device calls select, Exibir calls start,
 * Congelar asks for a still that arrives later through stillReady, and Capturar keeps that still
 * and accepts. The stacked view shows page 0, the source's preview, or page 1, the still, and
 * setButtons keeps the three actions in step with it. m_waitingStill ties each freeze to its one
 * answer. Both done and the destructor stop the source.
 */
#include "utilities/photo/capturacamera.h"

#include "core/traduz.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>

QString noCameraMessage() {
    return QStringLiteral(
        "Nenhuma câmera foi detectada, verifique se está conectada e configurada.");
}

QString cameraFailedMessage() {
    return QStringLiteral("Não foi possível usar a câmera selecionada.");
}

namespace {

constexpr int ButtonWidth = 96;
constexpr int ButtonHeight = 25;
constexpr int ButtonTop = 27;

// The button takes its text, tooltip, enabled state and triggering from the action, and is named
// "Btn" plus the action's name, e.g. "BtnCAMExibir"; callers give only the left edge.
QToolButton* actionButton(QWidget* parent, QAction* action, int left) {
    auto* b = new QToolButton(parent);
    b->setDefaultAction(action);
    b->setObjectName(QStringLiteral("Btn") + action->objectName());
    b->setGeometry(left, ButtonTop, ButtonWidth, ButtonHeight);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

TCapturaCamera::TCapturaCamera(FrameSource& source, QWidget* parent)
    : QDialog(parent)
    , m_source(source) {
    setObjectName(QStringLiteral("CapturaCamera"));
    setWindowTitle(QStringLiteral("Captura de Imagem"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelTop"));
    panel->setGeometry(0, 0, 488, 54);
    auto* caption = new QLabel(QStringLiteral("Dispositivos:"), panel);
    caption->setGeometry(2, 4, 86, 20);
    m_devices = new QComboBox(panel);
    m_devices->setObjectName(QStringLiteral("CBDispositivos"));
    m_devices->setToolTip(QStringLiteral("Clique aqui para selecionar o dispositivo"));
    m_devices->setGeometry(90, 2, 396, 22);

    const auto makeAction = [this](const char* name, const QString& text, const QString& hint) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    m_exibir = makeAction("CAMExibir", QStringLiteral("&Exibir"),
                          QStringLiteral("Exibe as imagens da câmera"));
    m_congelar = makeAction("CAMCongelar", QStringLiteral("Con&gelar"),
                            QStringLiteral("Congela a imagem da câmera"));
    m_capturar = makeAction("CAMCapturar", QStringLiteral("Ca&pturar"),
                            QStringLiteral("Captura a imagem da câmera"));
    // Left edges step by 97, which is the 96-pixel width plus a one-pixel gap. Cancelar's edge at
    // 390 ends at 486, the same right edge as the device list (90 + 396).
    actionButton(panel, m_exibir, 2);
    actionButton(panel, m_congelar, 99);
    actionButton(panel, m_capturar, 196);
    auto* cancel = new QToolButton(panel);
    cancel->setObjectName(QStringLiteral("BtnCancelar"));
    cancel->setText(QStringLiteral("&Cancelar"));
    cancel->setToolTip(QStringLiteral("Cancela o procedimento e fecha a janela"));
    cancel->setGeometry(390, ButtonTop, ButtonWidth, ButtonHeight);
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);

    m_view = new QStackedWidget(this);
    m_view->setGeometry(0, 55, 487, 400);
    // The preview is added first so it is page 0, the page that connectDevice, exibir and failed
    // return to.
    m_view->addWidget(m_source.createPreview(m_view));
    m_still = new QLabel(m_view);
    m_still->setObjectName(QStringLiteral("Still"));
    m_still->setAlignment(Qt::AlignCenter);
    m_view->addWidget(m_still);
    setFixedSize(488, 455);

    connect(m_exibir, &QAction::triggered, this, &TCapturaCamera::exibir);
    connect(m_congelar, &QAction::triggered, this, &TCapturaCamera::congelar);
    connect(m_capturar, &QAction::triggered, this, &TCapturaCamera::capturar);
    connect(&m_source, &FrameSource::stillReady, this, &TCapturaCamera::stillReady);
    connect(&m_source, &FrameSource::failed, this, &TCapturaCamera::failed);
    connect(&m_source, &FrameSource::devicesChanged, this, &TCapturaCamera::fillDevices);
    connect(m_devices, &QComboBox::currentIndexChanged, this, &TCapturaCamera::connectDevice);
    // On the first fill no id is current, so fillDevices normally finds nothing to keep and
    // connects the selected device itself.
    fillDevices();
}

TCapturaCamera::~TCapturaCamera() {
    m_source.stop();
}

// Only the three actions are searched, so "BtnCancelar" or any other name gives nullptr.
QAction* TCapturaCamera::action(const QString& name) const {
    for (QAction* a : {m_exibir, m_congelar, m_capturar})
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TCapturaCamera::setButtons(bool exibir, bool congelar, bool capturar) {
    m_exibir->setEnabled(exibir);
    m_congelar->setEnabled(congelar);
    m_capturar->setEnabled(capturar);
}

void TCapturaCamera::fillDevices() {
    const QString current = m_devices->currentData().toString();
    // The blocker stops clear and addItem from calling connectDevice for every passing index.
    // Example: A and B are listed with B chosen, and A is unplugged; B is found at index 0 and
    // kept, and the camera is not rebound.
    const QSignalBlocker block(m_devices);
    m_devices->clear();
    for (const FrameSource::Device& d : m_source.devices())
        m_devices->addItem(d.name, d.id);
    const int keep = m_devices->findData(current);
    m_devices->setCurrentIndex(keep >= 0 ? keep : 0);
    // The device in use went away, or the first one arrived: connect what is selected now.
    if (keep < 0)
        connectDevice();
}

void TCapturaCamera::connectDevice() {
    m_waitingStill = false;
    m_view->setCurrentIndex(0);
    // Only Exibir can be enabled, and only when a device is listed. select releases the old
    // device, so the live picture must be restarted.
    setButtons(m_devices->count() > 0, false, false);
    m_source.select(m_devices->currentData().toString());
}

void TCapturaCamera::exibir() {
    // A failed start gets the same recovery as a device failure.
    if (!m_source.start()) {
        failed();
        return;
    }
    m_view->setCurrentIndex(0);
    setButtons(false, true, false);
}

void TCapturaCamera::congelar() {
    m_waitingStill = true;
    // All buttons stay off until stillReady or failed answers, so no second freeze can be asked
    // while one is pending.
    setButtons(false, false, false);
    m_source.freeze();
}

void TCapturaCamera::stillReady(const QImage& still) {
    // A still that congelar did not ask for is dropped. A null still is shown but leaves Capturar
    // disabled. Only the pixmap is scaled; m_frozen keeps the full frame.
    if (!m_waitingStill)
        return;
    m_waitingStill = false;
    m_frozen = still;
    m_still->setPixmap(QPixmap::fromImage(still).scaled(m_view->size(), Qt::KeepAspectRatio,
                                                        Qt::SmoothTransformation));
    m_view->setCurrentIndex(1);
    setButtons(true, false, !still.isNull());
}

void TCapturaCamera::capturar() {
    if (m_frozen.isNull())
        return;
    m_captured = m_frozen;
    accept();
}

void TCapturaCamera::failed() {
    m_waitingStill = false;
    m_source.stop();
    m_view->setCurrentIndex(0);
    setButtons(m_devices->count() > 0, false, false);
    ExibeMensagem(cameraFailedMessage(), mtInformation, mbOK);
}

// Accept, reject, Cancelar and the title bar all end here. Any result but Accepted empties
// captured().
void TCapturaCamera::done(int result) {
    m_source.stop();
    if (result != QDialog::Accepted)
        m_captured = QImage();
    QDialog::done(result);
}

std::optional<QImage> CapturaCamera(FrameSource& source, QWidget* mainWindow) {
    // With no device, the user gets the message and no window is built. An accepted window with a
    // null capture also gives nothing.
    if (source.devices().isEmpty()) {
        ExibeMensagem(noCameraMessage(), mtInformation, mbOK);
        return std::nullopt;
    }
    TCapturaCamera window(source, mainWindow);
    if (mainWindow != nullptr)
        window.move(mainWindow->frameGeometry().topLeft());
    else if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    if (window.exec() != QDialog::Accepted || window.captured().isNull())
        return std::nullopt;
    return window.captured();
}
