/*
 * Shows the file-browse dialog in one of two modes: a file search over chosen drives and folders,
 * or, for "Backup", a list of the backups folder that starts filling when the window is first
 * shown. The constructor lays out the panels and wires them. rebuildDrives filters the mounted
 * drives and selects one, driveSelectionChanged roots the folder tree there, and chooseFolder
 * stores the folder startSearch will walk. startSearch runs a FileSearch on the interface thread,
 * pumping events from its idle callback, so setBusy locks the controls and done defers a close
 * until the walk has unwound. NewBuscWinProcF runs the dialog modally, then returns the chosen
 * path or triggers the restore action.
 */
#include "registers/nbuscfiles.h"

#include "core/apppaths.h"
#include "core/listcomp.h"
#include "core/machineid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A function-local static shared by every window. It stays empty until
// setBuscFilesOpenDatabaseProvider is called, and while it is empty startSearch marks no file in
// use.
std::function<QString()>& openDatabaseProvider() {
    static std::function<QString()> provider;
    return provider;
}

// Name of the controller action that restores from a chosen file. Enabling "Abrir outro arquivo",
// openOther and NewBuscWinProcF all look it up by this name.
const QString RestBackUpAction = QStringLiteral("RestBackUp");

// Bold caption label owned by parent, used for the fixed captions of both panels.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

void setBuscFilesOpenDatabaseProvider(std::function<QString()> provider) {
    openDatabaseProvider() = std::move(provider);
}

