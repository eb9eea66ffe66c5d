#pragma once

#include "registers/drives.h"
#include "registers/filesearch.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeView;
class QTreeWidget;
class QWidget;

// The file-browse window: in search mode a drive list, a folder tree and a file search; in
// backup mode the list of automatic backups.
class TBuscFiles : public QDialog {
    Q_OBJECT

public:
    TBuscFiles(const QString& Modo, const QString& Mask, const QString& FileTipo, bool MaskAtivo,
               bool SubFolders, QWidget* parent = nullptr);
    ~TBuscFiles() override;

    bool backupMode() const { return m_backup; }
    // Folder caption + name caption of the chosen file.
    QString selectedPath() const;
    bool searching() const { return m_searching; }
    // "Abrir &outro arquivo" was pressed: the caller runs the restore from another file.
    bool openOtherRequested() const { return m_openOtherRequested; }

    // Starts a search over the tree's folder (search mode) or the backups folder.
    void startSearch();
    void cancelSearch();
    // Search mode: shows only the given drives and searches from `root` (for tests and for a
    // caller that knows where to look).
    void setSearchRoot(const QString& root);

    // Named children, as the window's callers and tests reach them.
    QTreeWidget* fileList() const { return m_list; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildTopPanel(const QString& Mask, const QString& FileTipo, bool MaskAtivo,
                       bool SubFolders);
    void rebuildDrives();
    void driveSelectionChanged();
    void folderChosen();
    // The folder every search starts from (search mode), shown as the current folder.
    void chooseFolder(const QString& folder);
    void rowChosen();
    void addRow(const FoundFile& file);
    void setBusy(bool busy);
    void openOther();

    bool m_backup = false;
    bool m_searching = false;
    bool m_closeAfterSearch = false;
    int m_closeResult = QDialog::Rejected;
    bool m_shown = false;
    bool m_openOtherRequested = false;
    FileSearch m_search;
    QString m_searchFolder; // with a trailing slash
    QList<DriveInfo> m_drives;

    QWidget* m_top = nullptr;
    QCheckBox* m_removable = nullptr;
    QCheckBox* m_fixed = nullptr;
    QCheckBox* m_remote = nullptr;
    QCheckBox* m_cdrom = nullptr;
    QCheckBox* m_subFolder = nullptr;
    QLineEdit* m_mask = nullptr;
    QLabel* m_currentFolder = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    QListWidget* m_driveList = nullptr;
    QTreeView* m_tree = nullptr;
    QFileSystemModel* m_treeModel = nullptr;
    QTreeWidget* m_list = nullptr;
    QWidget* m_bottom = nullptr;
    QLabel* m_nameCaption = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_folderCaption = nullptr;
    QLabel* m_folder = nullptr;
    QLabel* m_filesCaption = nullptr;
    QLabel* m_files = nullptr;
    QLabel* m_dirsCaption = nullptr;
    QLabel* m_dirs = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_openOther = nullptr;
    QPushButton* m_close = nullptr;
};

// Shows the file-browse window modally. `Modo` "Backup" lists the automatic backups; any other
// text searches for files matching `Mask`. Returns the full path of the file opened, or an
// empty text when the window was closed otherwise.
QString NewBuscWinProcF(const QString& Modo, const QString& Mask, const QString& FileTipo,
                        bool MaskAtivo, bool SubFolders);

// Tells the window which database file is in use, for the situation column ("Em uso").
// Without a provider no file is in use.
void setBuscFilesOpenDatabaseProvider(std::function<QString()> provider);
