/*
 * Implements the single-device panel and the configuration-file panel, each with a read-only
 * device-note box below its main area. CDlgSingleDefineChange shows configlet and rollback editors
 * side by side for one device of one change. It writes each edit back to the CZChange at once and
 * updates the task's to-do state. CDeviceNoteBox ties a QTextEdit to a device's note: Load reads
 * the note's RTF file, AddNote appends an entry written in a dialog, and each text change is
 * stored back as RTF. SetDevice must come before Reload, and the m_loading flags stop programmatic
 * fills from being saved as edits.
 */
#include "DlgSingleDefineGeneralUI.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "DefinitionUi.h"
#include "DeviceTreeAccessor.h"
#include "RTFCodec.h"
#include "ZChange.h"
#include "summary/DlgEditDeviceNote.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/ZChangeManager.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace {

constexpr int kMargin = 4;
constexpr int kCaptionHeight = 18;
// The height in pixels of the note area at the bottom of both panels.
constexpr int kNoteHeight = 150;

QLabel* MakeLink(QWidget* parent, int id)
{
    // The link target is only "#". Clicks are handled through linkActivated, not by opening the
    // link.
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">Add Device Note</a>"), parent);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    ui::SetId(link, id);
    return link;
}

QTextEdit* MakeNoteBox(QWidget* parent, int id)
{
    auto* box = new QTextEdit(parent);
    // The box is read-only, so notes are added only through the Add Device Note link.
    box->setReadOnly(true);
    ui::SetId(box, id);
    return box;
}

} // namespace

// ---- editors -----------------------------------------------------------------------------------

CDlgSingleDefineChange::CDlgSingleDefineChange(CZChange* change, QWidget* parent) : QWidget(parent), m_pZChange(change)
{
    ui::SetId(this, kTemplateId);
    // Index 0 is the configlet and index 1 the rollback. The same index is passed to the model as
    // the config type and used for GetConfig.
    const int editIds[2] = {kIdConfiglet, kIdRollback};
    const int captionIds[2] = {kIdConfigletCaption, kIdRollbackCaption};
    for (int t = 0; t < 2; ++t) {
        m_caption[t] = new QLabel(this);
        ui::SetId(m_caption[t], captionIds[t]);
        m_edit[t] = new QPlainTextEdit(this);
        m_edit[t]->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Device configuration is column-sensitive text: it is read and written in a fixed-width font.
        m_edit[t]->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        ui::SetId(m_edit[t], editIds[t]);
        // t is captured by value, so each editor reports its own index.
        connect(m_edit[t], &QPlainTextEdit::textChanged, this, [this, t] { OnEditorChanged(t); });
    }
}

void CDlgSingleDefineChange::SetDevice(const QString& changeId, const QString& device)
{
    m_changeId = changeId;
    m_device = device;
}

void CDlgSingleDefineChange::Reload()
{
    // setPlainText emits textChanged, and without this flag OnEditorChanged would write the text
    // just loaded back to the change.
    m_loading = true;
    m_caption[0]->setText(QStringLiteral("Configlet for \"%1\"").arg(m_device));
    m_caption[1]->setText(QStringLiteral("Rollback Configlet for \"%1\"").arg(m_device));
    // Without a change, an empty CConfigChange is used and both editors are cleared.
    CConfigChange config = m_pZChange ? m_pZChange->GetConfigLet(m_changeId, m_device) : CConfigChange();
    for (int t = 0; t < 2; ++t) {
        QString text;
        for (const QString& line : config.GetConfig(t))
            text += line + QLatin1Char('\n');
        m_edit[t]->setPlainText(text);
    }
    m_loading = false;
}

void CDlgSingleDefineChange::OnEditorChanged(int type)
{
    // Edits are ignored while Reload fills the editors, when there is no change, and before
    // SetDevice has named a device.
    if (m_loading || !m_pZChange || m_device.isEmpty())
        return;
    // The whole text of the edited editor is applied to this one device, with the edited index as
    // the type.
    m_pZChange->BatchApplyConfigLet(m_changeId, DeviceSet{m_device}, m_edit[type]->toPlainText(), 1, 0, type, 0);
    // An edited configlet is to be executed anew.
    CConfigChange config = m_pZChange->GetConfigLet(m_changeId, m_device);
    // The status is reset only when a valid configlet exists after the apply.
    if (config.IsValid()) {
        config.SetExecuteStatus(EXEC_STATUS_NONE);
        m_pZChange->SetConfigLet(config, m_changeId, m_device);
    }
    if (m_tree) {
        QTreeWidgetItem* item = m_tree->currentItem();
        // When an interface row is current, its parent device row is the one relabelled.
        if (CDeviceTreeAccessor::GetKind(item) == treekind::kInterface)
            item = item->parent();
        m_tree->RefreshDeviceLabel(item, m_changeId);
    }
    // Until a benchmark exists, any edit moves the to-do location to the before-benchmark step.
    // The task window's tag is refreshed only when both the manager and the window are found.
    if (!m_pZChange->HasBenchmarkExisted()) {
        m_pZChange->SetToDoLocation(TODO_BENCHMARK_BEFORE);
        if (IZChangeManager* manager = IZChangeManager::Instance())
            if (CDlgChangeManagement* window = manager->FindTask(m_pZChange))
                window->UpdateTodoTag();
    }
}