TBuscFiles::TBuscFiles(const QString& Modo, const QString& Mask, const QString& FileTipo,
                       bool MaskAtivo, bool SubFolders, QWidget* parent)
    : QDialog(parent)
    , m_backup(Modo.compare(QLatin1String("Backup"), Qt::CaseInsensitive) == 0) {
    setObjectName(QStringLiteral("BuscFiles"));
    setWindowTitle(m_backup ? QStringLiteral("Lista de Backups (Cópias de Segurança do Banco de "
                                             "Dados)")
                            : QStringLiteral("Procura de arquivos"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(772, 473);

    auto* layout = new QVBoxLayout(this);
    buildTopPanel(Mask, FileTipo, MaskAtivo, SubFolders);
    layout->addWidget(m_top);

    auto* middle = new QHBoxLayout;
    m_driveList = new QListWidget(this);
    m_driveList->setObjectName(QStringLiteral("DriveListProcF"));
    m_driveList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_driveList->setFixedSize(140, 157);
    // The model lists folders only. An empty root path lets it cover the whole file system, and
    // each chosen drive later becomes the view's root index.
    m_treeModel = new QFileSystemModel(this);
    m_treeModel->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    m_treeModel->setRootPath(QString());
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("DirectoryListBoxProcF"));
    m_tree->setModel(m_treeModel);
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(19);
    // Only the name column stays visible; the model's other columns are hidden one by one.
    for (int c = 1; c < m_treeModel->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->setMinimumSize(630, 157);
    m_tree->setMaximumHeight(157);
    middle->addWidget(m_driveList);
    middle->addWidget(m_tree, 1);
    layout->addLayout(middle);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListViewProcF"));
    m_list->setRootIsDecorated(false);
    m_list->setAlternatingRowColors(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSortingEnabled(false);
    QStringList headers = {QStringLiteral("Nome"), QStringLiteral("Diretório"),
                           QStringLiteral("Data"), QStringLiteral("Tamanho"),
                           QStringLiteral("Atributos")};
    // The situation column exists only in search mode. The header count, the widths below and the
    // texts addRow writes must agree: five columns in backup mode, six otherwise.
    if (!m_backup)
        headers.append(QStringLiteral("Situação"));
    m_list->setHeaderLabels(headers);
    const QList<int> widths =
        m_backup ? QList<int>{155, 295, 130, 80, 110} : QList<int>{100, 210, 130, 80, 110, 100};
    for (int c = 0; c < widths.size(); ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(255,255,249); }"));
    layout->addWidget(m_list, 1);

    m_bottom = new QWidget(this);
    m_bottom->setObjectName(QStringLiteral("PanelProcF2"));
    m_bottom->setFixedHeight(84);
    auto* grid = new QGridLayout(m_bottom);
    m_nameCaption = caption(QStringLiteral("Nome do arquivo selecionado:"), m_bottom);
    m_name = new QLabel(m_bottom);
    m_name->setObjectName(QStringLiteral("LabelFileNome"));
    m_folderCaption = caption(QStringLiteral("Diretório do arquivo selecionado:"), m_bottom);
    m_folder = new QLabel(m_bottom);
    m_folder->setObjectName(QStringLiteral("LabelPastaSel"));
    m_filesCaption = caption(QStringLiteral("Quantidade de arquivos encontrados:"), m_bottom);
    m_files = new QLabel(QStringLiteral("0"), m_bottom);
    m_files->setObjectName(QStringLiteral("LabelQtdFiles"));
    m_dirsCaption = caption(QStringLiteral("Quantidade de diretórios pesquisados:"), m_bottom);
    m_dirs = new QLabel(QStringLiteral("0"), m_bottom);
    m_dirs->setObjectName(QStringLiteral("LabelQtdDirs"));
    grid->addWidget(m_nameCaption, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(m_folderCaption, 1, 0);
    grid->addWidget(m_folder, 1, 1);
    grid->addWidget(m_filesCaption, 0, 2);
    grid->addWidget(m_files, 0, 3);
    grid->addWidget(m_dirsCaption, 1, 2);
    grid->addWidget(m_dirs, 1, 3);
    auto* buttons = new QHBoxLayout;
    m_open = new QPushButton(QStringLiteral("&Abrir arquivo selecionado"), m_bottom);
    m_open->setObjectName(QStringLiteral("BtnProcFAbrir"));
    m_open->setToolTip(QStringLiteral("Abre o arquivo selecionado"));
    // Hidden until rowChosen finds a row that may be opened.
    m_open->setVisible(false);
    buttons->addWidget(m_open);
    if (m_backup) {
        m_openOther = new QPushButton(QStringLiteral("Abrir &outro arquivo"), m_bottom);
        m_openOther->setObjectName(QStringLiteral("BtnProcFAbrirOutro"));
        m_openOther->setToolTip(
            QStringLiteral("Abre um arquivo selecionado em um diretório específico"));
        TComponentes* controller = TComponentes::instance();
        // Enabled only when a controller exists and handles the restore action; setBusy repeats
        // the same test when a search ends.
        m_openOther->setEnabled(controller != nullptr && controller->hasHandler(RestBackUpAction));
        buttons->addWidget(m_openOther);
        connect(m_openOther, &QPushButton::clicked, this, &TBuscFiles::openOther);
    }
    buttons->addStretch();
    m_close = new QPushButton(QStringLiteral("&Fechar"), m_bottom);
    m_close->setObjectName(QStringLiteral("BtnProcFFechar"));
    m_close->setToolTip(QStringLiteral("Cancela o procedimento e fecha a janela"));
    m_close->setFixedSize(80, 25);
    buttons->addWidget(m_close);
    grid->addLayout(buttons, 2, 0, 1, 4);
    layout->addWidget(m_bottom);

    // The captions and counters stay hidden until a search starts. startSearch shows the counters
    // at once and the selected-file pair only when rows were found.
    for (QWidget* w : {static_cast<QWidget*>(m_nameCaption), static_cast<QWidget*>(m_name),
                       static_cast<QWidget*>(m_folderCaption), static_cast<QWidget*>(m_folder),
                       static_cast<QWidget*>(m_filesCaption), static_cast<QWidget*>(m_files),
                       static_cast<QWidget*>(m_dirsCaption), static_cast<QWidget*>(m_dirs)})
        w->setVisible(false);

    // Backup mode searches a fixed folder, so the choosers for drive, folder, mask and kinds are
    // all hidden.
    if (m_backup) {
        m_top->setVisible(false);
        m_driveList->setVisible(false);
        m_tree->setVisible(false);
    }

    connect(m_open, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &TBuscFiles::rowChosen);
    // A double click opens only when the open button is shown, which rowChosen allows in backup
    // mode or for rows that are neither read-only nor in use.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_open->isVisible())
            accept();
    });
    connect(m_driveList, &QListWidget::itemSelectionChanged, this,
            &TBuscFiles::driveSelectionChanged);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TBuscFiles::folderChosen);

    // The walk runs on the interface thread. Processing events after each file and folder keeps
    // the window painting and lets the cancel button and close requests reach cancelSearch and
    // done while searchFolder is still on the stack.
    m_search.idle = [] {
        QCoreApplication::processEvents();
    };
    // Rows are added as they are found, not after the walk ends.
    m_search.onFile = [this](const FoundFile& f) {
        addRow(f);
    };
    // The caption follows the walk into each folder; startSearch puts the chosen folder back
    // afterwards.
    m_search.onFolder = [this](const QString& folder) {
        m_currentFolder->setText(QDir::toNativeSeparators(folder));
        m_dirs->setText(QString::number(m_search.foldersSearched()));
    };
    // Fills the drive list and chooses a starting folder before the window is shown.
    rebuildDrives();
}

TBuscFiles::~TBuscFiles() = default;

void TBuscFiles::buildTopPanel(const QString& Mask, const QString& FileTipo, bool MaskAtivo,
                               bool SubFolders) {
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("PanelProcF1"));
    m_top->setFixedHeight(94);
    auto* layout = new QHBoxLayout(m_top);
    auto* devices = new QGroupBox(QStringLiteral("Disposistivos do sistema"), m_top);
    auto* types = new QGridLayout(devices);
    m_removable = new QCheckBox(QStringLiteral("&Removíveis"), devices);
    m_fixed = new QCheckBox(QStringLiteral("&Fixos"), devices);
    m_remote = new QCheckBox(QStringLiteral("Remo&tos"), devices);
    m_cdrom = new QCheckBox(QStringLiteral("&CDROM"), devices);
    // Fixed and remote drives are ticked at the start; each toggle rebuilds the drive list through
    // rebuildDrives.
    m_fixed->setChecked(true);
    m_remote->setChecked(true);
    types->addWidget(m_removable, 0, 0);
    types->addWidget(m_fixed, 0, 1);
    types->addWidget(m_remote, 1, 0);
    types->addWidget(m_cdrom, 1, 1);
    layout->addWidget(devices);
    for (QCheckBox* box : {m_removable, m_fixed, m_remote, m_cdrom})
        connect(box, &QCheckBox::toggled, this, &TBuscFiles::rebuildDrives);

    auto* info = new QGridLayout;
    m_subFolder = new QCheckBox(QStringLiteral("&Pesquisar nos subdiretórios?"), m_top);
    m_subFolder->setObjectName(QStringLiteral("SubFolder"));
    m_subFolder->setChecked(SubFolders);
    info->addWidget(m_subFolder, 0, 0, 1, 2);
    info->addWidget(caption(QStringLiteral("Tipo de arquivo:"), m_top), 1, 0);
    info->addWidget(new QLabel(FileTipo, m_top), 1, 1);
    auto* maskLabel = new QLabel(QStringLiteral("&Máscaras:"), m_top);
    m_mask = new QLineEdit(Mask, m_top);
    m_mask->setObjectName(QStringLiteral("MaskEdit"));
    // With MaskAtivo false the caller's mask is shown but cannot be changed.
    m_mask->setEnabled(MaskAtivo);
    maskLabel->setBuddy(m_mask);
    info->addWidget(maskLabel, 2, 0);
    info->addWidget(m_mask, 2, 1);
    info->addWidget(caption(QStringLiteral("Diretório de pesquisa atual:"), m_top), 3, 0);
    m_currentFolder = new QLabel(m_top);
    m_currentFolder->setObjectName(QStringLiteral("LabelPastaAtual"));
    info->addWidget(m_currentFolder, 3, 1);
    layout->addLayout(info, 1);

    auto* actions = new QVBoxLayout;
    m_start = new QPushButton(QStringLiteral("&Iniciar procura"), m_top);
    m_start->setToolTip(QStringLiteral("Inicia a procura por arquivos"));
    m_cancel = new QPushButton(QStringLiteral("&Cancelar procura"), m_top);
    m_cancel->setToolTip(QStringLiteral("Cancela a procura por arquivos"));
    m_cancel->setEnabled(false);
    // Stands in for the running animations while a search runs.
    m_busy = new QProgressBar(m_top);
    // A range of 0 to 0 makes an endless busy bar instead of a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setVisible(false);
    actions->addWidget(m_start);
    actions->addWidget(m_cancel);
    actions->addWidget(m_busy);
    layout->addLayout(actions);
    connect(m_start, &QPushButton::clicked, this, &TBuscFiles::startSearch);
    connect(m_cancel, &QPushButton::clicked, this, &TBuscFiles::cancelSearch);
}

