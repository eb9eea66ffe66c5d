/*
 * Wraps Hunspell to check words against a .aff/.dic pair found by searching a list of folders. The
 * constructor loads the first complete pair; when none is found, m_hunspell stays null and every
 * method falls back to accepting words and suggesting nothing. Words cross to Hunspell through
 * encode() and decode(), which use UTF-8 or Latin-1 according to the dictionary's declared
 * encoding. instance() builds one shared checker with the default folders on its first call.
 */
#include "core/spell/spellchecker.h"

#include <QFile>
#include <QFileInfo>

#include <hunspell/hunspell.hxx>

#include <algorithm>

SpellChecker& SpellChecker::instance() {
    static SpellChecker checker;
    return checker;
}

QStringList SpellChecker::defaultFolders() {
    QStringList folders;
    // The environment variable's folder is searched before the system folders.
    const QString own = qEnvironmentVariable("TAVORINE_DICTIONARY_DIR");
    if (!own.isEmpty())
        folders << own;
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell/dicts")
            << QStringLiteral("/usr/share/myspell");
    return folders;
}

QStringList SpellChecker::dictionaryFiles(const QStringList& folders, const QString& name) {
    for (const QString& folder : folders) {
        const QString aff = folder + QLatin1Char('/') + name + QStringLiteral(".aff");
        const QString dic = folder + QLatin1Char('/') + name + QStringLiteral(".dic");
        // Both files must be in the same folder; a folder with only one of them is skipped.
        if (QFileInfo(aff).isFile() && QFileInfo(dic).isFile())
            return {aff, dic};
    }
    return {};
}

bool SpellChecker::installed(const QStringList& folders, const QString& name) {
    return !dictionaryFiles(folders, name).isEmpty();
}

SpellChecker::SpellChecker(const QStringList& folders, const QString& name) {
    const QStringList files = dictionaryFiles(folders, name);
    if (files.isEmpty())
        return;
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(files[0]).constData(),
                                            QFile::encodeName(files[1]).constData());
    // Any declared encoding other than UTF-8 is handled as Latin-1.
    m_utf8 = QString::fromStdString(m_hunspell->get_dict_encoding())
                 .compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
}

SpellChecker::~SpellChecker() = default;

std::string SpellChecker::encode(const QString& word) const {
    // In Latin-1 mode, characters outside Latin-1 become '?'.
    return m_utf8 ? word.toStdString() : word.toLatin1().toStdString();
}

QString SpellChecker::decode(const std::string& word) const {
    return m_utf8 ? QString::fromStdString(word) : QString::fromLatin1(word.c_str());
}

bool SpellChecker::correct(const QString& word) const {
    if (m_hunspell == nullptr)
        return true;
    const bool letters =
        std::any_of(word.cbegin(), word.cend(), [](const QChar ch) { return ch.isLetter(); });
    const bool digits =
        std::any_of(word.cbegin(), word.cend(), [](const QChar ch) { return ch.isDigit(); });
    // For example, "abc1" and "---" count as correct without asking Hunspell; only words with
    // letters and no digits are checked.
    if (!letters || digits)
        return true;
    return m_hunspell->spell(encode(word));
}

QStringList SpellChecker::suggestions(const QString& word, int max) const {
    QStringList out;
    if (m_hunspell == nullptr)
        return out;
    // Hunspell returns its whole list, which is cut to `max` here, so a max of 0 or less gives
    // none.
    for (const std::string& s : m_hunspell->suggest(encode(word))) {
        if (out.size() >= max)
            break;
        out << decode(s);
    }
    return out;
}

void SpellChecker::accept(const QString& word) {
    // The word is added only to the dictionary loaded in memory.
    if (m_hunspell != nullptr)
        m_hunspell->add(encode(word));
}
