#pragma once

#include "utilities/skins/skinfile.h"

#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>

class TComponentes;
class TDM;

// The skin of the whole program: every window at once, those open and those opened later.
// Widgets with the property "noSkin" (colours with a meaning) keep the look they started
// with. Switching off restores the start look.
class SkinManager : public QObject {
    Q_OBJECT

public:
    static SkinManager& instance();

    // Reads and applies the skin file; false (nothing changed) with the message when it is
    // missing or no skin.
    bool activate(const QString& path, QString* message = nullptr);
    void deactivate();
    bool active() const { return m_active; }
    const skins::Skin& skin() const { return m_skin; }

    // The main menu and the status bar out of the skin (around printing) and back; nestable.
    void DesativaSkins();
    void AtivaSkins();
    // DesativaSkins for a scope.
    class Pause {
    public:
        Pause() { SkinManager::instance().DesativaSkins(); }
        ~Pause() { SkinManager::instance().AtivaSkins(); }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SkinManager();
    void rememberStart();
    void applyMenus();

    bool m_saved = false;
    QPalette m_startPalette;
    QString m_startSheet;
    skins::Skin m_skin;
    bool m_active = false;
    int m_paused = 0;
};

// The skins shipped with the program, copied into `folder` ("Skins" of the data folder) when
// missing there.
void installSkins(const QString& folder);

// ConfigSkin ("Configuração de Skins") and, at start, the skin of the settings.
struct SkinHooks {
    // The data folder's "Skins".
    std::function<QString()> folder;
    // The web page of "Baixar Skins".
    std::function<void(const QString& url)> openUrl;
};
void registerSkins(TComponentes& controller, TDM& dm, const SkinHooks& hooks);
// Loads the skin of the settings ("Skin" = "Ativo" and the file exists); a file that is no
// skin leaves the program unskinned and the settings as they are.
void loadSkinAtStart();
