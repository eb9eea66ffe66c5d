#pragma once

#include "utilities/install/installation.h"

#include <QWidget>

#include <chrono>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TComponentes;

// The installer's window: installs the running program into the folder shown, or, over an
// existing installation, updates it, removes it or offers the database utilities.
class InstallerWindow : public QWidget {
    Q_OBJECT

public:
    // `program`: the running installer's file (the program copied in).
    explicit InstallerWindow(const QString& program, QWidget* parent = nullptr);
    ~InstallerWindow() override;

    bool updateMode() const { return m_finding.updateMode(); }
    QString path() const;
    // The channel asked to close a running copy, and how long each request waits.
    void setChannel(const QString& key, std::chrono::milliseconds wait);

    // The buttons' commands.
    void selectPath();
    // True when installed (the installed program is then started and the window closes).
    bool installProgram();
    void uninstallProgram();
    void utilities();

    // "Programa de Instalação " / "Programa de Atualização " + version.
    static QString captionFor(bool update);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class InstallerBusy;
    void findInstallation();
    void showMode();
    // The database file named by "DBPath" when it exists, else after "O arquivo … não existe!"
    // the user's choice (SelBDOPC without opening it); empty when there is none.
    QString existingDatabase();

    QString m_program;
    QString m_channel;
    std::chrono::milliseconds m_wait;
    installation::Finding m_finding;
    bool m_busy = false;
    std::unique_ptr<TComponentes> m_controller;
    QLabel* m_label = nullptr;
    QLineEdit* m_path = nullptr;
    QToolButton* m_selectPath = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_uninstall = nullptr;
    QPushButton* m_utilities = nullptr;
    QPushButton* m_quit = nullptr;
    QProgressBar* m_progress = nullptr;
};
