/*
 * Builds the dialogs for choosing what a retrieval runs and for viewing its results. There is an
 * editor for one named command set, a picker for retrieval tables, command procedures and free CLI
 * commands, a template picker, and a modeless viewer of a data folder's result files. The two
 * picker dialogs keep no catalogue state beyond the lists on screen. Each New, Edit or Delete goes
 * through EditSet or DeleteSet to CShowCmdCatalog, which rewrites the XML file, and the list is
 * then reloaded from disk. The set editor runs through RunDialog, and a runner installed with
 * SetDialogRunner can take the place of exec().
 */
#include "ShowCmdDialogs.h"

#include "ControlId.h"
#include "MessageBox.h"
#include "datafolder/KvDataFolder.h"
#include "netdata/NetworkData.h"
#include "retrieval/DataFolderLayout.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <map>
#include <set>

namespace showcmd {
namespace {
DialogRunner& Runner()
{
    // There is one runner per process; while it is empty, dialogs run with exec().
    static DialogRunner runner;
    return runner;
}
} // namespace

DialogRunner SetDialogRunner(DialogRunner runner)
{
    // The previous runner is returned so the caller can put it back afterwards.
    DialogRunner old = std::move(Runner());
    Runner() = std::move(runner);
    return old;
}

int RunDialog(QDialog& dialog)
{
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}
} // namespace showcmd

namespace {

// Splits text into trimmed, non-empty lines and keeps only the first of any lines that are equal
// ignoring case, in their original order. For example, "show ip\nSHOW IP\n\n show arp" gives "show
// ip" and "show arp". Trimming also removes a trailing \r.
QStringList Lines(const QString& text)
{
    QStringList out;
    std::set<QString> seen;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && seen.insert(t.toLower()).second)
            out << t;
    }
    return out;
}

QDialogButtonBox* OkCancel(QDialog* dlg, QPushButton** ok = nullptr)
{
    // The buttons get the IDOK and IDCANCEL ids so they can be found by id like the other
    // controls. When `ok` is given, it receives the Ok button so the dialog can relabel it.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    ui::SetId(box->button(QDialogButtonBox::Ok), IDOK);
    ui::SetId(box->button(QDialogButtonBox::Cancel), IDCANCEL);
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    if (ok)
        *ok = box->button(QDialogButtonBox::Ok);
    return box;
}

QPushButton* Button(const QString& caption, int id, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    ui::SetId(b, id);
    return b;
}

} // namespace

// ---- one command set --------------------------------------------------------------------------

CDlgEditShowCmdSet::CDlgEditShowCmdSet(const QString& title, const CShowCmdSet& set, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(set.name, this);
    ui::SetId(m_name, kIdName);
    m_description = new QLineEdit(set.description, this);
    ui::SetId(m_description, kIdDescription);
    m_commands = new QPlainTextEdit(set.commands.join(QLatin1Char('\n')), this);
    ui::SetId(m_commands, kIdCommands);
    m_commands->setPlaceholderText(QStringLiteral("One CLI command a line"));
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Description:"), m_description);
    form->addRow(QStringLiteral("CLI Commands:"), m_commands);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(OkCancel(this));
    resize(460, 360);
}

CShowCmdSet CDlgEditShowCmdSet::GetSet() const
{
    CShowCmdSet s;
    s.name = m_name->text().trimmed();
    s.description = m_description->text().trimmed();
    // Lines also drops repeated commands, which the catalogue's own cleaning keeps.
    s.commands = Lines(m_commands->toPlainText());
    return s;
}

void CDlgEditShowCmdSet::accept()
{
    // Returning without calling QDialog::accept keeps the editor open with the user's input, so a
    // set with no name or no commands never reaches the catalogue.
    const CShowCmdSet s = GetSet();
    if (s.name.isEmpty()) {
        ui::MessageBox(this, QStringLiteral("Please enter a name."), QString(), MB_OK);
        return;
    }
    if (s.commands.isEmpty()) {
        ui::MessageBox(this, QStringLiteral("Please enter at least one CLI command."), QString(), MB_OK);
        return;
    }
    QDialog::accept();
}

