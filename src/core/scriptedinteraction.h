#pragma once

#include "core/interaction.h"

#include <QList>
#include <QVariant>

// An Interaction for tests: answers come from a queue, and every question is recorded.
// A question with no queued answer (or an answer of another kind) is recorded as unanswered
// and gets the cautious answer: No, Cancel or OK for a message (the first that the box has),
// a cancel for everything else.
class ScriptedInteraction : public Interaction {
public:
    enum class Kind { Message, Choice, Input, File, Color, Print };

    struct Question {
        Kind kind = Kind::Message;
        MessageRequest message;
        ChoiceRequest choice;
        InputRequest input;
        FileRequest file;
        PrintRequest print;
        QString title;
        QVariant answer;
        bool answered = false;
    };

    struct ProgressEvent {
        enum class Type { Show, Caption, Label, Position, Close };
        Type type;
        QString text;
        int value = 0;
    };

    // Queue answers, in the order the questions will be asked.
    ScriptedInteraction& answerMessage(int modalResult);
    ScriptedInteraction& answerChoice(std::optional<int> index);
    ScriptedInteraction& answerInput(std::optional<QString> text);
    ScriptedInteraction& answerFile(const QString& path);
    ScriptedInteraction& answerColor(std::optional<QColor> color);
    // The print dialog: Print with the request as the dialog fills it (printer, range), Cancel,
    // or NoPrinter. Unanswered, the dialog is cancelled.
    ScriptedInteraction& answerPrint(PrintAnswer answer, const PrintRequest& choice = {});
    // What openDocument() answers (true unless set).
    void setOpenDocumentResult(bool result) { m_openResult = result; }
    // Every file or address opened, in order.
    const QStringList& openedDocuments() const { return m_opened; }
    // The progress window reports cancelled after this many position updates.
    void cancelProgressAfter(int updates) { m_cancelAfter = updates; }

    const QList<Question>& asked() const { return m_asked; }
    QList<Question> unanswered() const;
    int pendingAnswers() const { return static_cast<int>(m_answers.size()); }
    const QList<ProgressEvent>& progressEvents() const { return m_progress; }
    void clear();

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
    bool progressVisible() const override { return m_progressVisible; }
    void progressClose() override;

private:
    struct Answer {
        Kind kind;
        QVariant value;
    };
    // Takes the next answer when it is of `kind`; records the question either way.
    std::optional<QVariant> take(Question question);

    QList<Answer> m_answers;
    QList<Question> m_asked;
    QList<ProgressEvent> m_progress;
    QList<PrintRequest> m_printChoices;
    QStringList m_opened;
    bool m_openResult = true;
    int m_cancelAfter = -1;
    int m_updates = 0;
    bool m_cancelled = false;
    bool m_progressVisible = false;
};
