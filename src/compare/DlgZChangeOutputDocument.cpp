/*
 * Lets the user choose which sections of a change document to produce, a Word style file, a
 * destination .docx path and, for the configuration comparison, two data folders. On first show,
 * OnInitDialog restores the check states and the style from the stored change-document template,
 * fills the execution times and data folders, then lines the folder choice up with the chosen
 * execution time. Each check box comes from a CheckRows entry that ties a control id to a block
 * type and a parameter, and m_checks and m_checkValues are both keyed by that control id. accept
 * copies the check states into m_checkValues, checks the destination suffix, builds blocks, saves
 * the template and only then closes. Word style files are added through the box's last entry, and
 * opened or deleted in the folder TemplateManager names.
 */
#include "DlgZChangeOutputDocument.h"

#include "DataFolderChoice.h"
#include "datafolder/KvDataFolder.h"

#include "CMCommonUtil.h"
#include "Conf.h"
#include "ControlId.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include "Pathname.h"
#include "WinTypes.h"
#include "ZChange.h"
#include "datafolder/KvDataFolderManager.h"
#include "document/ChangeDocument.h"
#include "document/NetworkDocTemplate.h"
#include "document/TemplateManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <set>

namespace {

// Captions of the message boxes raised by style-file handling and by document-level prompts.
constexpr const char* kStyleCaption = "Network Documentation Template";
constexpr const char* kDocCaption = "Network Documentation";
// In the style box, item data 0 marks a style name (and the blank first entry) and 1 marks the
// last entry, which opens a file dialog; addItem's userData lands in Qt::UserRole, which is this
// role.
constexpr int kMarkerRole = Qt::UserRole;
// In the two folder boxes, each item's data folder path is kept under this role and read back by
// CurrentFolder and LoadDataFolder.
constexpr int kPathRole = Qt::UserRole + 1;

// Copies a file through a temporary one renamed over `dest`, so a failed copy leaves the old
// style in place.
bool CopyStyleFile(const QString& source, const QString& dest)
{
    // The source is opened and the destination folder created before anything is written, so
    // either failure returns with dest untouched.
    QFile in(source);
    if (dest.isEmpty() || !in.open(QIODevice::ReadOnly) || !QDir().mkpath(QFileInfo(dest).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces dest only on commit; each early return
    // below drops the temporary and keeps the old file.
    QSaveFile out(dest);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        // Reads 1 << 20 = 1,048,576 bytes at a time; an empty chunk with no error just means the
        // end was reached and the loop stops.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFile::NoError)
            return false;
        if (out.write(chunk) != chunk.size())
            return false;
    }
    return out.commit();
}

} // namespace

const std::vector<CDlgZChangeOutputDocument::CheckRow>& CDlgZChangeOutputDocument::CheckRows()
{
    // Each row holds control id, the block type the section belongs to, the parameter id inside
    // that block and the caption; the static table is built once, and its order is the order
    // OnInitDialog and accept walk.
    static const std::vector<CheckRow> rows = {
        {268, NETWORKDOC_BLOCK_HISTORY, BLOCKPARAM_REVIEW_HISTORY, "Review History"},
        {2634, NETWORKDOC_BLOCK_HISTORY, BLOCKPARAM_IMPLEMENTATION_HISTORY, "Implementation History"},
        {2635, NETWORKDOC_BLOCK_HISTORY, BLOCKPARAM_ATTACH_DATAFOLDER_AND_LOG, "Attach Zipped File of DataFolder and Log"},
        {5209, NETWORKDOC_BLOCK_SUMMARY, BLOCKPARAM_TASK_NOTE, "Task Note"},
        {297, NETWORKDOC_BLOCK_SUMMARY, BLOCKPARAM_DEVICE_INFORMATION, "Device Infomation"},
        {269, NETWORKDOC_BLOCK_SUMMARY, BLOCKPARAM_ATTACH_CONFIG_FILE, "Attach Zipped Config File"},
        {6440, NETWORKDOC_BLOCK_MAP, BLOCKPARAM_MAP_PICTURE, "Export Zmap Picture into Document"},
        {7175, NETWORKDOC_BLOCK_MAP, BLOCKPARAM_ATTACH_MAP_FILE, "Attach Zmap file"},
        {7176, NETWORKDOC_BLOCK_MAP, BLOCKPARAM_ATTACH_MAP_DRAWING, "Attach Visio View of Map"},
        {7177, NETWORKDOC_BLOCK_CONFIG_CHANGE, BLOCKPARAM_CONFIGLET, "Configlet"},
        {7178, NETWORKDOC_BLOCK_CONFIG_CHANGE, BLOCKPARAM_ROLLBACK, "Rollback Configlet"},
        {7179, NETWORKDOC_BLOCK_CONFIG_CHANGE, BLOCKPARAM_EXECUTION_STATUS, "Execution Status"},
        {7180, NETWORKDOC_BLOCK_CONFIG_CHANGE, BLOCKPARAM_DEVICE_NOTE, "Device Note"},
        {7181, NETWORKDOC_BLOCK_CONFIG_CHANGE, BLOCKPARAM_COMPARE_CONFIG, "Compare Config Result"},
    };
    return rows;
}

CDlgZChangeOutputDocument::CDlgZChangeOutputDocument(CZChange* change, QWidget* parent)
    : QDialog(parent), m_pZChange(change)
{
    ui::SetId(this, 4434);
    setWindowTitle(QStringLiteral("Export Document"));
    // The default opener hands the URL to the desktop's associated application; OnBnClickedOpen
    // calls through m_opener, so it can be replaced.
    m_opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    BuildControls();
}

void CDlgZChangeOutputDocument::BuildControls()
{
    // Builds one titled group of check boxes; each caption is looked up in CheckRows, and every id
    // passed in the four calls below is in that table, so the lookup finds a row.
    auto makeGroup = [this](int id, const char* title, std::initializer_list<int> checkIds) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        ui::SetId(box, id);
        auto* lay = new QVBoxLayout(box);
        for (int cid : checkIds) {
            const auto& rows = CheckRows();
            auto row = std::find_if(rows.begin(), rows.end(), [cid](const CheckRow& r) { return r.controlId == cid; });
            auto* check = new QCheckBox(QString::fromUtf8(row->caption), box);
            ui::SetId(check, cid);
            // m_checks is what Check and IsChecked read, so a box missing from here is treated as
            // unchecked.
            m_checks[cid] = check;
            // QCheckBox::clicked fires on user clicks, not on setChecked, so the programmatic
            // changes in OnInitDialog and OnCheckClicked do not run OnCheckClicked again.
            connect(check, &QCheckBox::clicked, this, [this, cid] { OnCheckClicked(cid); });
            lay->addWidget(check);
        }
        lay->addStretch(1);
        return box;
    };
    // Two by two grid: History and Summary on the first row, Map and Config Change on the second.
    auto* groups = new QGridLayout;
    groups->addWidget(makeGroup(7183, "History", {268, 2634, 2635}), 0, 0);
    groups->addWidget(makeGroup(7184, "Summary", {5209, 297, 269}), 0, 1);
    groups->addWidget(makeGroup(7185, "Export Map", {6440, 7175, 7176}), 1, 0);
    groups->addWidget(makeGroup(7186, "Config Change and Result", {7177, 7178, 7179, 7180, 7181}), 1, 1);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Word Style File:"), this), 0, 0);
    m_styleBox = new QComboBox(this);
    ui::SetId(m_styleBox, kIdWordStyle);
    // activated fires only on a user choice; the m_loadingWords flag still guards the handler
    // while the box is rebuilt.
    connect(m_styleBox, qOverload<int>(&QComboBox::activated), this, &CDlgZChangeOutputDocument::OnCbnSelchangeWordStyle);
    auto* open = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Open"), this);
    auto* del = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Del"), this);
    ui::SetId(open, kIdOpenStyle);
    ui::SetId(del, kIdDeleteStyle);
    for (QPushButton* b : {open, del}) {
        b->setFlat(true);
        b->setToolTipDuration(1500);
    }
    open->setToolTip(QStringLiteral("Open the selected word style file."));
    del->setToolTip(QStringLiteral("Delete the selected word style file."));
    connect(open, &QPushButton::clicked, this, &CDlgZChangeOutputDocument::OnBnClickedOpen);
    connect(del, &QPushButton::clicked, this, &CDlgZChangeOutputDocument::OnBnClickedDel);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(m_styleBox, 1);
    styleRow->addWidget(open);
    styleRow->addWidget(del);
    form->addLayout(styleRow, 0, 1);