namespace {

// Creates or edits a set of a catalogue through the editor; false when nothing was saved.
bool EditSet(QWidget* parent, CShowCmdCatalog::Kind kind, const QString& title, const CShowCmdSet& start,
             const QString& oldName, QString* savedName)
{
    // The catalogue is written only after the user accepts and Put succeeds. A name clash or write
    // error is shown and counts as nothing saved. `savedName` gets the trimmed name the set was
    // stored under.
    CDlgEditShowCmdSet dlg(title, start, parent);
    if (showcmd::RunDialog(dlg) != QDialog::Accepted)
        return false;
    QString error;
    const CShowCmdSet set = dlg.GetSet();
    if (!CShowCmdCatalog(kind).Put(set, oldName, &error)) {
        ui::MessageBox(parent, error, QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    if (savedName)
        *savedName = set.name;
    return true;
}

bool DeleteSet(QWidget* parent, CShowCmdCatalog::Kind kind, const QString& name)
{
    // An empty name, meaning nothing is selected, returns at once without asking.
    if (name.isEmpty())
        return false;
    if (ui::MessageBox(parent, QStringLiteral("Are you sure you want to delete \"%1\"?").arg(name), QString(),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    QString error;
    if (!CShowCmdCatalog(kind).Remove(name, &error)) {
        ui::MessageBox(parent, error, QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

} // namespace

// ---- retrievals, procedures and CLI commands ------------------------------------------------

CShowCmdBriefNewDlg::CShowCmdBriefNewDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add CLI Commands"));
    auto* top = new QVBoxLayout(this);

    m_removalNote = new QLabel(
        QStringLiteral("The retrievals, command procedures and CLI commands chosen here are removed from the devices."),
        this);
    ui::SetId(m_removalNote, kIdRemovalNote);
    m_removalNote->setWordWrap(true);
    m_removalNote->hide();
    top->addWidget(m_removalNote);

    auto* options = new QGroupBox(QStringLiteral("Retrieve"), this);
    auto* grid = new QHBoxLayout(options);
    // Each entry pairs a control id with a caption and the RetrieveFlag bit its box stands for.
    // m_options keeps each box with its bit, and GetOptValue and SetOptValue both rely on that
    // pairing.
    const std::pair<int, std::pair<const char*, unsigned>> boxes[] = {
        {kIdRoute, {"Route Table", RetrieveFlag::Route}}, {kIdArp, {"Arp Table", RetrieveFlag::Arp}},
        {kIdMac, {"Mac Table", RetrieveFlag::Mac}},       {kIdCdp, {"CDP Table", RetrieveFlag::Cdp}},
        {kIdStp, {"STP Table", RetrieveFlag::Stp}},
    };
    for (const auto& [id, option] : boxes) {
        auto* box = new QCheckBox(QString::fromLatin1(option.first), options);
        ui::SetId(box, id);
        grid->addWidget(box);
        m_options.emplace_back(box, option.second);
    }
    grid->addStretch(1);
    top->addWidget(options);

    auto* procGroup = new QGroupBox(QStringLiteral("Command Procedures"), this);
    auto* procLayout = new QHBoxLayout(procGroup);
    m_procedures = new QListWidget(procGroup);
    ui::SetId(m_procedures, kIdProcedures);
    procLayout->addWidget(m_procedures, 1);
    auto* procButtons = new QVBoxLayout;
    QPushButton* newProc = Button(QStringLiteral("New..."), kIdNewProcedure, procGroup);
    QPushButton* editProc = Button(QStringLiteral("Edit..."), kIdEditProcedure, procGroup);
    QPushButton* delProc = Button(QStringLiteral("Delete"), kIdDeleteProcedure, procGroup);
    procButtons->addWidget(newProc);
    procButtons->addWidget(editProc);
    procButtons->addWidget(delProc);
    procButtons->addStretch(1);
    procLayout->addLayout(procButtons);
    top->addWidget(procGroup, 1);

    auto* cmdGroup = new QGroupBox(QStringLiteral("CLI Commands"), this);
    auto* cmdLayout = new QVBoxLayout(cmdGroup);
    m_commands = new QPlainTextEdit(cmdGroup);
    ui::SetId(m_commands, kIdCommands);
    m_commands->setPlaceholderText(
        QStringLiteral("One CLI command a line. $visible_interface, $source_IP and $destination_IP give one command per "
                       "value; a word with * or ? stands for the device's matching interfaces."));
    cmdLayout->addWidget(m_commands);
    top->addWidget(cmdGroup, 1);
    top->addWidget(OkCancel(this, &m_ok));

    connect(newProc, &QPushButton::clicked, this, [this]() { NewProcedure(); });
    connect(editProc, &QPushButton::clicked, this, [this]() { EditProcedure(); });
    connect(delProc, &QPushButton::clicked, this, [this]() { DeleteProcedure(); });
    connect(m_procedures, &QListWidget::itemDoubleClicked, this, [this]() { EditProcedure(); });
    // Runs after m_procedures exists; on this first fill there are no checks to keep.
    ReloadProcedures();
    resize(560, 520);
}

void CShowCmdBriefNewDlg::ShowStaticCtrl()
{
    // Switches the dialog to choosing what to remove: the note is shown, Ok reads "Remove", and
    // the buttons that would change the procedure catalogue are found by their ids and hidden.
    m_removal = true;
    m_removalNote->show();
    if (m_ok)
        m_ok->setText(QStringLiteral("Remove"));
    for (int id : {kIdNewProcedure, kIdEditProcedure, kIdDeleteProcedure})
        if (QWidget* w = ui::Item<QWidget>(this, id))
            w->hide();
}

unsigned CShowCmdBriefNewDlg::GetOptValue() const
{
    // ORs together the bits of the checked boxes, so with Route and Arp checked the result is
    // RetrieveFlag::Route | RetrieveFlag::Arp. Flags with no box here, such as Config, are never
    // set.
    unsigned v = 0;
    for (const auto& [box, bit] : m_options)
        if (box->isChecked())
            v |= bit;
    return v;
}

void CShowCmdBriefNewDlg::SetOptValue(unsigned value)
{
    // Every box is set, so a box whose bit is clear becomes unchecked; bits that have no box are
    // ignored.
    for (const auto& [box, bit] : m_options)
        box->setChecked(value & bit);
}

QStringList CShowCmdBriefNewDlg::GetSelectCommandProcedures() const
{
    QStringList names;
    for (int i = 0; i < m_procedures->count(); ++i)
        if (m_procedures->item(i)->checkState() == Qt::Checked)
            names << m_procedures->item(i)->text();
    return names;
}

void CShowCmdBriefNewDlg::SetSelectCommandProcedures(const QStringList& names)
{
    // Procedures not named here are unchecked, and names with no listed procedure are ignored;
    // names are compared ignoring case.
    for (int i = 0; i < m_procedures->count(); ++i) {
        QListWidgetItem* item = m_procedures->item(i);
        const bool on = names.contains(item->text(), Qt::CaseInsensitive);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<CShowCommand> CShowCmdBriefNewDlg::GetShowCommandList() const
{
    std::vector<CShowCommand> list;
    // Going through Lines drops blank lines and repeats (ignoring case) before each line becomes a
    // CShowCommand.
    for (const QString& line : Lines(m_commands->toPlainText()))
        list.emplace_back(line);
    return list;
}

void CShowCmdBriefNewDlg::SetCommandText(const QString& text)
{
    m_commands->setPlainText(text);
}

void CShowCmdBriefNewDlg::ReloadProcedures()
{
    // The checked names are read before clear() and applied again by name to the rebuilt items, so
    // checks survive a reload.
    const QStringList checked = GetSelectCommandProcedures();
    m_procedures->clear();
    std::vector<CShowCmdSet> sets;
    QString error;
    // On a load error the list stays empty, since Load has cleared the vector, and the message
    // goes into the list's tooltip rather than a message box.
    if (!CShowCmdCatalog(CShowCmdCatalog::Procedures).Load(sets, &error))
        m_procedures->setToolTip(error);
    for (const CShowCmdSet& s : sets) {
        auto* item = new QListWidgetItem(s.name, m_procedures);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(s.name, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(s.commands.join(QLatin1Char('\n')));
    }
}

QListWidgetItem* CShowCmdBriefNewDlg::CurrentProcedure() const
{
    return m_procedures->currentItem();
}

bool CShowCmdBriefNewDlg::NewProcedure()
{
    QString name;
    if (!EditSet(this, CShowCmdCatalog::Procedures, QStringLiteral("New Command Procedure"), {}, {}, &name))
        return false;
    // The new procedure is checked at once, in addition to those already checked.
    QStringList checked = GetSelectCommandProcedures();
    checked << name;
    ReloadProcedures();
    SetSelectCommandProcedures(checked);
    return true;
}

bool CShowCmdBriefNewDlg::EditProcedure()
{
    QListWidgetItem* item = CurrentProcedure();
    CShowCmdSet set;
    // The set is read again from the catalogue rather than from the list item. Its stored name is
    // passed as oldName, so the edit replaces it even when it is renamed.
    if (!item || !CShowCmdCatalog(CShowCmdCatalog::Procedures).Find(item->text(), set))
        return false;
    if (!EditSet(this, CShowCmdCatalog::Procedures, QStringLiteral("Edit Command Procedure"), set, set.name, nullptr))
        return false;
    ReloadProcedures();
    return true;
}

bool CShowCmdBriefNewDlg::DeleteProcedure()
{
    QListWidgetItem* item = CurrentProcedure();
    if (!item || !DeleteSet(this, CShowCmdCatalog::Procedures, item->text()))
        return false;
    ReloadProcedures();
    return true;
}

// ---- templates ------------------------------------------------------------------------------

CShowcmdTemplateSelectDlg::CShowcmdTemplateSelectDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("CLI Command Templates"));
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_list = new QListWidget(this);
    ui::SetId(m_list, kIdTemplates);
    m_preview = new QPlainTextEdit(this);
    ui::SetId(m_preview, kIdPreview);
    m_preview->setReadOnly(true);
    row->addWidget(m_list, 1);
    row->addWidget(m_preview, 2);
    auto* buttons = new QVBoxLayout;
    QPushButton* add = Button(QStringLiteral("New..."), kIdNew, this);
    QPushButton* edit = Button(QStringLiteral("Edit..."), kIdEdit, this);
    QPushButton* del = Button(QStringLiteral("Delete"), kIdDelete, this);
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(del);
    buttons->addStretch(1);
    row->addLayout(buttons);
    top->addLayout(row, 1);
    top->addWidget(OkCancel(this));
    connect(add, &QPushButton::clicked, this, [this]() { NewTemplate(); });
    connect(edit, &QPushButton::clicked, this, [this]() { EditTemplate(); });
    connect(del, &QPushButton::clicked, this, [this]() { DeleteTemplate(); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this]() { ShowPreview(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this]() { accept(); });
    Reload();
    resize(600, 380);
}

void CShowcmdTemplateSelectDlg::Reload()
{
    // The selected name is taken before the list is cleared, so the same template stays selected.
    // If it is gone, the first row is selected instead.
    const QString current = GetSelectedTemplateName();
    m_sets.clear();
    QString error;
    if (!CShowCmdCatalog(CShowCmdCatalog::Templates).Load(m_sets, &error))
        ui::MessageBox(this, error, QString(), MB_OK | MB_ICONERROR);
    m_list->clear();
    // Rows are added in m_sets order, so row i shows m_sets[i]. GetShowCommandList, ShowPreview
    // and EditTemplate index m_sets by the current row.
    for (const CShowCmdSet& s : m_sets)
        m_list->addItem(s.name);
    if (!SelectTemplate(current) && m_list->count() > 0)
        m_list->setCurrentRow(0);
    ShowPreview();
}

bool CShowcmdTemplateSelectDlg::SelectTemplate(const QString& name)
{
    for (int i = 0; i < m_list->count(); ++i)
        if (!name.isEmpty() && m_list->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
            m_list->setCurrentRow(i);
            return true;
        }
    return false;
}

QString CShowcmdTemplateSelectDlg::GetSelectedTemplateName() const
{
    return m_list && m_list->currentItem() ? m_list->currentItem()->text() : QString();
}

std::vector<CShowCommand> CShowcmdTemplateSelectDlg::GetShowCommandList() const
{
    std::vector<CShowCommand> list;
    const int row = m_list->currentRow();
    // With no row selected (-1), the result is an empty list.
    if (row < 0 || row >= static_cast<int>(m_sets.size()))
        return list;
    for (const QString& c : m_sets[row].commands)
        list.emplace_back(c);
    return list;
}

void CShowcmdTemplateSelectDlg::ShowPreview()
{
    const int row = m_list->currentRow();
    m_preview->setPlainText(row >= 0 && row < static_cast<int>(m_sets.size())
                                ? m_sets[row].commands.join(QLatin1Char('\n'))
                                : QString());
}

void CShowcmdTemplateSelectDlg::accept()
{
    // Double-clicking an item also lands here. With an empty list there is no selection, and the
    // dialog stays open.
    if (GetSelectedTemplateName().isEmpty()) {
        ui::MessageBox(this, QStringLiteral("Please select a template."), QString(), MB_OK);
        return;
    }
    QDialog::accept();
}

bool CShowcmdTemplateSelectDlg::NewTemplate()
{
    QString name;
    if (!EditSet(this, CShowCmdCatalog::Templates, QStringLiteral("New CLI Command Template"), {}, {}, &name))
        return false;
    Reload();
    SelectTemplate(name);
    return true;
}

bool CShowcmdTemplateSelectDlg::EditTemplate()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_sets.size()))
        return false;
    const CShowCmdSet set = m_sets[row];
    QString name;
    // The current name is passed as oldName so Put replaces the set in place. After the reload the
    // saved name is selected, which follows a rename.
    if (!EditSet(this, CShowCmdCatalog::Templates, QStringLiteral("Edit CLI Command Template"), set, set.name, &name))
        return false;
    Reload();
    SelectTemplate(name);
    return true;
}

bool CShowcmdTemplateSelectDlg::DeleteTemplate()
{
    // With nothing selected the name is empty, and DeleteSet returns false without asking.
    if (!DeleteSet(this, CShowCmdCatalog::Templates, GetSelectedTemplateName()))
        return false;
    Reload();
    return true;
}

// ---- results of a data folder ------------------------------------------------------------------

namespace {
// Item data role that holds a result file's absolute path. Only leaf items set it, so choosing a
// device item shows no text.
const int kFileRole = Qt::UserRole + 1;

QString DecodeName(const QString& name)
{
    // The data-folder layout writes %XX for characters a file name cannot hold.
    return QUrl::fromPercentEncoding(name.toUtf8());
}
} // namespace

CShowCommandResultsDlg::CShowCommandResultsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("CLI Command Results"));
    // Modeless, so results can be browsed while the rest of the application stays usable.
    setModal(false);
    auto* top = new QVBoxLayout(this);
    m_folderLabel = new QLabel(this);
    ui::SetId(m_folderLabel, kIdFolder);
    m_folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(m_folderLabel);
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_tree = new QTreeWidget(split);
    ui::SetId(m_tree, kIdTree);
    m_tree->setHeaderLabels({QStringLiteral("Device / Result")});
    m_text = new QPlainTextEdit(split);
    ui::SetId(m_text, kIdText);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_text->setFont(mono);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    top->addWidget(split, 1);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(new QLabel(QStringLiteral("Find:"), this));
    m_find = new QLineEdit(this);
    ui::SetId(m_find, kIdFind);
    findRow->addWidget(m_find, 1);
    QPushButton* next = Button(QStringLiteral("Find Next"), kIdFindNext, this);
    findRow->addWidget(next);
    m_status = new QLabel(this);
    ui::SetId(m_status, kIdStatus);
    findRow->addWidget(m_status);
    top->addLayout(findRow);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(close);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { ShowItem(item); });
    connect(next, &QPushButton::clicked, this, [this]() { FindNext(m_find->text()); });
    connect(m_find, &QLineEdit::returnPressed, this, [this]() { FindNext(m_find->text()); });
    resize(900, 600);
}

void CShowCommandResultsDlg::SetSourceByFolder(const QString& folder, const QString& device, const QString& command,
                                                const QString& retrieval)
{
    m_folder = folder;
    m_onlyDevice = device;
    Rebuild();
    // A command name takes precedence over a retrieval caption. Nothing is selected unless both a
    // device and an entry are given.
    const QString entry = !command.isEmpty() ? command : retrieval;
    if (!device.isEmpty() && !entry.isEmpty())
        SelectEntry(device, entry);
}

void CShowCommandResultsDlg::Rebuild()
{
    m_tree->clear();
    m_text->clear();
    m_status->clear();
    // A missing folder leaves an empty tree with a note in the label instead of raising an error.
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir()) {
        m_folderLabel->setText(m_folder.isEmpty() ? QStringLiteral("No DataFolder to show.")
                                                  : QStringLiteral("The DataFolder \"%1\" does not exist.").arg(m_folder));
        return;
    }
    const auto manifest = KvDataFolder::ReadFromFolder(m_folder);
    // The manifest's name is shown when the folder has one, otherwise the path.
    m_folderLabel->setText(QStringLiteral("DataFolder: %1").arg(manifest ? manifest->GetName() : m_folder));
    const QDir dir(m_folder);
    // Device name -> its item, from the retrieval files <device>.<ext> and the folders <device>/.
    std::map<QString, QTreeWidgetItem*> devices;
    // Device items are created without a parent and are added to the tree only later, after
    // filtering.
    auto deviceItem = [&](const QString& encoded) {
        const QString name = DecodeName(encoded);
        auto it = devices.find(name);
        if (it != devices.end())
            return it->second;
        auto* item = new QTreeWidgetItem(QStringList{name});
        devices[name] = item;
        return item;
    };
    const std::pair<unsigned, const char*> retrievals[] = {
        {RetrieveFlag::Config, "Configuration File"}, {RetrieveFlag::Route, "Route Table"},
        {RetrieveFlag::Arp, "Arp Table"},             {RetrieveFlag::Mac, "Mac Table"},
        {RetrieveFlag::Cdp, "CDP Table"},             {RetrieveFlag::Stp, "STP Table"},
    };
    // Devices first (from their retrieval files and their folders), then each device's
    // retrievals in table order, its command outputs and its procedures.
    std::map<QString, QString> encodedNames; // device -> its encoded file name
    // Only files whose suffix is a retrieval extension name a device; other top-level files are
    // ignored. The map is keyed by decoded name, so devices come out sorted by that name.
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name))
        for (const auto& [bit, caption] : retrievals)
            if (f.suffix() == DataFolderLayout::RetrievalExtension(bit))
                encodedNames[DecodeName(f.completeBaseName())] = f.completeBaseName();
    // Every subfolder also names a device. When a file and a folder decode to the same name, the
    // folder's encoded name, assigned last, is used for both.
    for (const QFileInfo& d : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        encodedNames[DecodeName(d.fileName())] = d.fileName();
    for (const auto& [name, encoded] : encodedNames) {
        QTreeWidgetItem* device = deviceItem(encoded);
        for (const auto& [bit, caption] : retrievals) {
            // Retrieval children follow the table order, with Configuration File first, not the
            // directory order.
            const QFileInfo f(dir.filePath(encoded + QLatin1Char('.') + DataFolderLayout::RetrievalExtension(bit)));
            if (!f.isFile() || f.isSymLink())
                continue;
            auto* child = new QTreeWidgetItem(device, QStringList{QString::fromLatin1(caption)});
            child->setData(0, kFileRole, f.absoluteFilePath());
        }
        const QDir sub(dir.filePath(encoded));
        // QDir::Files leaves out the procedures subfolder, which is listed separately below with
        // its own prefix.
        for (const QFileInfo& f : sub.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            auto* child = new QTreeWidgetItem(device, QStringList{DecodeName(f.completeBaseName())});
            child->setData(0, kFileRole, f.absoluteFilePath());
        }
        const QDir procs(sub.filePath(QStringLiteral("procedures")));
        for (const QFileInfo& f : procs.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            // SelectEntry matches a procedure alias against this "Procedure: " prefix.
            auto* child =
                new QTreeWidgetItem(device, QStringList{QStringLiteral("Procedure: ") + DecodeName(f.completeBaseName())});
            child->setData(0, kFileRole, f.absoluteFilePath());
        }
    }
    for (auto& [name, item] : devices) {
        if (!m_onlyDevice.isEmpty() && name.compare(m_onlyDevice, Qt::CaseInsensitive) != 0) {
            // Filtered-out items were never added to the tree, so nothing else owns them, and they
            // are deleted here.
            delete item;
            continue;
        }
        m_tree->addTopLevelItem(item);
    }
    m_tree->expandAll();
}

