#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

class QTextBrowser;
class TComponentes;

// "Ajuda": the help pages in a window of the program, when no browser opens them.
class HelpWindow : public QDialog {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);
    // Shows `page` ("prontuario.html#x") of the help folder `folder`.
    void showPage(const QString& folder, const QString& page);
    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser = nullptr;
};

// Opens a help page (written out first when needed) in the browser, else in the window
// "Ajuda"; `openInBrowser` replaces the browser (tests).
void openHelp(const QString& page);
void setHelpBrowserOpener(bool (*openInBrowser)(const QString& url));

// "&Conteúdo da Ajuda" (ConteudoAjuda, F1 in the main window), and F1 in every other window
// for that window's page.
void registerHelp(TComponentes& controller);
