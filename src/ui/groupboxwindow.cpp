/*
 * Lays out a fixed-size option chooser. groupBoxGeometry derives the pixel rectangles from the
 * longest option and the option count. The window applies them, first growing the box and moving
 * the buttons down by one font height when a prompt titles the box. Radio buttons join a
 * QButtonGroup with their list index as id, so selectedIndex reads the checked id straight back as
 * an index.
 */
#include "ui/groupboxwindow.h"

#include "core/traduz.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

GroupBoxGeometry groupBoxGeometry(const QStringList& options, bool superOS) {
    GroupBoxGeometry g;
    int width = 198;
    int height = 40;
    qsizetype longest = 0;
    for (const QString& o : options)
        longest = qMax(longest, o.size());
    // With a 25-character longest option and superOS, the wanted width is 250, which beats 198.
    // Three options then give a height of 80, a top of 95, Cancel at x 166, OK at x 64 and a
    // client area of 267 × 128.
    const int wanted = static_cast<int>(longest) * (superOS ? 10 : 9);
    if (wanted > width)
        width = wanted;
    // Zero or one option keeps the 40-pixel height.
    if (options.size() > 1)
        height = 20 * static_cast<int>(options.size()) + 20;
    g.radioGroup = QRect(6, 8, width, height);
    const int top = height + 15;
    // Cancel's right edge sits 5 pixels past the group box's right edge, and OK sits 7 pixels to
    // its left.
    const int cancelLeft = g.radioGroup.x() + width + 5 - 95;
    g.cancelButton = QRect(cancelLeft, top, 95, 25);
    g.okButton = QRect(cancelLeft - 7 - 95, top, 95, 25);
    g.client = QSize(width + 17, top + 25 + 8);
    return g;
}

GroupBoxWindow::GroupBoxWindow(const ChoiceRequest& request, bool superOS, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(request.caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QApplication::windowIcon());
    QFont f = font();
    f.setPointSize(10);
    setFont(f);

    GroupBoxGeometry g = groupBoxGeometry(request.options, superOS);
    // A prompt becomes the box's title, so everything below it moves down by one line of the font.
    if (!request.prompt.isEmpty()) {
        // Room for the box's title above the options.
        const int extra = fontMetrics().height();
        g.radioGroup.setHeight(g.radioGroup.height() + extra);
        g.okButton.translate(0, extra);
        g.cancelButton.translate(0, extra);
        g.client.rheight() += extra;
    }
    setFixedSize(g.client);

    m_group = new QGroupBox(this);
    m_group->setObjectName(QStringLiteral("RadioGroup"));
    m_group->setGeometry(g.radioGroup);
    m_group->setToolTip(QStringLiteral("Selecione aqui a sua opção"));
    m_group->setTitle(request.prompt);
    // A titled box starts its options under the title.
    const int top = request.prompt.isEmpty() ? 10 : 10 + fontMetrics().height();
    m_buttons = new QButtonGroup(this);
    for (qsizetype i = 0; i < request.options.size(); ++i) {
        auto* rb = new QRadioButton(request.options[i], m_group);
        rb->setGeometry(10, top + static_cast<int>(i) * 20, g.radioGroup.width() - 14, 20);
        // Using the index as id makes checkedId the option index. An initialIndex outside the list
        // checks nothing, and the result is then -1.
        m_buttons->addButton(rb, static_cast<int>(i));
        if (i == request.initialIndex)
            rb->setChecked(true);
    }

    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("Cancelar"));
    cancel->setGeometry(g.cancelButton);
    cancel->setToolTip(QStringLiteral("Cancela o procedimento"));
    cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, this));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* ok = new QPushButton(
        request.okCaption.isEmpty() ? QStringLiteral("&OK") : request.okCaption, this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setGeometry(g.okButton);
    ok->setToolTip(QStringLiteral("Conclui o procedimento"));
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Focus goes to the preselected option, or to OK when none is checked.
    if (QAbstractButton* checked = m_buttons->checkedButton())
        checked->setFocus();
    else
        ok->setFocus();
}

int GroupBoxWindow::selectedIndex() const {
    return m_buttons->checkedId();
}
