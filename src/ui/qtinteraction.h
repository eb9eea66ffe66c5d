#pragma once

#include "core/interaction.h"
#include "ui/progresswindow.h"

#include <QPointer>
#include <QStatusBar>

class QWidget;

// The Interaction of the program: real Qt windows.
class QtInteraction : public Interaction {
public:
    QtInteraction();
    ~QtInteraction() override;
    QtInteraction(const QtInteraction&) = delete;
    QtInteraction& operator=(const QtInteraction&) = delete;

    // Length of one second of the timed message boxes, in milliseconds (tests shorten it).
    void setSecondLength(int ms) { m_secondMs = ms; }

    int message(const MessageRequest& request) override;
    std::optional<int> choose(const ChoiceRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;
    QString chooseFile(const FileRequest& request) override;
    std::optional<QColor> chooseColor(const QString& title, const QColor& initial) override;
    PrintAnswer choosePrinter(PrintRequest& request) override;
    bool openDocument(const QString& pathOrUrl) override;

    void progressShow(bool cancellable, bool modal, const std::function<void()>& work) override;
    void progressSetCaption(const QString& caption) override;
    void progressSetLabel(const QString& label) override;
    void progressSetPosition(int position) override;
    bool progressCancelled() const override { return m_cancelled; }
    bool progressVisible() const override { return m_progress != nullptr; }
    void progressClose() override;

    ProgressWindow* progressWindow() const { return m_progress; }

    // The window that questions are centred on and that the progress window disables.
    static QWidget* mainWindow();
    // Turns "Texto|*.abs;*.ABX|Todos|*.*" into Qt's "Texto (*.abs *.ABX);;Todos (*.*)".
    static QString qtFilter(const QString& filter);

private:
    QPointer<ProgressWindow> m_progress;
    QPointer<QStatusBar> m_lampBar;
    QPointer<QWidget> m_disabledMain;
    int m_secondMs = 1000;
    bool m_cancelled = false;
    bool m_cursorSet = false;
};