void CDlgSingleDefineChange::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int gap = 6;
    // For a width of 406, each half is 200 pixels, and the rollback column starts at x 206. Both
    // widths are kept at 10 pixels or more.
    const int half = std::max(10, (width() - gap) / 2);
    for (int t = 0; t < 2; ++t) {
        int x = t == 0 ? 0 : half + gap;
        int w = t == 0 ? half : std::max(10, width() - half - gap);
        m_caption[t]->setGeometry(x, 0, w, kCaptionHeight);
        m_edit[t]->setGeometry(x, kCaptionHeight, w, std::max(10, height() - kCaptionHeight));
    }
}

// ---- note box -----------------------------------------------------------------------------------

CDeviceNoteBox::CDeviceNoteBox(CZChange* change, QTextEdit* box) : QObject(box), m_pZChange(change), m_box(box)
{
    // The binder is a QObject child of the box, so Qt deletes it together with the box.
    connect(m_box, &QTextEdit::textChanged, this, &CDeviceNoteBox::OnNoteChanged);
}

void CDeviceNoteBox::Load(const QString& device)
{
    m_device = device;
    // The device is remembered even without a change; OnNoteChanged then returns early anyway.
    if (!m_pZChange)
        return;
    QString path = m_pZChange->GetDeviceNotePath(device);
    QString rtf;
    // Reading into the document or clearing it emits textChanged, and the flag keeps that from
    // being stored as an edit.
    m_loading = true;
    // When the note path is empty, the file is missing, or it cannot be read, the box is cleared.
    if (!path.isEmpty() && QFileInfo(path).isFile() && CCMCommonUtil::GetContentByPath(rtf, path))
        rtf::ReadIntoDocument(rtf.toStdString(), *m_box->document());
    else
        m_box->clear(); // another device's note must not stay on screen
    m_loading = false;
}

void CDeviceNoteBox::AddNote(QWidget* parent)
{
    QString author = CCMCommonUtil::GetCurrentLoginUser();
    QString time = CCMCommonUtil::GetTickCount();
    CDlgEditDeviceNote dlg(author.toStdString(), time.toStdString(), parent);
    // If the dialog is cancelled, the box and the change stay untouched.
    if (defui::RunDialog(dlg) != QDialog::Accepted)
        return;
    QTextDocument note;
    rtf::ReadIntoDocument(dlg.GetRtfContent(), note);
    m_box->setReadOnly(false);
    QTextCursor cursor(m_box->document());
    cursor.movePosition(QTextCursor::End);
    // One edit block makes the header and the body a single undo step.
    cursor.beginEditBlock();
    // A new paragraph is started only when the box already has text, so the first note begins at
    // the top.
    if (!m_box->document()->isEmpty())
        cursor.insertBlock();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Author: ") + author + QStringLiteral(" Time: ") + time, bold);
    cursor.insertBlock();
    // The bold header format is reset before the note body is inserted.
    cursor.setCharFormat(QTextCharFormat());
    cursor.insertFragment(QTextDocumentFragment(&note));
    cursor.endEditBlock();
    m_box->setReadOnly(true);
    // The inserts above already stored the note through OnNoteChanged; this also marks the change
    // as modified.
    if (m_pZChange)
        m_pZChange->SetModified(true);
}

void CDeviceNoteBox::OnNoteChanged()
{
    if (m_loading || !m_pZChange || m_device.isEmpty())
        return;
    // The whole document is written as RTF on every change, not just the changed part.
    m_pZChange->SetDeviceNote(m_device, QString::fromStdString(rtf::WriteDocument(*m_box->document())));
}

// ---- single-device panel ---------------------------------------------------------------------

CDlgSingleDefineGeneralUI::CDlgSingleDefineGeneralUI(CZChange* change, QWidget* parent)
    : QWidget(parent), m_pZChange(change)
{
    ui::SetId(this, kTemplateId);
    m_editor = std::make_shared<CDlgSingleDefineChange>(change, this);
    m_noteGroup = new QGroupBox(QStringLiteral("Device Note"), this);
    ui::SetId(m_noteGroup, kIdNoteGroup);
    m_note = MakeNoteBox(this, kIdNote);
    m_addNote = MakeLink(this, kIdAddNote);
    m_noteBox = std::make_unique<CDeviceNoteBox>(change, m_note);
    connect(m_addNote, &QLabel::linkActivated, this, [this] { OnClickedAddDeviceNote(); });
}

CDlgSingleDefineGeneralUI::~CDlgSingleDefineGeneralUI()
{
    // This deletes the binder while its box still exists. As a child of the box, it leaves the
    // box's child list on deletion.
    m_noteBox.reset();
}

