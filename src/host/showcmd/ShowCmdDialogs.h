#pragma once
// The shared command dialogs of retrievals:
//   CShowCmdBriefNewDlg        choose retrievals, command procedures and CLI commands (or, in its
//                              removal form, what to take away);
//   CShowcmdTemplateSelectDlg  pick a command template of the workspace; templates are
//                              created, edited and deleted here;
//   CShowCommandResultsDlg     browse what a retrieval wrote into a data folder.
// Procedures and templates are the workspace catalogues of ShowCmdCatalog.h.
#include "ShowCmdCatalog.h"
#include "ShowCommand.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace showcmd {
// Runs a modal dialog of this folder and returns its result (QDialog::Accepted is 1). Tests
// install a runner that works the dialog's controls instead of the user.
using DialogRunner = std::function<int(QDialog& dialog)>;
DialogRunner SetDialogRunner(DialogRunner runner); // returns the previous one
int RunDialog(QDialog& dialog);
} // namespace showcmd

// Editor of one named command set (a procedure or a template): name, description, commands.
class CDlgEditShowCmdSet : public QDialog {
public:
    static constexpr int kIdName = 2101;
    static constexpr int kIdDescription = 2102;
    static constexpr int kIdCommands = 2103;

    CDlgEditShowCmdSet(const QString& title, const CShowCmdSet& set, QWidget* parent = nullptr);
    CShowCmdSet GetSet() const;
    void accept() override; // refuses an empty name or an empty command list with a message

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QPlainTextEdit* m_commands = nullptr;
};

class CShowCmdBriefNewDlg : public QDialog {
public:
    // Check boxes of the retrievals, one per RetrieveFlag bit (route 0x02 ... STP 0x80).
    static constexpr int kIdRoute = 2001;
    static constexpr int kIdArp = 2002;
    static constexpr int kIdMac = 2003;
    static constexpr int kIdCdp = 2004;
    static constexpr int kIdStp = 2005;
    static constexpr int kIdProcedures = 2010; // checkable list of the workspace's procedures
    static constexpr int kIdNewProcedure = 2011;
    static constexpr int kIdEditProcedure = 2012;
    static constexpr int kIdDeleteProcedure = 2013;
    static constexpr int kIdCommands = 2020; // one CLI command a line
    static constexpr int kIdRemovalNote = 2030;

    explicit CShowCmdBriefNewDlg(QWidget* parent = nullptr);
    void SetTitle(const QString& title) { setWindowTitle(title); }
    // The removal form: the same choices name what is taken away.
    void ShowStaticCtrl();
    bool IsRemovalForm() const { return m_removal; }

    // RetrieveFlag bits of the ticked retrievals (0 when none).
    unsigned GetOptValue() const;
    void SetOptValue(unsigned value);
    // The ticked procedures, by name.
    QStringList GetSelectCommandProcedures() const;
    void SetSelectCommandProcedures(const QStringList& names);
    // The CLI commands typed, one a line, trimmed, empty lines left out, each once.
    std::vector<CShowCommand> GetShowCommandList() const;
    void SetCommandText(const QString& text);

    // Catalogue commands (the buttons); return false when nothing changed.
    bool NewProcedure();
    bool EditProcedure();
    bool DeleteProcedure();
    void ReloadProcedures();

private:
    QListWidgetItem* CurrentProcedure() const;
    std::vector<std::pair<QCheckBox*, unsigned>> m_options;
    QListWidget* m_procedures = nullptr;
    QPlainTextEdit* m_commands = nullptr;
    QLabel* m_removalNote = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_removal = false;
};

class CShowcmdTemplateSelectDlg : public QDialog {
public:
    static constexpr int kIdTemplates = 2201;
    static constexpr int kIdPreview = 2202;
    static constexpr int kIdNew = 2203;
    static constexpr int kIdEdit = 2204;
    static constexpr int kIdDelete = 2205;

    explicit CShowcmdTemplateSelectDlg(QWidget* parent = nullptr);
    void SetTitle(const QString& title) { setWindowTitle(title); }
    // Selects the template of that name (ignoring case); false when there is none.
    bool SelectTemplate(const QString& name);
    QString GetSelectedTemplateName() const;
    // The commands of the selected template (empty when none is selected).
    std::vector<CShowCommand> GetShowCommandList() const;
    void accept() override; // refuses without a selected template

    bool NewTemplate();
    bool EditTemplate();
    bool DeleteTemplate();
    void Reload();

private:
    void ShowPreview();
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    std::vector<CShowCmdSet> m_sets;
};

class CShowCommandResultsDlg : public QDialog {
public:
    static constexpr int kIdFolder = 2301;
    static constexpr int kIdTree = 2302;
    static constexpr int kIdText = 2303;
    static constexpr int kIdFind = 2304;
    static constexpr int kIdFindNext = 2305;
    static constexpr int kIdStatus = 2306;

    explicit CShowCommandResultsDlg(QWidget* parent = nullptr);
    // Shows the data folder at `folder` (empty: none). The other texts narrow the view to one
    // device, one command and one retrieval when given.
    void SetSourceByFolder(const QString& folder, const QString& device, const QString& command,
                           const QString& retrieval);
    // The start time of what is shown, as text; "-1" for none (the folder as a whole).
    void SetStartTime(const QString& time) { m_startTime = time; }
    QString GetFolder() const { return m_folder; }

    // The tree: devices, each with its retrievals and commands; the item's file is its data.
    QTreeWidget* Tree() const { return m_tree; }
    // Shows the file of an item of the tree (empty text for a device row).
    void ShowItem(QTreeWidgetItem* item);
    // Selects the device's entry with that text ("Route Table", a command, a procedure);
    // false when there is none.
    bool SelectEntry(const QString& device, const QString& entry);
    QString GetShownText() const;
    // Finds `text` (ignoring case) after the cursor in the shown text, wrapping once; false
    // when it is not there.
    bool FindNext(const QString& text);

private:
    void Rebuild();
    QString m_folder;
    QString m_startTime = QStringLiteral("-1");
    QString m_onlyDevice;
    QLabel* m_folderLabel = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLineEdit* m_find = nullptr;
    QLabel* m_status = nullptr;
};