void TBuscFiles::rebuildDrives() {
    const QList<DriveType> types = driveTypesFor(m_removable->isChecked(), m_fixed->isChecked(),
                                                 m_remote->isChecked(), m_cdrom->isChecked());
    // Only drives of the ticked kinds are kept; with just "&Fixos" ticked, driveTypesFor gets
    // (false, true, false, false).
    m_drives = drivesOfTypes(mountedDrives(), types);
    // Signals are blocked while refilling so that adding and selecting items does not call
    // driveSelectionChanged again and again; it is called once at the end.
    const QSignalBlocker block(m_driveList);
    m_driveList->clear();
    const QString system = systemDriveRoot();
    for (const DriveInfo& d : std::as_const(m_drives)) {
        auto* item = new QListWidgetItem(d.label, m_driveList);
        item->setData(Qt::UserRole, d.root);
        // The system drive's root is brought to forward slashes and a trailing slash so it can
        // match DriveInfo::root; when it is listed it is preselected.
        if (withTrailingSlash(QDir::fromNativeSeparators(system)) == d.root)
            item->setSelected(true);
    }
    // Otherwise the first listed drive is chosen, so a folder exists whenever any drive is listed.
    if (m_driveList->selectedItems().isEmpty() && m_driveList->count() > 0)
        m_driveList->item(0)->setSelected(true);
    driveSelectionChanged();
}