void CDlgSingleDefineGeneralUI::SetZChange(CZChange* change)
{
    m_pZChange = change;
}

void CDlgSingleDefineGeneralUI::SetDeviceTree(CDeviceTreeAccessor* tree)
{
    m_tree = tree;
    m_editor->SetDeviceTree(tree);
}

// The editor gets its device before Reload reads the configlets, then the note box loads the same
// device's note.
void CDlgSingleDefineGeneralUI::RefreshDeviceName(const QString& changeId, const QString& deviceName)
{
    m_changeId = changeId;
    m_device = deviceName;
    m_editor->SetDevice(changeId, deviceName);
    m_editor->Reload();
    Load(deviceName);
}

void CDlgSingleDefineGeneralUI::Load(const QString& deviceName)
{
    m_noteBox->Load(deviceName);
}

void CDlgSingleDefineGeneralUI::OnClickedAddDeviceNote()
{
    m_noteBox->AddNote(this);
}

void CDlgSingleDefineGeneralUI::OnEnChangeRicheditDeviceNote()
{
    m_noteBox->OnNoteChanged();
}

void CDlgSingleDefineGeneralUI::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ReCalcLayout();
}

void CDlgSingleDefineGeneralUI::ReCalcLayout()
{
    const int w = width();
    const int h = height();
    // For a height of 400, the note area starts at 250. For a height of 100, it starts at max(64,
    // -50) = 64, so the editor keeps at least 60 pixels.
    const int noteTop = std::max(kMargin + 60, h - kNoteHeight);
    m_editor->setGeometry(0, 0, w, std::max(10, noteTop - kMargin));
    m_noteGroup->setGeometry(0, noteTop, w, std::max(10, h - noteTop));
    // The link sits in the group's title row, 120 pixels from the right edge, and is raised so the
    // group box does not cover it.
    m_addNote->setGeometry(w - 120, noteTop, 110, kCaptionHeight);
    m_addNote->raise();
    m_note->setGeometry(kMargin, noteTop + kCaptionHeight, std::max(10, w - 2 * kMargin),
                        std::max(10, h - noteTop - kCaptionHeight - kMargin));
}

// ---- configuration-file panel ----------------------------------------------------------------

CDlgChildCfgFile::CDlgChildCfgFile(CZChange* change, QWidget* parent) : QWidget(parent), m_pZChange(change)
{
    ui::SetId(this, kTemplateId);
    m_configGroup = new QGroupBox(QStringLiteral("Configuration File"), this);
    ui::SetId(m_configGroup, kIdConfigGroup);
    m_config = new QPlainTextEdit(this);
    m_config->setReadOnly(true);
    m_config->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_config->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ui::SetId(m_config, kIdConfig);
    m_noteGroup = new QGroupBox(QStringLiteral("Device Note"), this);
    ui::SetId(m_noteGroup, kIdNoteGroup);
    m_note = MakeNoteBox(this, kIdNote);
    m_addNote = MakeLink(this, kIdAddNote);
    m_noteBox = std::make_unique<CDeviceNoteBox>(change, m_note);
    connect(m_addNote, &QLabel::linkActivated, this, [this] { OnClickedAddDeviceNote(); });
}

CDlgChildCfgFile::~CDlgChildCfgFile()
{
    m_noteBox.reset();
}

void CDlgChildCfgFile::ShowConfigFile(const QString& device, const QString& path)
{
    m_device = device;
    QString text;
    // The read's result is not checked, so an unreadable file also shows as empty text.
    if (!path.isEmpty())
        CCMCommonUtil::GetContentByPath(text, path); // a missing file shows an empty text
    // One line end form for the editor, whatever the device wrote.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_config->setPlainText(text);
    LoadNote(device);
}

void CDlgChildCfgFile::LoadNote(const QString& device)
{
    m_device = device;
    m_noteBox->Load(device);
}

void CDlgChildCfgFile::OnClickedAddDeviceNote()
{
    m_noteBox->AddNote(this);
}

void CDlgChildCfgFile::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width();
    const int h = height();
    // For a height of 400, the note area starts at 250 and the configuration group spans 0 to 246.
    // Its editor then starts at y 18 and is 224 pixels high.
    const int noteTop = std::max(60, h - kNoteHeight);
    m_configGroup->setGeometry(0, 0, w, noteTop - kMargin);
    m_config->setGeometry(kMargin, kCaptionHeight, std::max(10, w - 2 * kMargin),
                          std::max(10, noteTop - kMargin - kCaptionHeight - kMargin));
    m_noteGroup->setGeometry(0, noteTop, w, std::max(10, h - noteTop));
    m_addNote->setGeometry(w - 120, noteTop, 110, kCaptionHeight);
    m_addNote->raise();
    m_note->setGeometry(kMargin, noteTop + kCaptionHeight, std::max(10, w - 2 * kMargin),
                        std::max(10, h - noteTop - kCaptionHeight - kMargin));
}
