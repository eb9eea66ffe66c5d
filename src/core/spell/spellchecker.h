#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

// Brazilian Portuguese spelling, from the system's dictionary (pt_BR). Without a dictionary
// every word counts as correct and there are no suggestions.
class SpellChecker {
public:
    // The shared checker, loaded on first use.
    static SpellChecker& instance();

    // Loads the dictionary `name` (.aff and .dic) from the first folder that has it.
    explicit SpellChecker(const QStringList& folders = defaultFolders(),
                          const QString& name = QStringLiteral("pt_BR"));
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    bool available() const { return m_hunspell != nullptr; }
    // A dictionary is there, without loading it (loading takes about a second).
    static bool installed(const QStringList& folders = defaultFolders(),
                          const QString& name = QStringLiteral("pt_BR"));
    // A word (letters, with hyphens or apostrophes inside) is spelled correctly; numbers and
    // words without letters always are.
    bool correct(const QString& word) const;
    QStringList suggestions(const QString& word, int max = 8) const;
    // Accepts `word` for this session (names, terms of the trade).
    void accept(const QString& word);

    static QStringList defaultFolders();

private:
    // The .aff and .dic files of `name` in the first folder that has both; empty when none.
    static QStringList dictionaryFiles(const QStringList& folders, const QString& name);
    std::string encode(const QString& word) const;
    QString decode(const std::string& word) const;

    std::unique_ptr<Hunspell> m_hunspell;
    bool m_utf8 = true;
};
