/*
 * Plays back prepared answers in place of real dialogs and records every question asked. The
 * answer* methods queue answers in order, each tagged with its kind. Each dialog method builds a
 * Question and passes it to take, which uses the front answer only when its kind matches and logs
 * the question either way. Unanswered dialogs fall back to defaults. Progress calls are logged as
 * events, and a cancel can be set to fire after a given number of position updates.
 */
#include "core/scriptedinteraction.h"

ScriptedInteraction& ScriptedInteraction::answerMessage(int modalResult) {
    m_answers.append({Kind::Message, modalResult});
    return *this;
}

ScriptedInteraction& ScriptedInteraction::answerChoice(std::optional<int> index) {
    // A nullopt is queued as an invalid QVariant, which choose reports as nullopt, as when the
    // dialog is dismissed.
    m_answers.append({Kind::Choice, index ? QVariant(*index) : QVariant()});
    return *this;
}

ScriptedInteraction& ScriptedInteraction::answerInput(std::optional<QString> text) {
    m_answers.append({Kind::Input, text ? QVariant(*text) : QVariant()});
    return *this;
}

ScriptedInteraction& ScriptedInteraction::answerFile(const QString& path) {
    m_answers.append({Kind::File, path});
    return *this;
}

ScriptedInteraction& ScriptedInteraction::answerColor(std::optional<QColor> color) {
    m_answers.append({Kind::Color, color ? QVariant(*color) : QVariant()});
    return *this;
}

QList<ScriptedInteraction::Question> ScriptedInteraction::unanswered() const {
    QList<Question> out;
    for (const Question& q : m_asked)
        if (!q.answered)
            out.append(q);
    return out;
}

void ScriptedInteraction::clear() {
    m_answers.clear();
    m_asked.clear();
    m_progress.clear();
    m_printChoices.clear();
    m_opened.clear();
    // -1 turns off the automatic cancel. m_openResult is left as it is.
    m_cancelAfter = -1;
    m_updates = 0;
    m_cancelled = false;
    m_progressVisible = false;
}

ScriptedInteraction& ScriptedInteraction::answerPrint(PrintAnswer answer,
                                                      const PrintRequest& choice) {
    m_answers.append({Kind::Print, static_cast<int>(answer)});
    // Print choices wait in a queue of their own, which choosePrinter consumes in the same order
    // as the Print answers.
    m_printChoices.append(choice);
    return *this;
}

std::optional<QVariant> ScriptedInteraction::take(Question question) {
    std::optional<QVariant> value;
    // On a kind mismatch the queue is left alone, so the answer waits for a question of its own
    // kind. If a Choice answer is at the front and a message is asked, the message gets its
    // default and the choice stays queued.
    if (!m_answers.isEmpty() && m_answers.first().kind == question.kind) {
        value = m_answers.takeFirst().value;
        question.answered = true;
        question.answer = *value;
    }
    m_asked.append(question);
    return value;
}

int ScriptedInteraction::message(const MessageRequest& request) {
    Question q;
    q.kind = Kind::Message;
    q.message = request;
    q.title = request.title;
    if (const auto v = take(q))
        return v->toInt();
    // Defaults prefer No, then Cancel, then Ok; a Yes/No/Cancel message returns mrNo.
    if (request.buttons & mbNo)
        return mrNo;
    if (request.buttons & mbCancel)
        return mrCancel;
    return mrOk;
}

std::optional<int> ScriptedInteraction::choose(const ChoiceRequest& request) {
    Question q;
    q.kind = Kind::Choice;
    q.choice = request;
    q.title = request.caption;
    const auto v = take(q);
    if (!v || !v->isValid())
        return std::nullopt;
    return v->toInt();
}

std::optional<QString> ScriptedInteraction::input(const InputRequest& request) {
    Question q;
    q.kind = Kind::Input;
    q.input = request;
    q.title = request.caption;
    const auto v = take(q);
    if (!v || !v->isValid())
        return std::nullopt;
    return v->toString();
}

QString ScriptedInteraction::chooseFile(const FileRequest& request) {
    Question q;
    q.kind = Kind::File;
    q.file = request;
    q.title = request.title;
    const auto v = take(q);
    // With no File answer queued, the result is an empty path, just as for an empty answer.
    return v ? v->toString() : QString();
}

std::optional<QColor> ScriptedInteraction::chooseColor(const QString& title,
                                                       const QColor& initial) {
    Question q;
    q.kind = Kind::Color;
    q.title = title;
    // The initial colour is recorded as the answer and is replaced when a queued colour answers.
    q.answer = initial;
    const auto v = take(q);
    if (!v || !v->isValid())
        return std::nullopt;
    return v->value<QColor>();
}

PrintAnswer ScriptedInteraction::choosePrinter(PrintRequest& request) {
    Question q;
    q.kind = Kind::Print;
    q.print = request;
    q.title = request.documentName;
    const auto v = take(q);
    if (!v)
        return PrintAnswer::Cancel;
    // answerPrint queues a choice with every Print answer, so one is waiting here. Only the pages,
    // copies, printer name and output file are copied back into the request.
    const PrintRequest choice = m_printChoices.takeFirst();
    request.fromPage = choice.fromPage;
    request.toPage = choice.toPage;
    request.copies = choice.copies;
    request.printerName = choice.printerName;
    request.outputFileName = choice.outputFileName;
    return static_cast<PrintAnswer>(v->toInt());
}

bool ScriptedInteraction::openDocument(const QString& pathOrUrl) {
    m_opened.append(pathOrUrl);
    return m_openResult;
}

void ScriptedInteraction::progressShow(bool cancellable, bool modal,
                                       const std::function<void()>& work) {
    // The number packs the flags as bit 1 for cancellable and bit 2 for modal, so a cancellable
    // modal window logs 3.
    m_progress.append(
        {ProgressEvent::Type::Show, QString(), (cancellable ? 1 : 0) | (modal ? 2 : 0)});
    m_progressVisible = true;
    // Each show starts a fresh count, so the automatic cancel counts positions from this show.
    m_cancelled = false;
    m_updates = 0;
    // A modal show runs the work at once and then closes the window unless the work already did. A
    // non-modal show only marks the window visible.
    if (modal) {
        if (work)
            work();
        if (m_progressVisible)
            progressClose();
    }
}

void ScriptedInteraction::progressSetCaption(const QString& caption) {
    m_progress.append({ProgressEvent::Type::Caption, caption, 0});
}

void ScriptedInteraction::progressSetLabel(const QString& label) {
    m_progress.append({ProgressEvent::Type::Label, label, 0});
}

void ScriptedInteraction::progressSetPosition(int position) {
    m_progress.append({ProgressEvent::Type::Position, QString(), position});
    ++m_updates;
    // With m_cancelAfter at 3, the third position update sets cancelled.
    if (m_cancelAfter >= 0 && m_updates >= m_cancelAfter)
        m_cancelled = true;
}

void ScriptedInteraction::progressClose() {
    // A second close logs no extra Close event.
    if (!m_progressVisible)
        return;
    m_progress.append({ProgressEvent::Type::Close, QString(), 0});
    m_progressVisible = false;
    // Closing the window is how a running job learns to stop.
    m_cancelled = true;
}
