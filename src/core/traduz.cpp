/*
 * Builds MessageRequest, ChoiceRequest and InputRequest values, hands them to interaction(), and
 * maps the answers back to return values, out parameters and TComponentes fields. The caption of
 * ExibeMensagem passes through TraduzTexto, which looks the text up in the controller's language
 * list and appends untranslated texts to it. GroupBoxDialog parses a named option list into a
 * caption and options before asking. Captions of the platform's dialogs live in a separate table
 * filled by TraduzRecurso and read by platformCaption.
 */
#include "core/traduz.h"

#include <QHash>

namespace {

// The table is keyed by the PlatformCaption value.
QHash<int, QString>& platformCaptions() {
    static QHash<int, QString> captions;
    return captions;
}

} // namespace

QString messageCaption(MsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return QStringLiteral("Atenção");
    case mtError:
        return QStringLiteral("Problema encontrado!");
    case mtInformation:
        return QStringLiteral("Informação");
    case mtConfirmation:
        return QStringLiteral("Confirme");
    }
    // Reached for a kind outside the four cases; the caption is then empty.
    return {};
}

QString countdownText(int count, const QString& text) {
    // The count fills %1 first, so for count 5 the result is the countdown sentence with 5, a line
    // break, then the text.
    return QStringLiteral("Esta mensagem se fechará automaticamente em %1 segundo(s).\n%2")
        .arg(count)
        .arg(text);
}

int ExibeMensagem(const QString& text, MsgDlgType kind, MsgDlgButtons buttons, int seconds) {
    MessageRequest r;
    r.style = MessageRequest::Style::Message;
    r.text = text;
    r.kind = kind;
    // Only the title is translated; the message text is shown as given.
    r.title = TraduzTexto(messageCaption(kind));
    r.buttons = buttons;
    // Negative seconds become 0, which means no countdown.
    r.seconds = qMax(0, seconds);
    return interaction().message(r);
}

int MessageBoxTimer(const QString& AMsg, const QString& ATitle, int DefButton, bool ShowProgressBar,
                    int Secs, MsgDlgButtons Buttons, MsgDlgType DlgType) {
    MessageRequest r;
    r.style = MessageRequest::Style::Timer;
    r.text = AMsg;
    r.title = ATitle;
    r.kind = DlgType;
    r.buttons = Buttons;
    r.seconds = qMax(0, Secs);
    // DefButton is stored as the request's default result for the interaction service to use.
    r.defaultResult = DefButton;
    r.showProgressBar = ShowProgressBar;
    return interaction().message(r);
}

ChoiceRequest groupBoxChoice(const QString& AOpcao, const QList<OptionListEntry>& AList,
                             int OPCIndex) {
    QStringList lines;
    // Every entry with the matching name adds its lines in list order, so entries that share a
    // name are joined.
    for (const OptionListEntry& entry : AList)
        if (entry.name == AOpcao)
            lines.append(entry.text.split(QLatin1Char('\n')));
    ChoiceRequest r;
    r.listName = AOpcao;
    if (!lines.isEmpty())
        r.caption = lines.takeFirst();
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            r.options.append(line);
    // Like a radio group's index: below range selects nothing, above range the last option.
    r.initialIndex = OPCIndex < 0 ? -1 : qMin(OPCIndex, int(r.options.size()) - 1);
    // With three options, OPCIndex 7 becomes 2 and -4 becomes -1; with no options, every index
    // becomes -1.
    return r;
}

bool GroupBoxDialog(const QString& AOpcao, const QList<OptionListEntry>& AList, int OPCIndex,
                    int AItem) {
    return GroupBoxDialog(groupBoxChoice(AOpcao, AList, OPCIndex), AItem);
}

bool GroupBoxDialog(const ChoiceRequest& r, int AItem) {
    // nullopt means the dialog was cancelled; the fields are left unchanged and false is returned.
    const std::optional<int> chosen = interaction().choose(r);
    if (!chosen)
        return false;
    // With no options, the stored index is -1 whatever the service answered.
    const int index = r.options.isEmpty() ? -1 : *chosen;
    // Without a TComponentes instance, the choice still returns true but is stored nowhere.
    if (TComponentes* c = TComponentes::instance()) {
        // Any AItem other than 1 writes GBDItem2.
        if (AItem == 1)
            c->GBDItem1 = index;
        else
            c->GBDItem2 = index;
    }
    return true;
}