void TBuscFiles::driveSelectionChanged() {
    const QList<QListWidgetItem*> selected = m_driveList->selectedItems();
    // In backup mode the folder is fixed and the tree hidden, so a drive choice changes nothing.
    if (m_backup)
        return;
    // With several drives selected the tree is hidden, and startSearch walks each selected drive's
    // root instead of the tree's folder.
    m_tree->setVisible(selected.size() <= 1 && m_driveList->count() > 0);
    if (selected.isEmpty())
        return;
    // The first selected drive roots the tree and becomes the search folder.
    const QString root = selected.first()->data(Qt::UserRole).toString();
    m_tree->setRootIndex(m_treeModel->index(root));
    m_tree->setCurrentIndex(m_treeModel->index(root));
    chooseFolder(root);
}

void TBuscFiles::chooseFolder(const QString& folder) {
    // Stored with forward slashes and a trailing slash, the form the walk and the rows build on;
    // the caption shows it with native separators.
    m_searchFolder = withTrailingSlash(QDir::fromNativeSeparators(folder));
    m_currentFolder->setText(QDir::toNativeSeparators(m_searchFolder));
}

void TBuscFiles::folderChosen() {
    // An invalid current index gives an empty path, which leaves the search folder as it was.
    const QString path = m_treeModel->filePath(m_tree->currentIndex());
    if (!path.isEmpty())
        chooseFolder(path);
}

