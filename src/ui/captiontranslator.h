#pragma once

#include <QTranslator>

// Gives the platform's standard dialogs and buttons the Portuguese captions installed by
// TraduzRecurso, and loads Qt's own Brazilian Portuguese texts for everything else.
class CaptionTranslator : public QTranslator {
    Q_OBJECT

public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }

    // Installs Qt's Portuguese texts and this translator on the application.
    static void install();
};