bool GroupBoxDialog(const QString& AOpcao, int OPCIndex, int AItem) {
    TComponentes* c = TComponentes::instance();
    // Without the controller, an empty list is used, so the dialog has no caption and no options.
    return GroupBoxDialog(AOpcao, c != nullptr ? c->ListGroupBox : QList<OptionListEntry>(),
                          OPCIndex, AItem);
}

bool InputBoxDialog(const QString& caption, const QString& prompt, QChar passwordChar,
                    const QString& editMask, QString& value) {
    InputRequest r;
    r.caption = caption;
    r.prompt = prompt;
    r.passwordChar = passwordChar;
    r.editMask = editMask;
    // Both the initial value and the answer are cut to 255 characters.
    r.value = value.left(255);
    const std::optional<QString> answer = interaction().input(r);
    if (!answer)
        return false;
    // `value` changes only on OK; on cancel, the caller's text stays exactly as it was.
    value = answer->left(255);
    return true;
}

void ShowDialogProgress(bool cancellable, bool modal, const std::function<void()>& work) {
    interaction().progressShow(cancellable, modal, work);
}

void CloseDialogProgress() {
    interaction().progressClose();
}

bool DialogProgressCancelled() {
    return interaction().progressCancelled();
}

QString TraduzTexto(const QString& text) {
    TComponentes* c = TComponentes::instance();
    // Without a controller or a language list, the text is returned as is and nothing is recorded.
    if (c == nullptr || !c->ListLangPadrao)
        return text;
    LanguageList& list = *c->ListLangPadrao;
    QString found;
    bool any = false;
    // The last matching source wins; a match with no translation at its index is skipped.
    for (qsizetype i = 0; i < list.sources.size(); ++i) {
        if (list.sources[i] == text && i < list.translations.size()) {
            found = list.translations[i];
            any = true;
        }
    }
    // An empty translation counts as missing.
    if (any && !found.isEmpty())
        return found;
    // Texts without a translation collect in the list, ready to be translated.
    list.sources.append(text);
    return text;
}

void TraduzRecurso(PlatformCaption caption, const QString& text) {
    // A later call for the same caption replaces the earlier text.
    platformCaptions().insert(static_cast<int>(caption), text);
}

QString platformCaption(PlatformCaption caption) {
    // Empty when the caption was never set.
    return platformCaptions().value(static_cast<int>(caption));
}

// The '&' in each button caption marks its keyboard accelerator, following Qt's convention.
void installPortugueseCaptions() {
    TraduzRecurso(PlatformCaption::Warning, QStringLiteral("Atenção"));
    TraduzRecurso(PlatformCaption::Error, QStringLiteral("Erro"));
    TraduzRecurso(PlatformCaption::Information, QStringLiteral("Informação"));
    TraduzRecurso(PlatformCaption::Confirmation, QStringLiteral("Confirme"));
    TraduzRecurso(PlatformCaption::Yes, QStringLiteral("&Sim"));
    TraduzRecurso(PlatformCaption::No, QStringLiteral("&Não"));
    TraduzRecurso(PlatformCaption::OK, QStringLiteral("&OK"));
    TraduzRecurso(PlatformCaption::Cancel, QStringLiteral("&Cancelar"));
    TraduzRecurso(PlatformCaption::Help, QStringLiteral("A&juda"));
    TraduzRecurso(PlatformCaption::Abort, QStringLiteral("&Abortar"));
    TraduzRecurso(PlatformCaption::Retry, QStringLiteral("&Repetir"));
    TraduzRecurso(PlatformCaption::Ignore, QStringLiteral("&Ignorar"));
    TraduzRecurso(PlatformCaption::All, QStringLiteral("&Todos"));
    TraduzRecurso(PlatformCaption::NoToAll, QStringLiteral("Não &para Todos"));
    TraduzRecurso(PlatformCaption::YesToAll, QStringLiteral("Sim para To&dos"));
    TraduzRecurso(PlatformCaption::Close, QStringLiteral("&Fechar"));
    TraduzRecurso(PlatformCaption::HelpTitle, QStringLiteral("Ajuda"));
}
