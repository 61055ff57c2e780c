#pragma once
// "History Task Properties" (template 549): the workspace's catalogue of review task types and
// their statuses as a tree under "All History Task", with Add, Modify, Delete and Close. It also
// edits the approval rule: which statuses approve a change, and whether Execute needs every
// review task of a change to stand at an approving status.
#include <QDialog>
#include <QString>
#include <QImage>
#include <map>
#include <vector>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class CReviewTaskProperty;
class CDlgSelectIconForReviewTask;

class CDlgReviewTaskProperty : public QDialog {
public:
    static constexpr int kTemplate = 549;
    static constexpr int kIdTree = 1025;
    static constexpr int kIdAdd = 7156;
    static constexpr int kIdModify = 1317;
    static constexpr int kIdDelete = 1318;
    static constexpr int kIdClose = 1319;
    static constexpr int kIdApproves = 7157;        // the selected status approves a change
    static constexpr int kIdRequireApproval = 7158; // Execute needs approving reviews
    // Item kinds, kept as the items' data.
    enum Kind { kKindRoot = 2, kKindTask = 3, kKindStatus = 4 };
    static constexpr const char* kRootText = "All History Task";

    explicit CDlgReviewTaskProperty(QWidget* parent = nullptr);

    QTreeWidget* GetTree() const { return m_tree; }
    static int KindOf(const QTreeWidgetItem* item);
    // Image-list index of a task type's or a status's icon (-1 when unknown).
    int GetTaskImage(const QString& task) const;
    int GetStatusImage(const QString& task, const QString& status) const;
    int GetImageCount() const { return static_cast<int>(m_images.size()); }

    void OnBnClickedButtonZchangeTaskAdd();
    void OnBnClickedButtonZchangeTaskModify();
    void OnBnClickedButtonZchangeTaskDelete();
    void OnBnClickedButtonZchangeTaskClose();
    void OnTvnSelchangedTreeZchangeTastkProperty();
    void OnNMClickTreeZchangeTastkProperty() {}
    void reject() override; // Esc or the close box: OnCancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Utf8Less {
        bool operator()(const QString& a, const QString& b) const { return a.toUtf8() < b.toUtf8(); }
    };
    using StatusKey = std::pair<QString, QString>;

    void OnInitDialog();
    int AddImage(const QString& path);
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, int image, Kind kind);
    void SetItemImage(QTreeWidgetItem* item, int image);
    void UpdateButtons();
    void ShowApprovalMark(QTreeWidgetItem* item);
    void OnApprovesToggled(bool on);

    QTreeWidget* m_tree = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_modify = nullptr;
    QPushButton* m_delete = nullptr;
    QCheckBox* m_approves = nullptr;
    QCheckBox* m_requireApproval = nullptr;
    std::vector<QImage> m_images; // the image list
    CReviewTaskProperty* m_catalogue;
    std::map<QString, int, Utf8Less> m_taskImages;
    std::map<StatusKey, int> m_statusImages;
    QTreeWidgetItem* m_root = nullptr;
    bool m_initialised = false;
    bool m_updating = false;
};