void TBuscFiles::setSearchRoot(const QString& root) {
    const QString folder = withTrailingSlash(QDir::fromNativeSeparators(root));
    // Clearing the drive selection with signals blocked keeps driveSelectionChanged from moving
    // the tree back to a drive root.
    const QSignalBlocker block(m_driveList);
    m_driveList->clearSelection();
    m_tree->setRootIndex(m_treeModel->index(folder));
    m_tree->setCurrentIndex(m_treeModel->index(folder));
    chooseFolder(folder);
}

void TBuscFiles::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Backup mode searches on the first showing only. The zero-delay timer lets the window appear
    // before the walk blocks it.
    if (!m_shown && m_backup)
        QTimer::singleShot(0, this, &TBuscFiles::startSearch);
    m_shown = true;
}

void TBuscFiles::setBusy(bool busy) {
    m_searching = busy;
    m_start->setEnabled(!busy);
    // Everything that could change the search or the list is disabled while the walk runs, since
    // idle lets user input through in the middle of it.
    for (QWidget* w : {static_cast<QWidget*>(m_removable), static_cast<QWidget*>(m_fixed),
                       static_cast<QWidget*>(m_remote), static_cast<QWidget*>(m_cdrom),
                       static_cast<QWidget*>(m_subFolder), static_cast<QWidget*>(m_driveList),
                       static_cast<QWidget*>(m_tree), static_cast<QWidget*>(m_list)})
        w->setEnabled(!busy);
    m_open->setEnabled(!busy);
    if (m_openOther != nullptr)
        m_openOther->setEnabled(!busy && TComponentes::instance() != nullptr &&
                                TComponentes::instance()->hasHandler(RestBackUpAction));
    m_busy->setVisible(busy);
    m_cancel->setEnabled(busy);
}

void TBuscFiles::startSearch() {
    // Refused while a walk runs: idle lets the start button's click in, and a second walk would
    // nest inside the first.
    if (m_searching)
        return;
    // In search mode with no listed drive nothing is searched, but the counters and buttons are
    // still reset below.
    const bool noDrive = !m_backup && m_driveList->count() == 0;
    setBusy(true);
    m_files->setVisible(true);
    m_filesCaption->setVisible(true);
    m_dirs->setVisible(true);
    m_dirsCaption->setVisible(true);
    m_search.reset();
    // Asked at each start, so a database opened or closed since the last search is taken into
    // account.
    m_search.openDatabase = openDatabaseProvider() ? openDatabaseProvider()() : QString();

    if (!noDrive) {
        // The chosen folder, not the caption: during a search the caption follows the walk
        // into subfolders.
        const QString folder = m_backup ? backupsFolder() : m_searchFolder;
        const QString mask = m_mask->text();
        const bool subfolders = !m_backup && m_subFolder->isChecked();
        const QList<QListWidgetItem*> drives = m_driveList->selectedItems();
        // A folder that does not exist leaves the previous rows in the list.
        if (QFileInfo(folder).isDir()) {
            m_list->clear();
            // Several selected drives are walked one after another from their roots. A cancel ends
            // the current walk and skips the remaining drives.
            if (!m_backup && drives.size() > 1) {
                for (QListWidgetItem* d : drives)
                    if (!m_search.cancelled())
                        m_search.search(d->data(Qt::UserRole).toString(), mask, subfolders);
            } else {
                m_search.search(folder, mask, subfolders);
            }
        }
    }

    if (!m_backup)
        m_currentFolder->setText(QDir::toNativeSeparators(m_searchFolder));
    // Making the first row current lets rowChosen fill the name and folder labels.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    const bool rows = m_list->topLevelItemCount() > 0;
    for (QWidget* w : {static_cast<QWidget*>(m_nameCaption), static_cast<QWidget*>(m_name),
                       static_cast<QWidget*>(m_folderCaption), static_cast<QWidget*>(m_folder)})
        w->setVisible(rows);
    setBusy(false);
    rowChosen();
    if (rows)
        m_list->setFocus();
    // A close asked for during the walk was held back by done; it takes effect here with the
    // result that was asked for.
    if (m_closeAfterSearch) {
        m_closeAfterSearch = false;
        QDialog::done(m_closeResult);
    }
}

