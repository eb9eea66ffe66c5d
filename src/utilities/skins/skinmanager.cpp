/*
 * Puts a parsed skin on the whole application and takes it off again. SkinManager is a singleton
 * that filters every application event. Its first successful activate keeps a fixed copy of the
 * palette and style sheet as the start look, then sets the skin's palette over that copy and
 * appends the skin's sheet. Widgets with the noSkin property get the start palette at activation
 * and, through Polish, when they are made later. registerSkins ties the ConfigSkin command to a
 * confirmation, a three-way choice and an activation that stays only on a Yes.
 */
#include "utilities/skins/skinmanager.h"

#include "core/interaction.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/traduz.h"
#include "data/base.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QWidget>

namespace {

// The palette with every colour set on its own, so a widget given it keeps it whatever the
// application's palette becomes.
QPalette fixed(const QPalette& from) {
    QPalette p;
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = static_cast<QPalette::ColorGroup>(g);
            const auto role = static_cast<QPalette::ColorRole>(r);
            p.setColor(group, role, from.color(group, role));
        }
    return p;
}

} // namespace

SkinManager& SkinManager::instance() {
    // Never deleted, so the event filter installed by the constructor stays on qApp for the rest
    // of the process.
    static SkinManager* manager = new SkinManager;
    return *manager;
}

SkinManager::SkinManager() {
    qApp->installEventFilter(this);
}

void SkinManager::rememberStart() {
    // Only the first call records, so switching from one skin to another still goes back to the
    // look from before any skin.
    if (m_saved)
        return;
    m_startPalette = fixed(QApplication::palette());
    m_startSheet = qApp->styleSheet();
    m_saved = true;
}

bool SkinManager::activate(const QString& path, QString* message) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (message)
            *message = QStringLiteral("O arquivo ") + path + QString::fromUtf8(" não existe!");
        return false;
    }
    // One byte past MaxSize is enough for parse to recognise an oversize file without the whole
    // file being read.
    const QByteArray bytes = f.read(skins::MaxSize + 1);
    const skins::Parsed parsed = skins::parse(bytes);
    if (!parsed.skin) {
        if (message)
            *message = skins::invalidMessage(path);
        return false;
    }
    // The start look is taken only after a good parse and before setPalette; taken after it, the
    // skin itself would become the start look.
    rememberStart();
    m_skin = *parsed.skin;
    m_active = true;
    // Laid over the start palette rather than the current one, so roles a new skin omits return to
    // the start colours instead of the previous skin's.
    QApplication::setPalette(m_skin.applyTo(m_startPalette));
    // The skin's sheet comes last, so its rules win over equally specific start rules that set the
    // same property.
    qApp->setStyleSheet(m_startSheet + QLatin1Char('\n') + m_skin.styleSheet);
    // Widgets keeping their meaning keep the start look.
    for (QWidget* w : QApplication::allWidgets())
        if (w->property("noSkin").toBool())
            w->setPalette(m_startPalette);
    applyMenus();
    return true;
}

void SkinManager::deactivate() {
    if (!m_active)
        return;
    m_active = false;
    QApplication::setPalette(m_startPalette);
    qApp->setStyleSheet(m_startSheet);
    applyMenus();
}

void SkinManager::DesativaSkins() {
    // A counter rather than a flag, so nested pauses end only when each DesativaSkins has its
    // AtivaSkins; Pause pairs the two by scope.
    ++m_paused;
    applyMenus();
}

void SkinManager::AtivaSkins() {
    if (m_paused > 0)
        --m_paused;
    applyMenus();
}

void SkinManager::applyMenus() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(top);
        if (window == nullptr)
            continue;
        for (QWidget* part : {static_cast<QWidget*>(window->menuBar()),
                              static_cast<QWidget*>(window->statusBar())}) {
            // The bars get the start palette only while a skin is on and a pause is open;
            // otherwise a default QPalette, which sets no role, lets them follow the application
            // again.
            if (m_active && m_paused > 0)
                part->setPalette(m_startPalette);
            else
                part->setPalette(QPalette());
        }
    }
}

bool SkinManager::eventFilter(QObject* watched, QEvent* event) {
    // A widget made while a skin is on and marked to keep its meaning: the start look.
    if (m_active && event->type() == QEvent::Polish && watched->isWidgetType() &&
        watched->property("noSkin").toBool())
        static_cast<QWidget*>(watched)->setPalette(m_startPalette);
    return QObject::eventFilter(watched, event);
}

