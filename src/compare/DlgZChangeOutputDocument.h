#pragma once
// The "Export Document" dialog (template 4434): what the change document of a task holds, which
// Word style file formats it, where it is written and which two data folders its configuration
// comparison uses. OK stores the choice as the document template "ZChange"; the host then
// produces the document (ProduceChangeDocument) with the destination and data folders read
// back from here.
#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SysTime.h"

class CZChange;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QUrl;

class CDlgZChangeOutputDocument : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    static constexpr int kIdDestination = 1435;
    static constexpr int kIdBrowse = 7174;
    static constexpr int kIdWordStyle = 2626;
    static constexpr int kIdOpenStyle = 1317;
    static constexpr int kIdDeleteStyle = 242;
    static constexpr int kIdExecutionTime = 2627;
    static constexpr int kIdDataFolder1 = 2628;
    static constexpr int kIdDataFolder2 = 2630;
    static constexpr int kIdHint = 7182;

    // The fourteen check boxes: control id, block, parameter, caption.
    struct CheckRow {
        int controlId;
        int block;
        int param;
        const char* caption;
    };
    static const std::vector<CheckRow>& CheckRows();

    static constexpr const char* kSelectEntry = "*Select...";

    CDlgZChangeOutputDocument(CZChange* change, QWidget* parent = nullptr);

    // After OK.
    std::string GetOutputPath() const { return m_destination.toStdString(); }
    std::string GetDataFolderPath1() const { return m_dataFolderPath1.toStdString(); }
    std::string GetDataFolderPath2() const { return m_dataFolderPath2.toStdString(); }

    // Opens a style file for Open (the desktop's viewer by default; tests replace it).
    void SetFileOpener(std::function<void(const QUrl&)> opener) { m_opener = std::move(opener); }
    QString GetWordStyle() const { return m_wordStyle; }

    void OnInitDialog();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void LoadWords();
    void SelectWord();
    void OnCbnSelchangeWordStyle(int index);
    void OnBnClickedOpen();
    void OnBnClickedDel();
    void OnBnClickedBrowse();
    void OnCheckClicked(int controlId);
    void OnCbnSelchangeExecutionTime();
    void UpdateDependentBoxes();
    void FillExecutionTimes();
    void FillDataFolders();
    void ProcessDataFolderByExecutionTime();
    // Loads a data-folder box with the folder at `path` (empty: none).
    void LoadDataFolder(QComboBox* box, const QString& path);
    static QString CurrentFolder(const QComboBox* box);
    void SelectStyleEntry(const QString& style);
    QCheckBox* Check(int controlId) const;
    bool IsChecked(int controlId) const;

    CZChange* m_pZChange;
    bool m_initialised = false;
    QString m_destination;
    QString m_wordStyle;
    bool m_loadingWords = false;
    std::map<int, int> m_checkValues; // control id -> 0 or 1
    QString m_dataFolderPath1;
    QString m_dataFolderPath2;
    std::vector<SYSTEMTIME> m_executionTimes; // item data of the execution-time box

    QLineEdit* m_destinationEdit = nullptr;
    QComboBox* m_styleBox = nullptr;
    QComboBox* m_executionBox = nullptr;
    QComboBox* m_folderBox1 = nullptr;
    QComboBox* m_folderBox2 = nullptr;
    std::map<int, QCheckBox*> m_checks;
    std::function<void(const QUrl&)> m_opener;
};
