/*
 * Builds a fixed-size text prompt dialog whose geometry is set in dialog units derived from the
 * font. It holds a label, a one-line edit and OK and Cancelar buttons, and value reads the edit's
 * text after the dialog closes.
 */
#include "ui/inputboxwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

InputBoxWindow::InputBoxWindow(const InputRequest& request, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(request.caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    // Dialog units: x in quarters and y in eighths of the font's average character size.
    const QFontMetrics fm(font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average width comes from the 52 letters and is kept at least 1. For example, a 312-pixel
    // advance gives cx 6, so x(180) is 270 pixels, and a 16-pixel height makes y(63) 126.
    const int cx = qMax(1, fm.horizontalAdvance(alphabet) / 52);
    const int cy = fm.height();
    const auto x = [cx](int units) {
        return units * cx / 4;
    };
    const auto y = [cy](int units) {
        return units * cy / 8;
    };

    setFixedSize(x(180), y(63));
    m_prompt = new QLabel(request.prompt, this);
    m_prompt->setObjectName(QStringLiteral("Prompt"));
    m_prompt->move(x(8), y(8));
    m_prompt->adjustSize();

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Edit"));
    m_edit->setGeometry(x(8), y(19), x(164), m_edit->sizeHint().height());
    if (!request.editMask.isEmpty())
        m_edit->setInputMask(request.editMask);
    // Input is capped at 255 characters.
    m_edit->setMaxLength(255);
    if (!request.passwordChar.isNull())
        m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setText(request.value);
    // The whole starting text is selected, so typing replaces it.
    m_edit->selectAll();

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setToolTip(QStringLiteral("Conclui o procedimento"));
    ok->setGeometry(x(38), y(41), x(50), y(14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("Cancelar"));
    cancel->setToolTip(QStringLiteral("Cancela a operação"));
    cancel->setGeometry(x(92), y(41), x(50), y(14));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_edit->setFocus();
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

QString InputBoxWindow::value() const {
    return m_edit->text();
}
