/*
 * Opens help pages and turns F1 into help. openHelp writes the pages out through help::CriarAjuda,
 * builds a file URL and hands it to the replaceable opener or to interaction().openDocument. Only
 * when that reports failure does it show the in-program HelpWindow, of which one instance at a
 * time is kept through a guarded pointer. registerHelp binds the ConteudoAjuda action and
 * installs, once, an application-wide key filter that sends F1 to openHelp with the active
 * window's page.
 */
#include "utilities/help/helpwindow.h"

#include "core/interaction.h"
#include "core/listcomp.h"
#include "utilities/help/help.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// While null, interaction().openDocument opens the URL; setHelpBrowserOpener sets it.
bool (*browserOpener)(const QString&) = nullptr;

QPointer<HelpWindow>& helpWindow() {
    // The QPointer becomes null when the window deletes itself on close, so the next openHelp
    // builds a new window instead of using a dangling pointer.
    static QPointer<HelpWindow> window;
    return window;
}

// F1 opens the page of the window it was pressed in (the contents in the main window).
class HelpKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on qApp, the filter sees key presses for every object; anything other than F1
        // passes on untouched.
        if (event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
            return false;
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr)
            window = QApplication::activeWindow();
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only presses delivered to a widget inside the active modal dialog, or else the active
        // window, are handled; presses to non-widget objects or to other windows pass on.
        if (window == nullptr || widget == nullptr || widget->window() != window)
            return false;
        // The main window's F1 is "&Conteúdo da Ajuda" (the user's rights apply).
        if (window->inherits("TClinicaJanelaMenuPrincipal")) {
            TComponentes* controller = TComponentes::instance();
            QAction* contents = controller != nullptr
                                    ? controller->action(QStringLiteral("ConteudoAjuda"))
                                    : nullptr;
            if (contents != nullptr && contents->isEnabled())
                contents->trigger();
            // The key is consumed even when the action is missing or disabled, so F1 in the main
            // window then does nothing.
            return true;
        }
        openHelp(help::pageFor(window->objectName(),
                               QString::fromLatin1(window->metaObject()->className())));
        return true;
    }
};

} // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QDialog(parent, Qt::Window) {
    setObjectName(QStringLiteral("Ajuda"));
    setWindowTitle(QStringLiteral("Ajuda"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setOpenExternalLinks(true);
    layout->addWidget(m_browser);
    resize(760, 600);
}

void HelpWindow::showPage(const QString& folder, const QString& page) {
    m_browser->setSearchPaths({folder});
    m_browser->setSource(QUrl::fromLocalFile(folder + QLatin1Char('/') + page));
}

void setHelpBrowserOpener(bool (*openInBrowser)(const QString&)) {
    browserOpener = openInBrowser;
}

void openHelp(const QString& page) {
    const QString folder = help::folder();
    help::CriarAjuda(folder);
    // The anchor is split off and appended after conversion because fromLocalFile takes '#' as
    // part of the file path: "prontuario.html#x" becomes the URL of folder/prontuario.html
    // followed by "#x".
    const QString url =
        QUrl::fromLocalFile(folder + QLatin1Char('/') + page.section(QLatin1Char('#'), 0, 0))
            .toString() +
        (page.contains(QLatin1Char('#')) ? QLatin1Char('#') + page.section(QLatin1Char('#'), 1)
                                         : QString());
    const bool opened =
        browserOpener != nullptr ? browserOpener(url) : interaction().openDocument(url);
    if (opened)
        return;
    // One help window is reused; a later call shows the new page in it and raises it.
    if (helpWindow().isNull())
        helpWindow() = new HelpWindow(QApplication::activeWindow());
    helpWindow()->showPage(folder, page);
    helpWindow()->show();
    helpWindow()->raise();
}

void registerHelp(TComponentes& controller) {
    controller.setHandler(QStringLiteral("ConteudoAjuda"),
                          [] { openHelp(QStringLiteral("index.html")); });
    // Static, so repeated registration installs the filter only once, while the action handler is
    // set again on every call.
    static HelpKey* filter = nullptr;
    if (filter == nullptr) {
        filter = new HelpKey(qApp);
        qApp->installEventFilter(filter);
    }
}