    form->addWidget(new QLabel(QStringLiteral("Destination:"), this), 1, 0);
    m_destinationEdit = new QLineEdit(this);
    // Read-only, so the destination changes only through the browse button and always matches
    // m_destination.
    m_destinationEdit->setReadOnly(true);
    ui::SetId(m_destinationEdit, kIdDestination);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    ui::SetId(browse, kIdBrowse);
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, &CDlgZChangeOutputDocument::OnBnClickedBrowse);
    auto* destRow = new QHBoxLayout;
    destRow->addWidget(m_destinationEdit, 1);
    destRow->addWidget(browse);
    form->addLayout(destRow, 1, 1);

    auto* compare = new QGroupBox(this);
    auto* cmp = new QGridLayout(compare);
    auto* hint = new QLabel(QStringLiteral("Use the first and last benchmark DataFolder to compare by default. You can "
                                           "select other DataFolder to compare."),
                            compare);
    hint->setWordWrap(true);
    ui::SetId(hint, kIdHint);
    cmp->addWidget(hint, 0, 0, 1, 2);
    m_executionBox = new QComboBox(compare);
    m_folderBox1 = new QComboBox(compare);
    m_folderBox2 = new QComboBox(compare);
    ui::SetId(m_executionBox, kIdExecutionTime);
    ui::SetId(m_folderBox1, kIdDataFolder1);
    ui::SetId(m_folderBox2, kIdDataFolder2);
    // Row 0 holds the hint spanning both columns, so the three labelled boxes start at row 1.
    int row = 1;
    for (auto [label, box] : {std::pair{"Execution Time:", m_executionBox}, std::pair{"First DataFolder:", m_folderBox1},
                              std::pair{"Second DataFolder:", m_folderBox2}}) {
        cmp->addWidget(new QLabel(QString::fromUtf8(label), compare), row, 0);
        cmp->addWidget(box, row++, 1);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(28);
    }
    cmp->setColumnStretch(1, 1);
    connect(m_executionBox, qOverload<int>(&QComboBox::activated), this,
            [this](int) { OnCbnSelchangeExecutionTime(); });
    // A folder picked by hand is stored at once; accept reads the boxes again anyway.
    connect(m_folderBox1, qOverload<int>(&QComboBox::activated), this,
            [this](int) { m_dataFolderPath1 = CurrentFolder(m_folderBox1); });
    connect(m_folderBox2, qOverload<int>(&QComboBox::activated), this,
            [this](int) { m_dataFolderPath2 = CurrentFolder(m_folderBox2); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ui::SetId(buttons->button(QDialogButtonBox::Ok), IDOK);
    ui::SetId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgZChangeOutputDocument::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgZChangeOutputDocument::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(form);
    layout->addWidget(compare);
    layout->addWidget(buttons);
}

// OnInitDialog runs on the first show, after BuildControls has made every widget; later shows skip
// it and keep what the user set.
void CDlgZChangeOutputDocument::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

// Null for an id that has no box.
QCheckBox* CDlgZChangeOutputDocument::Check(int controlId) const
{
    auto it = m_checks.find(controlId);
    return it == m_checks.end() ? nullptr : it->second;
}

// An unknown id counts as unchecked instead of failing.
bool CDlgZChangeOutputDocument::IsChecked(int controlId) const
{
    const QCheckBox* c = Check(controlId);
    return c && c->isChecked();
}

void CDlgZChangeOutputDocument::OnInitDialog()
{
    // Guards a second call, since OnInitDialog also sets the flag itself.
    if (m_initialised)
        return;
    m_initialised = true;
    TemplateManager* manager = TemplateManager::Instance();

    // The stored choice, and its style when that style is still there.
    auto stored = NetworkDocTemplate::CreateNetworkDocTemplate(QString::fromLatin1(kChangeDocTemplateName));
    // When the stored template cannot be loaded every box starts unchecked and the style falls
    // back to what LoadWords picks.
    const bool loaded = stored->Load(manager->GetTemplateFileName(QString::fromLatin1(kChangeDocTemplateName)));
    if (loaded && !stored->GetDocTemplateFile().isEmpty()) {
        const QString name = QFileInfo(stored->GetDocTemplateFile()).fileName();
        // The stored full path is cut to its file name and kept only when the manager maps that
        // name back to the same path, so a style stored from some other folder is not taken.
        if (manager->GetDocTemplateFileName(name) == stored->GetDocTemplateFile())
            m_wordStyle = name;
    }
    // LoadWords may replace m_wordStyle with the first listed style when the stored one is not in
    // the list.
    LoadWords();
    // A document stored without a style keeps none.
    if (loaded && stored->GetDocTemplateFile().isEmpty())
        SelectStyleEntry(QString());
    // A row stays 0 when its block or its BlockParam_Check parameter is missing from the stored
    // template.
    for (const CheckRow& r : CheckRows()) {
        int value = 0;
        if (loaded) {
            if (auto block = stored->GetBlock(r.block)) {
                if (auto* p = dynamic_cast<BlockParam_Check*>(block->GetParamRoot()->GetItemFromID(r.param)))
                    value = p->GetValue() ? 1 : 0;
            }
        }
        m_checkValues[r.controlId] = value;
        // setChecked does not emit clicked, so dependent boxes are enabled later by
        // UpdateDependentBoxes.
        Check(r.controlId)->setChecked(value == 1);
    }

    QString folder = CConf::Instance()->GetValue(QStringLiteral("Deskline"), QStringLiteral("NetworkDocTemplatesDesPath"));
    // Without a remembered folder the document goes to the user's documents, never to
    // whatever folder the program was started in.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The name ends in docx, the suffix accept insists on.
    m_destination = Pathname::getDefaultFileName(folder, QStringLiteral("ChangeDoc"), QStringLiteral("docx"));
    m_destinationEdit->setText(QDir::toNativeSeparators(m_destination));

    // Order matters: the execution times must be listed before ProcessDataFolderByExecutionTime
    // reads the current index, and the folder boxes filled before it searches them; what it finds
    // overrides the first/last benchmark defaults set by FillDataFolders.
    FillExecutionTimes();
    FillDataFolders();
    ProcessDataFolderByExecutionTime();
    UpdateDependentBoxes();
}

// Sets the initial enabled states OnCheckClicked keeps later: each child box is enabled only while
// its parent is checked, and the three combo boxes only while Compare Config Result (7181) is
// checked; nothing is unchecked here.
void CDlgZChangeOutputDocument::UpdateDependentBoxes()
{
    static const std::pair<int, int> kDependents[] = {{2634, 2635}, {297, 269}, {7175, 7176}};
    for (auto [parent, child] : kDependents)
        Check(child)->setEnabled(IsChecked(parent));
    const bool compare = IsChecked(7181);
    for (QComboBox* box : {m_executionBox, m_folderBox1, m_folderBox2})
        box->setEnabled(compare);
}

void CDlgZChangeOutputDocument::OnCheckClicked(int controlId)
{
    // Same parent/child pairs as in UpdateDependentBoxes; both lists have to change together.
    static const std::map<int, int> kDependents = {{2634, 2635}, {297, 269}, {7175, 7176}};
    auto dep = kDependents.find(controlId);
    if (dep != kDependents.end()) {
        QCheckBox* child = Check(dep->second);
        // Unchecking a parent also clears its child, e.g. unchecking Device Infomation (297)
        // clears and disables Attach Zipped Config File (269).
        if (!IsChecked(controlId))
            child->setChecked(false);
        child->setEnabled(IsChecked(controlId));
    }
    if (controlId == 7181) {
        for (QComboBox* box : {m_executionBox, m_folderBox1, m_folderBox2})
            box->setEnabled(IsChecked(7181));
    }
    // Without lines to send there is no execution status to report.
    if ((controlId == 7177 || controlId == 7178) && !IsChecked(7177) && !IsChecked(7178))
        Check(7179)->setChecked(false);
}

// ---- Word style box ---------------------------------------------------------------------------

void CDlgZChangeOutputDocument::LoadWords()
{
    // While set, OnCbnSelchangeWordStyle ignores changes; the box is rebuilt as a blank entry at
    // index 0, then each style name, then the marker entry last.
    m_loadingWords = true;
    m_styleBox->clear();
    m_styleBox->addItem(QString(), 0);
    const QStringList names = TemplateManager::Instance()->GetAllDocTemplate();
    for (const QString& n : names)
        m_styleBox->addItem(n, 0);
    // With no styles at all m_wordStyle is left as it is, but SelectStyleEntry below finds no
    // match and clears it.
    if (!names.isEmpty() && !names.contains(m_wordStyle))
        m_wordStyle = names.first();
    m_styleBox->addItem(QString::fromLatin1(kSelectEntry), 1);
    SelectStyleEntry(m_wordStyle);
    m_loadingWords = false;
}

// Scans from index 1, skipping the blank entry and the marker entry; the last matching name wins
// and no match selects the blank entry and empties m_wordStyle.
void CDlgZChangeOutputDocument::SelectStyleEntry(const QString& style)
{
    // The old flag is put back, so a call from inside LoadWords leaves the flag set for the rest
    // of the reload.
    const bool was = m_loadingWords;
    m_loadingWords = true;
    int index = 0;
    for (int i = 1; i < m_styleBox->count(); ++i) {
        if (m_styleBox->itemData(i, kMarkerRole).toInt() == 0 && m_styleBox->itemText(i) == style)
            index = i;
    }
    m_styleBox->setCurrentIndex(index);
    m_wordStyle = index == 0 ? QString() : style;
    m_loadingWords = was;
}

void CDlgZChangeOutputDocument::OnCbnSelchangeWordStyle(int index)
{
    // A negative index comes from a cleared box.
    if (m_loadingWords || index < 0)
        return;
    // The marker entry opens the file dialog; any other entry becomes the style, the blank one
    // giving an empty name.
    if (m_styleBox->itemData(index, kMarkerRole).toInt() == 1)
        SelectWord();
    else
        m_wordStyle = m_styleBox->itemText(index);
}

void CDlgZChangeOutputDocument::SelectWord()
{
    // Every failure path below selects this style again, so the marker entry never stays selected.
    const QString previous = m_wordStyle;
    CFileDialogEx dlg(true, QStringLiteral("doc"), QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      QStringLiteral("Windows Word file(*.doc;*.docx)|*.doc;*.docx||"), this);
    if (dlg.DoModal() != IDOK) {
        SelectStyleEntry(previous);
        return;
    }
    const QString source = dlg.GetPathName();
    const QString name = QFileInfo(source).fileName();
    TemplateManager* manager = TemplateManager::Instance();
    // A Word 97 file's styles cannot be read; taking it would only fail later, at OK.
    QString why;
    if (!TemplateManager::CheckStyleFile(source, &why)) {
        ui::MessageBox(this, why, QString::fromLatin1(kStyleCaption), MB_OK | MB_ICONERROR);
        SelectStyleEntry(previous);
        return;
    }
    // Overwriting an existing style of the same name needs an explicit Yes.
    if (manager->IsExistDocName(name) &&
        ui::MessageBox(this, QStringLiteral("The name of the word style exists, overwrite?"),
                       QString::fromLatin1(kStyleCaption), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        SelectStyleEntry(previous);
        return;
    }
    // A failed copy leaves any existing style file of that name as it was.
    if (!CopyStyleFile(source, manager->GetDocTemplateFileName(name))) {
        ui::MessageBox(this, QStringLiteral("Failed to copy the word style file."), QString::fromLatin1(kStyleCaption),
                       MB_OK | MB_ICONERROR);
        SelectStyleEntry(previous);
        return;
    }
    m_wordStyle = name;
    // Reloading lists the new name, and since m_wordStyle now holds it, LoadWords selects it.
    LoadWords();
}

void CDlgZChangeOutputDocument::OnBnClickedOpen()
{
    if (m_wordStyle.isEmpty()) {
        ui::MessageBox(this, QStringLiteral("Please select a Word style file."), QString::fromLatin1(kDocCaption),
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    // With no opener set the button does nothing.
    if (m_opener)
        m_opener(QUrl::fromLocalFile(TemplateManager::Instance()->GetDocTemplateFileName(m_wordStyle)));
}

void CDlgZChangeOutputDocument::OnBnClickedDel()
{
    if (m_wordStyle.isEmpty()) {
        ui::MessageBox(this, QStringLiteral("Please select a Word style file."), QString::fromLatin1(kDocCaption),
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (ui::MessageBox(this, QStringLiteral("Are you sure you want to delete the Word style file?"),
                       QString::fromLatin1(kDocCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const QString path = TemplateManager::Instance()->GetDocTemplateFileName(m_wordStyle);
    // Both an empty path and a failed removal leave the box unchanged.
    if (path.isEmpty() || !QFile::remove(path)) {
        ui::MessageBox(this, QStringLiteral("Failed to delete the Word style file."), QString::fromLatin1(kDocCaption),
                       MB_OK | MB_ICONERROR);
        return;
    }
    m_loadingWords = true;
    // Removes the selected entry; with one style the box holds blank, name and marker, so two
    // entries remain, index 0 is selected and m_wordStyle becomes the blank entry's empty text.
    m_styleBox->removeItem(m_styleBox->currentIndex());
    if (m_styleBox->count() >= 2) {
        m_styleBox->setCurrentIndex(0);
        m_wordStyle = m_styleBox->itemText(0);
    } else {
        m_styleBox->setCurrentIndex(-1);
        m_wordStyle.clear();
    }
    m_loadingWords = false;
}

// ---- destination --------------------------------------------------------------------------

void CDlgZChangeOutputDocument::OnBnClickedBrowse()
{
    QString ext, filter;
    TemplateManager::Instance()->GetOpenFileFilter(QStringLiteral("ZChange Word Style.doc"), ext, filter);
    // The working directory before the dialog is put back once a file is chosen.
    const QString cwd = QDir::currentPath();
    CFileDialogEx dlg(false, ext, m_destination, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    if (dlg.DoModal() == IDOK) {
        m_destination = dlg.GetPathName();
        m_destinationEdit->setText(QDir::toNativeSeparators(m_destination));
        QDir::setCurrent(cwd);
    }
}

// ---- data folders -----------------------------------------------------------------------------

void CDlgZChangeOutputDocument::FillExecutionTimes()
{
    // m_executionTimes runs parallel to the box: entry i shows m_executionTimes[i], which
    // ProcessDataFolderByExecutionTime relies on.
    m_executionBox->clear();
    m_executionTimes.clear();
    if (!m_pZChange)
        return;
    std::vector<SYSTEMTIME> times = m_pZChange->GetExecuteTime();
    // The stored times stay in UTC; only the shown text is converted.
    std::reverse(times.begin(), times.end()); // newest first
    for (const SYSTEMTIME& t : times) {
        m_executionBox->addItem(CCMCommonUtil::TransoformSystimeForUI(CCMCommonUtil::UTCToSystemTime(t)));
        m_executionTimes.push_back(t);
    }
    if (!times.empty())
        m_executionBox->setCurrentIndex(0);
}

void CDlgZChangeOutputDocument::FillDataFolders()
{
    std::vector<KvDataFolder*> folders;
    const std::set<int> types = KvDataFolder::GetAllTypeExcludeMapConfig();
    // The change's own folders come first, then the workspace ones, and both boxes receive the
    // same list.
    if (m_pZChange)
        KvDataFolderManager::Instance()->GetCatalogDataFolder(types, folders, m_pZChange->GetChangeDataFolderPath());
    std::vector<KvDataFolder*> workspace;
    KvDataFolderManager::Instance()->GetCatalogDataFolder(types, workspace);
    folders.insert(folders.end(), workspace.begin(), workspace.end());
    for (QComboBox* box : {m_folderBox1, m_folderBox2}) {
        box->clear();
        for (KvDataFolder* f : folders) {
            const bool benchmark = f->GetType() == KvDataFolder::TypeBenchmark;
            // Benchmark folders get a suffix in the shown name; the path role holds the real path
            // either way.
            box->addItem(benchmark ? QStringLiteral("%1 (benchmark)").arg(f->GetName()) : f->GetName());
            box->setItemData(box->count() - 1, f->GetDataFolderPath(), kPathRole);
            box->setItemData(box->count() - 1, QDir::toNativeSeparators(f->GetDataFolderPath()), Qt::ToolTipRole);
        }
        // Nothing is selected until LoadDataFolder picks an entry.
        box->setCurrentIndex(-1);
    }
    if (!m_pZChange)
        return;
    // Defaults to the folders of the first and last benchmark times; with a single benchmark both
    // boxes show the same folder, which accept refuses when the comparison is checked.
    const std::vector<SYSTEMTIME> benchmarks = m_pZChange->GetBenchmarkTime();
    if (!benchmarks.empty()) {
        LoadDataFolder(m_folderBox1, m_pZChange->GetSpecificDataFolderPathByTm(benchmarks.front()));
        LoadDataFolder(m_folderBox2, m_pZChange->GetSpecificDataFolderPathByTm(benchmarks.back()));
    }
    m_dataFolderPath1 = CurrentFolder(m_folderBox1);
    m_dataFolderPath2 = CurrentFolder(m_folderBox2);
}

// An empty path clears the selection; otherwise entries are matched on absolute path, so relative
// and absolute forms of one folder match, and the first match wins.
void CDlgZChangeOutputDocument::LoadDataFolder(QComboBox* box, const QString& path)
{
    if (path.isEmpty()) {
        box->setCurrentIndex(-1);
        return;
    }
    const QString want = QFileInfo(path).absoluteFilePath();
    for (int i = 0; i < box->count(); ++i) {
        if (QFileInfo(box->itemData(i, kPathRole).toString()).absoluteFilePath() == want) {
            box->setCurrentIndex(i);
            return;
        }
    }
    // A folder the catalogue did not list (written since): shown all the same.
    KvDataFolder* folder = KvDataFolderManager::Instance()->GetDataFolderByPath(path);
    if (!folder) {
        box->setCurrentIndex(-1);
        return;
    }
    // The added entry has no benchmark suffix and no tooltip.
    box->addItem(folder->GetName());
    box->setItemData(box->count() - 1, folder->GetDataFolderPath(), kPathRole);
    box->setCurrentIndex(box->count() - 1);
}

QString CDlgZChangeOutputDocument::CurrentFolder(const QComboBox* box)
{
    // Empty when the box has no selection.
    return box->currentIndex() < 0 ? QString() : box->currentData(kPathRole).toString();
}

void CDlgZChangeOutputDocument::ProcessDataFolderByExecutionTime()
{
    // Without a change or execution times the folder choice from FillDataFolders stays.
    if (!m_pZChange || m_executionBox->count() == 0)
        return;
    const int index = m_executionBox->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_executionTimes.size()))
        return;
    // The Compare step's rule, so the document compares what the Compare step would.
    const CBenchmarkFolders found = FindBenchmarkFolders(m_executionTimes[static_cast<std::size_t>(index)], m_pZChange);
    LoadDataFolder(m_folderBox1, found.before ? found.before->GetDataFolderPath() : QString());
    LoadDataFolder(m_folderBox2, found.after ? found.after->GetDataFolderPath() : QString());
    // A side with no folder found keeps its previously stored path even though its box shows
    // nothing; accept reads the boxes again.
    if (!CurrentFolder(m_folderBox1).isEmpty())
        m_dataFolderPath1 = CurrentFolder(m_folderBox1);
    if (!CurrentFolder(m_folderBox2).isEmpty())
        m_dataFolderPath2 = CurrentFolder(m_folderBox2);
}

void CDlgZChangeOutputDocument::OnCbnSelchangeExecutionTime()
{
    ProcessDataFolderByExecutionTime();
}

// ---- OK -------------------------------------------------------------------------------------

void CDlgZChangeOutputDocument::accept()
{
    // Snapshots every check box; from here on accept reads only m_checkValues.
    for (const CheckRow& r : CheckRows())
        m_checkValues[r.controlId] = IsChecked(r.controlId) ? 1 : 0;
    // What the boxes show is what is compared.
    m_dataFolderPath1 = CurrentFolder(m_folderBox1);
    m_dataFolderPath2 = CurrentFolder(m_folderBox2);

    // The document is OOXML; a ".doc" name would make word processors take it for a Word 97 file.
    if (QFileInfo(m_destination).suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) != 0) {
        ui::MessageBox(this, QStringLiteral("The change document is a Word document: choose a file name ending with "
                                            "\".docx\"."));
        return;
    }

    TemplateManager* manager = TemplateManager::Instance();
    auto tmpl = NetworkDocTemplate::CreateNetworkDocTemplate(QString::fromLatin1(kChangeDocTemplateName));
    tmpl->SetDocTemplateFile(manager->GetDocTemplateFileName(m_wordStyle));
    auto* factory = DynCreateClassFactory<NetworkDocBlock>::Instance();
    for (int type : {NETWORKDOC_BLOCK_HISTORY, NETWORKDOC_BLOCK_SUMMARY, NETWORKDOC_BLOCK_MAP,
                     NETWORKDOC_BLOCK_CONFIG_CHANGE}) {
        // A block is built when one of its sections is chosen; an attachment alone makes none.
        static const std::set<int> kAttachmentsOnly = {BLOCKPARAM_ATTACH_DATAFOLDER_AND_LOG,
                                                       BLOCKPARAM_ATTACH_CONFIG_FILE, BLOCKPARAM_ATTACH_MAP_DRAWING};
        bool build = false;
        for (const CheckRow& r : CheckRows())
            build = build || (r.block == type && !kAttachmentsOnly.count(r.param) && m_checkValues[r.controlId] == 1);
        if (!build)
            continue;
        auto block = factory->CreateClass(type);
        // A block type the factory cannot create is skipped.
        if (!block)
            continue;
        for (const CheckRow& r : CheckRows()) {
            if (r.block != type)
                continue;
            if (auto* p = dynamic_cast<BlockParam_Check*>(block->GetParamRoot()->GetItemFromID(r.param)))
                p->SetValue(m_checkValues[r.controlId] == 1);
        }
        tmpl->AddBlock(block);
    }
    // With no block built the user is asked to choose and the dialog stays open.
    if (tmpl->GetBlocks().empty()) {
        ui::MessageBox(this, QStringLiteral("Please select at least one item."));
        return;
    }
    QString error;
    // The template is written before the folder check below, so a refusal there still leaves these
    // choices stored.
    if (!tmpl->Save(manager->GetTemplateFileName(QString::fromLatin1(kChangeDocTemplateName)), &error)) {
        ui::MessageBox(this, error, QString(), MB_OK | MB_ICONERROR);
        return;
    }
    // Indexes are compared, so two empty boxes (both -1) count as the same and are refused too.
    if (m_checkValues[7181] == 1 && m_folderBox1->currentIndex() == m_folderBox2->currentIndex()) {
        ui::MessageBox(this, QStringLiteral("You must select two different DataFolders to compare."));
        return;
    }
    QDialog::accept();
}
