#pragma once

#include "core/interaction.h"

#include <QDialog>
#include <QRect>

class QButtonGroup;
class QGroupBox;
class QPushButton;

// The geometry of the option chooser, in pixels of the client area.
struct GroupBoxGeometry {
    QRect radioGroup;
    QSize client;
    QRect okButton;
    QRect cancelButton;
};
// Radio group at (6, 8), 198 × 40; wider for long options (10 pixels a character, 9 on older
// systems); taller by 20 pixels an option when there is more than one; buttons 95 × 25 below.
GroupBoxGeometry groupBoxGeometry(const QStringList& options, bool superOS);

// The option chooser window of GroupBoxDialog.
class GroupBoxWindow : public QDialog {
    Q_OBJECT

public:
    GroupBoxWindow(const ChoiceRequest& request, bool superOS, QWidget* parent = nullptr);

    // The selected option, -1 when none.
    int selectedIndex() const;
    QGroupBox* radioGroup() const { return m_group; }

private:
    QGroupBox* m_group = nullptr;
    QButtonGroup* m_buttons = nullptr;
};