void TBuscFiles::cancelSearch() {
    m_search.cancel();
    m_cancel->setEnabled(false);
}

void TBuscFiles::done(int result) {
    // accept, reject and the window's close all end here. In the middle of a walk the close is
    // held back until startSearch has unwound, and the walk is told to stop.
    if (m_searching) {
        // Leave once the search has unwound.
        cancelSearch();
        m_closeAfterSearch = true;
        m_closeResult = result;
        return;
    }
    QDialog::done(result);
}

void TBuscFiles::addRow(const FoundFile& file) {
    auto* item = new QTreeWidgetItem(m_list);
    QStringList texts = {file.name, QDir::toNativeSeparators(file.folder), file.dateText(),
                         file.sizeText(), file.attributeText()};
    if (!m_backup)
        texts.append(file.situationText());
    for (int c = 0; c < texts.size(); ++c)
        item->setText(c, texts[c]);
    // The folder is kept in forward-slash form for selectedPath; the second role marks rows that
    // may not be opened.
    item->setData(0, Qt::UserRole, file.folder);
    item->setData(0, Qt::UserRole + 1, file.readOnly || file.inUse);
    const QColor colour = QColor::fromRgb(FileRowColors::of(file));
    for (int c = 0; c < texts.size(); ++c)
        item->setBackground(c, colour);
    // The count is taken from the list's own rows, so it includes every drive of a multi-drive
    // search.
    m_files->setText(QString::number(m_list->topLevelItemCount()));
}

void TBuscFiles::rowChosen() {
    QTreeWidgetItem* item = m_list->currentItem();
    if (item == nullptr) {
        m_open->setVisible(false);
        return;
    }
    m_name->setText(item->text(0));
    m_folder->setText(QDir::toNativeSeparators(item->data(0, Qt::UserRole).toString()));
    const bool blocked = item->data(0, Qt::UserRole + 1).toBool();
    // In backup mode any row may be opened; in search mode read-only rows and the database in use
    // may not.
    m_open->setVisible(m_backup || !blocked);
}

QString TBuscFiles::selectedPath() const {
    // Built from the two labels as rowChosen last filled them; an empty name gives an empty path.
    if (m_name->text().isEmpty())
        return {};
    return QDir::fromNativeSeparators(m_folder->text()) + m_name->text();
}

void TBuscFiles::openOther() {
    TComponentes* controller = TComponentes::instance();
    if (controller == nullptr || !controller->hasHandler(RestBackUpAction))
        return;
    // The list is closed as with "&Fechar"; the restore runs once it is gone.
    m_openOtherRequested = true;
    reject();
}

QString NewBuscWinProcF(const QString& Modo, const QString& Mask, const QString& FileTipo,
                        bool MaskAtivo, bool SubFolders) {
    // The active window becomes the parent, so the dialog is modal over it and centred on it.
    TBuscFiles window(Modo, Mask, FileTipo, MaskAtivo, SubFolders, QApplication::activeWindow());
    if (window.exec() == QDialog::Accepted)
        return window.selectedPath();
    // Read after exec while the window still lives on the stack; the restore runs only when a
    // controller and its action both exist.
    if (window.openOtherRequested())
        if (TComponentes* controller = TComponentes::instance())
            if (QAction* action = controller->action(RestBackUpAction))
                action->trigger();
    return {};
}