void CShowCommandResultsDlg::ShowItem(QTreeWidgetItem* item)
{
    m_status->clear();
    // Device items have no path, so selecting one clears the text pane.
    const QString path = item ? item->data(0, kFileRole).toString() : QString();
    if (path.isEmpty()) {
        m_text->clear();
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_text->setPlainText(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
        return;
    }
    // Each file is read whole and decoded as UTF-8.
    m_text->setPlainText(QString::fromUtf8(f.readAll()));
}

bool CShowCommandResultsDlg::SelectEntry(const QString& device, const QString& entry)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* d = m_tree->topLevelItem(i);
        if (d->text(0).compare(device, Qt::CaseInsensitive) != 0)
            continue;
        for (int j = 0; j < d->childCount(); ++j) {
            const QString t = d->child(j)->text(0);
            if (t.compare(entry, Qt::CaseInsensitive) == 0 ||
                t.compare(QStringLiteral("Procedure: ") + entry, Qt::CaseInsensitive) == 0) {
                // setCurrentItem emits no change when the item is already current, so ShowItem is
                // also called directly.
                m_tree->setCurrentItem(d->child(j));
                ShowItem(d->child(j));
                return true;
            }
        }
    }
    return false;
}

QString CShowCommandResultsDlg::GetShownText() const
{
    return m_text->toPlainText();
}

bool CShowCommandResultsDlg::FindNext(const QString& text)
{
    if (text.isEmpty())
        return false;
    // QPlainTextEdit::find searches forward from the cursor and selects the match, so each call
    // moves on to the next hit.
    if (m_text->find(text)) {
        m_status->clear();
        return true;
    }
    // Wrap once to the top.
    QTextCursor start = m_text->textCursor();
    // For example, after the last hit on "up" the forward search fails, the cursor moves to the
    // start, the first "up" is selected, and the status says the search wrapped.
    start.movePosition(QTextCursor::Start);
    m_text->setTextCursor(start);
    if (m_text->find(text)) {
        m_status->setText(QStringLiteral("Search wrapped to the top."));
        return true;
    }
    m_status->setText(QStringLiteral("\"%1\" was not found.").arg(text));
    return false;
}
