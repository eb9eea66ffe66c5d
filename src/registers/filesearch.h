#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>

// One row of the file-browse window.
struct FoundFile {
    QString name;
    QString folder; // with a trailing slash
    QDateTime modified;
    qint64 size = 0;
    bool readOnly = false;
    bool inUse = false;

    QString dateText() const;
    QString sizeText() const;
    QString attributeText() const;
    QString situationText() const;
    QString path() const { return folder + name; }

    QFileInfo info;
};

// The row for `info`; `openDatabase` is the database file in use (empty when none).
FoundFile describeFile(const QFileInfo& info, const QString& openDatabase);

// Row colours of the file list: in use, read-only, and the rest.
struct FileRowColors {
    static constexpr unsigned InUse = 0xF0FFF8;    // RGB(240,255,248)
    static constexpr unsigned ReadOnly = 0xFFE6E7; // RGB(255,230,231)
    static constexpr unsigned Normal = 0xFFFFF9;   // RGB(255,255,249)
    static unsigned of(const FoundFile& file);
};

// The masks of a mask text: separated by ';' or spaces, reduced to bare file-name patterns.
QStringList fileMasks(const QString& mask);

// Walks folders for files matching a mask. Every file and folder is reported as it is met, and
// `idle` runs after each of them, so that the caller can keep its window alive and cancel.
class FileSearch {
public:
    std::function<void(const FoundFile&)> onFile;
    std::function<void(const QString& folder)> onFolder;
    std::function<void()> idle;
    // The database file in use, for the situation of each row.
    QString openDatabase;

    // Searches `folder`, and its subfolders when asked, until cancelled.
    void search(const QString& folder, const QString& mask, bool subfolders);
    // Stops the walk at the next folder.
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    // Clears the counters and the cancel flag for a new search.
    void reset();

    int filesFound() const { return m_files; }
    int foldersSearched() const { return m_folders; }

private:
    void searchFolder(const QString& folder, const QStringList& masks, bool subfolders);

    bool m_cancelled = false;
    int m_files = 0;
    int m_folders = 0;
};