void installSkins(const QString& folder) {
    QDir().mkpath(folder);
    for (const QString& name : QDir(QStringLiteral(":/skins")).entryList(QDir::Files)) {
        const QString target = QDir(folder).filePath(name);
        // Existing files are never overwritten, so a user's edited copy of a shipped skin survives
        // each start.
        if (QFileInfo::exists(target))
            continue;
        // Files copied out of Qt resources are read-only; owner read and write lets the user edit
        // or delete the copy.
        if (QFile::copy(QStringLiteral(":/skins/") + name, target))
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

void loadSkinAtStart() {
    if (Config::Skin() != QLatin1String("Ativo"))
        return;
    const QString path = Config::SkinPath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // No message pointer is passed, so a missing or invalid file fails without a word at start.
    SkinManager::instance().activate(path);
}

void registerSkins(TComponentes& controller, TDM& dm, const SkinHooks& hooks) {
    // controller and dm are captured by reference and must outlive the handler; hooks is captured
    // by copy.
    controller.setHandler(QStringLiteral("ConfigSkin"), [&controller, &dm, hooks] {
        if (dm.UserMayRun && !dm.UserMayRun(QStringLiteral("ConfigSkin")))
            return;
        if (dm.LogAccess)
            dm.LogAccess(QString::fromUtf8("Configuração de Skins"),
                         QString::fromUtf8("Utilitários"));
        if (ExibeMensagem(QString::fromUtf8("Atenção, este recurso permite mudar a aparência "
                                            "visual do programa \"") +
                              QApplication::applicationDisplayName() +
                              QString::fromUtf8("\" usando arquivos externos chamados Skins. "
                                                "Deseja continuar?"),
                          mtConfirmation, mbYesNo) != mrYes)
            return;
        ChoiceRequest options;
        options.listName = QString::fromUtf8("Opções de Skins");
        options.caption = QString::fromUtf8("Opções de Skins");
        options.prompt = QString::fromUtf8("Selecione a opção desejada!");
        options.options = {QStringLiteral("Ativar Skin"), QStringLiteral("Desativar Skin"),
                           QStringLiteral("Baixar Skins")};
        if (!GroupBoxDialog(options))
            return;
        // A zero-based index in the order of the options: 0 activates, 1 deactivates, 2 downloads.
        int choice = controller.GBDItem1;
        const QString folder = hooks.folder ? hooks.folder() : QString();
        if (choice == 2) {
            const QString url = RegIniCtrl::ReadString(Config::Section, QStringLiteral("SkinsURL"));
            // With no SkinsURL setting, the skins folder is opened instead.
            if (hooks.openUrl)
                hooks.openUrl(url.isEmpty() ? folder : url);
            return;
        }
        if (choice == 0) {
            installSkins(folder);
            FileRequest request;
            request.title = QStringLiteral("Selecione o Skin");
            request.directory = folder;
            request.filter = QStringLiteral("Skins|*.skn");
            const QString chosen = interaction().chooseFile(request);
            if (chosen.isEmpty())
                return;
            const std::optional<QString> path = chosen;
            QString message;
            if (!SkinManager::instance().activate(*path, &message)) {
                ExibeMensagem(message, mtInformation, mbOK);
                return;
            }
            if (MessageBoxTimer(QString::fromUtf8("Deseja manter as configurações de layout "
                                                  "atuais?"),
                                QStringLiteral("Confirme:"), mrNo, true, 10, mbYesNo,
                                mtConfirmation) == mrYes) {
                // Only a Yes stores the skin and its path, so loadSkinAtStart applies it again at
                // the next start.
                Config::setSkin(QStringLiteral("Ativo"));
                Config::setSkinPath(*path);
                return;
            }
            // No, or no answer: the skin goes.
            choice = 1;
        }
        // Reached both for the deactivate option and for a skin that was not kept; deactivate does
        // nothing when no skin is on.
        Config::setSkin(QString());
        Config::setSkinPath(QString());
        SkinManager::instance().deactivate();
        ExibeMensagem(QString::fromUtf8("Desativação concluída com sucesso!"), mtInformation, mbOK);
    });
}
