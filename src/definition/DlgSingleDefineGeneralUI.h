#pragma once
// The right-hand panels of the define-change page that show one device:
//  - CDlgSingleDefineGeneralUI (7154) for a device to be changed: its configlet and rollback
//    (CDlgSingleDefineChange, 7159), written to the task at every keystroke, over its note;
//  - CDlgChildCfgFile (4475) for any other device: its baseline configuration file, read-only,
//    over its note.
#include <QString>
#include <QWidget>
#include <memory>

class CZChange;
class CDeviceTreeAccessor;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTextEdit;

// The configlet and rollback editors of one device.
class CDlgSingleDefineChange : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 7159;
    static constexpr int kIdConfiglet = 7139;
    static constexpr int kIdRollback = 7140;
    static constexpr int kIdConfigletCaption = 7245;
    static constexpr int kIdRollbackCaption = 7246;

    CDlgSingleDefineChange(CZChange* change, QWidget* parent = nullptr);
    void SetDeviceTree(CDeviceTreeAccessor* tree) { m_tree = tree; }
    void SetDevice(const QString& changeId, const QString& device);
    // Reloads captions and both editors from the task.
    void Reload();
    void OnEnChangeConfiglet() { OnEditorChanged(0); }
    void OnEnChangeRollback() { OnEditorChanged(1); }

    QPlainTextEdit* GetConfigletEdit() const { return m_edit[0]; }
    QPlainTextEdit* GetRollbackEdit() const { return m_edit[1]; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnEditorChanged(int type);

    CZChange* m_pZChange;
    CDeviceTreeAccessor* m_tree = nullptr;
    QString m_changeId;
    QString m_device;
    QPlainTextEdit* m_edit[2];
    QLabel* m_caption[2];
    bool m_loading = false;
};

// The note box shared by both panels: shows a device's note and stores every change of it.
class CDeviceNoteBox : public QObject {
    Q_OBJECT
public:
    CDeviceNoteBox(CZChange* change, QTextEdit* box);
    void Load(const QString& device);
    // Asks for a note (CDlgEditDeviceNote) and appends it with the bold author line.
    void AddNote(QWidget* parent);
    void OnNoteChanged();

private:
    CZChange* m_pZChange;
    QTextEdit* m_box;
    QString m_device;
    bool m_loading = false;
};

// A child panel of the define-change page, never a window of its own.
class CDlgSingleDefineGeneralUI : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 7154;
    static constexpr int kIdNote = 1523;
    static constexpr int kIdAddNote = 7152;
    static constexpr int kIdNoteGroup = 7153;

    CDlgSingleDefineGeneralUI(CZChange* change, QWidget* parent = nullptr);
    ~CDlgSingleDefineGeneralUI() override;
    void SetZChange(CZChange* change);
    void SetDeviceTree(CDeviceTreeAccessor* tree);
    void RefreshDeviceName(const QString& changeId, const QString& deviceName);
    void Load(const QString& deviceName);

    void OnClickedAddDeviceNote();
    void OnEnChangeRicheditDeviceNote();
    void ReCalcLayout();

    CDlgSingleDefineChange* GetEditor() const { return m_editor.get(); }
    QTextEdit* GetNoteBox() const { return m_note; }
    QString GetChangeId() const { return m_changeId; }
    QString GetDeviceName() const { return m_device; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    CZChange* m_pZChange;
    CDeviceTreeAccessor* m_tree = nullptr;
    QString m_changeId;
    QString m_device;
    std::shared_ptr<CDlgSingleDefineChange> m_editor;
    QTextEdit* m_note;
    QLabel* m_addNote;
    QGroupBox* m_noteGroup;
    std::unique_ptr<CDeviceNoteBox> m_noteBox;
};

class CDlgChildCfgFile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 4475;
    static constexpr int kIdConfig = 1435;
    static constexpr int kIdConfigGroup = 7122;
    static constexpr int kIdNote = 1523;
    static constexpr int kIdNoteGroup = 7123;
    static constexpr int kIdAddNote = 7277;

    CDlgChildCfgFile(CZChange* change, QWidget* parent = nullptr);
    ~CDlgChildCfgFile() override;
    // Shows the configuration file (empty text when missing) and the device's note.
    void ShowConfigFile(const QString& device, const QString& path);
    void LoadNote(const QString& device);
    void OnClickedAddDeviceNote();

    QPlainTextEdit* GetConfigBox() const { return m_config; }
    QTextEdit* GetNoteBox() const { return m_note; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    CZChange* m_pZChange;
    QString m_device;
    QGroupBox* m_configGroup;
    QPlainTextEdit* m_config;
    QGroupBox* m_noteGroup;
    QTextEdit* m_note;
    QLabel* m_addNote;
    std::unique_ptr<CDeviceNoteBox> m_noteBox;
};
