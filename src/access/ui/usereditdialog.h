/*
 * Declares the dialog that edits one account or profile. Every control pointer except m_name
 * starts null and is created only for accounts.
 */
#pragma once

#include "access/usercontrol.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The fields of one account or profile.
class TUserEditDialog : public QDialog {
    Q_OBJECT

public:
    TUserEditDialog(const UserRecord& record, const QList<UserRecord>& profiles,
                    QWidget* parent = nullptr);
    UserRecord record() const;
    QString password() const;
    QString confirmation() const;

private:
    // The record as passed in; record() copies it and overwrites the edited fields.
    UserRecord m_record;
    QLineEdit* m_name;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QComboBox* m_profile = nullptr;
    QCheckBox* m_privileged = nullptr;
    QSpinBox* m_days = nullptr;
    QCheckBox* m_mustChange = nullptr;
    QCheckBox* m_inactive = nullptr;
};
