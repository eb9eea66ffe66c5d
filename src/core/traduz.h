#pragma once

#include "core/interaction.h"
#include "core/listcomp.h"

#include <QString>

#include <functional>

// The message, choice, input and progress routines of the program. They give every question
// Portuguese captions and buttons and hand it to the interaction service.

// Message box: `kind` sets the caption ("Atenção", "Problema encontrado!", "Informação",
// "Confirme"); `seconds` > 0 closes it by itself after a countdown, answering No.
int ExibeMensagem(const QString& text, MsgDlgType kind, MsgDlgButtons buttons, int seconds = 0);

// Timed message box: when `Secs` run out it answers the focused button, initially DefButton.
int MessageBoxTimer(const QString& AMsg, const QString& ATitle, int DefButton, bool ShowProgressBar,
                    int Secs, MsgDlgButtons Buttons, MsgDlgType DlgType);

// Option chooser over the named list of `AList` (the controller's ListGroupBox when omitted).
// On OK the chosen index (-1 without options) goes to GBDItem1 when AItem is 1, else GBDItem2.
bool GroupBoxDialog(const QString& AOpcao, const QList<OptionListEntry>& AList, int OPCIndex,
                    int AItem);
bool GroupBoxDialog(const QString& AOpcao, int OPCIndex = 0, int AItem = 1);
// The same over a list made by the caller (its own caption, prompt and OK caption).
bool GroupBoxDialog(const ChoiceRequest& request, int AItem = 1);
// The caption and options that GroupBoxDialog shows for a list.
ChoiceRequest groupBoxChoice(const QString& AOpcao, const QList<OptionListEntry>& AList,
                             int OPCIndex);

// Text input; `value` is in and out. At most 255 characters.
bool InputBoxDialog(const QString& caption, const QString& prompt, QChar passwordChar,
                    const QString& editMask, QString& value);

// The progress window; see Interaction::progressShow.
void ShowDialogProgress(bool cancellable, bool modal, const std::function<void()>& work = {});
void CloseDialogProgress();
bool DialogProgressCancelled();

// The text to display for `text`: its translation from the controller's language list when
// there is one, else `text` itself.
QString TraduzTexto(const QString& text);

// The countdown line of a message box that closes by itself.
QString countdownText(int count, const QString& text);
// The caption of a message kind, as ExibeMensagem shows it.
QString messageCaption(MsgDlgType kind);

// Captions of the platform's own dialogs, replaced at start.
enum class PlatformCaption {
    Warning,
    Error,
    Information,
    Confirmation,
    Yes,
    No,
    OK,
    Cancel,
    Help,
    Abort,
    Retry,
    Ignore,
    All,
    NoToAll,
    YesToAll,
    Close,
    HelpTitle,
};
void TraduzRecurso(PlatformCaption caption, const QString& text);
QString platformCaption(PlatformCaption caption);
// Installs every Portuguese caption of the platform's dialogs.
void installPortugueseCaptions();
