// Walks the task window through every registered step page and every panel of the
// define-change page, and checks what a person would see: no stray top-level window (a panel,
// a button bar or a popup that opened on its own instead of inside its parent), every panel
// inside its page area, and at the smallest size no two header controls or step buttons
// on top of each other.
#include "Baseline.h"
#include "ControlId.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "ScriptedAnswerer.h"
#include "TestUtil.h"
#include "ZChange.h"
#include "definition/DeviceTreeAccessor.h"
#include "definition/DlgBatchDefineChange.h"
#include "definition/DlgZChangeDefineChange.h"
#include "netdata/NetworkData.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/StepPages.h"
#include "tasks/ZChangeManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace taskwin;

QString Describe(const QWidget* w)
{
    return QStringLiteral("%1 (id %2, \"%3\")")
        .arg(QString::fromLatin1(w->metaObject()->className()))
        .arg(ui::GetId(w))
        .arg(w->windowTitle());
}

class TaskWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvFileSystem::SetUserDataFolder(m_user.path());
        CZChange::SetTempRoot(m_temp.path());
        KvEnvironment::Instance()->Reset();
        ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("ws"), true));
        auto gni = std::make_shared<CNetworkData>();
        for (const auto& [name, subType] : {std::pair<QString, int>{"R1", DeviceSubType::Router},
                                            {"R2", DeviceSubType::Router},
                                            {"SW1", DeviceSubType::Switch},
                                            {"FW1", DeviceSubType::Firewall}}) {
            DeviceSetting s;
            s.setHostname(name);
            s.setManageIpAddr("127.0.0.1");
            s.setSubType(subType);
            gni->AddDevice(s, {{"Gi0/0", "10.0.0.1/30", "uplink"}, {"Gi0/1", "", ""}});
        }
        SetCurrentGNI(gni);
        // Pages built by other folders may ask something when they open; such a question is
        // answered as cancelled and listed, it is not what this test is about.
        m_answers = std::make_unique<ui::ScriptedAnswerer>([this](const QString& why) { m_questions << why; });

        m_window = IZChangeManager::Instance()->NewTask();
        ASSERT_NE(m_window, nullptr);
        CZChange* change = m_window->GetZChange();
        const QString c1 = CZChange::kFirstChangeId;
        ASSERT_TRUE(change->AddDeviceToCategory(c1, DEVICE_ROLE_CHANGE, "R1"));
        ASSERT_TRUE(change->AddInterfaceToDevice(c1, "R1", {"Gi0/0"}));
        ASSERT_TRUE(change->AddDeviceToCategory(c1, DEVICE_ROLE_ADD, "R2"));
        ASSERT_TRUE(change->AddDeviceToCategory(c1, DEVICE_ROLE_REMOVE, "SW1"));
        ASSERT_TRUE(change->AddDeviceToCategory(c1, DEVICE_ROLE_UPGRADE, "FW1"));
        ASSERT_TRUE(change->AddImpactedDevice("SW1"));
        m_window->Create();
        m_window->show();
    }

    void TearDown() override
    {
        if (IZChangeManager* manager = IZChangeManager::Instance()) {
            for (const auto& [path, window] : manager->GetAllTasks())
                if (window->GetZChange())
                    window->GetZChange()->SetModified(false);
            manager->CloseAllTasks();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_answers.reset();
        SetCurrentGNI(nullptr);
        CBaseline::CloseWorkspace();
        KvEnvironment::Instance()->Reset();
    }

    // Only the task window may be on screen: every page, panel, bar and popup lives inside it.
    void ExpectNoStrayWindow(const QString& where)
    {
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == m_window || !w->isVisible())
                continue;
            ADD_FAILURE() << where.toStdString() << ": a window of its own: " << Describe(w).toStdString();
        }
    }

    CRect PageArea() const { return m_window->GetControlRect(kIdPagePlaceholder); }

    // The current page fills the page area, and each of its visible panels lies inside it.
    void ExpectInsidePageArea(const QString& where)
    {
        QWidget* page = m_window->GetCurrentPage();
        if (!page)
            return;
        EXPECT_EQ(page->parentWidget(), m_window->GetClientWidget()) << where.toStdString();
        EXPECT_EQ(page->geometry(), PageArea().ToQRect()) << where.toStdString();
        // At the minimum height the page area is empty: nothing of the page is on screen.
        if (page->rect().isEmpty())
            return;
        for (QObject* o : page->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (!child || child->isHidden() || child->isWindow())
                continue;
            EXPECT_TRUE(page->rect().contains(child->geometry()))
                << where.toStdString() << ": " << Describe(child).toStdString() << " at "
                << child->geometry().x() << "," << child->geometry().y() << " " << child->width() << "x"
                << child->height() << " outside the page " << page->width() << "x" << page->height();
        }
    }

    void ExpectNoOverlap(const std::vector<QWidget*>& widgets, const QString& what)
    {
        for (size_t i = 0; i < widgets.size(); ++i) {
            for (size_t j = i + 1; j < widgets.size(); ++j) {
                if (widgets[i]->isVisible() && widgets[j]->isVisible()) {
                    EXPECT_FALSE(widgets[i]->geometry().intersects(widgets[j]->geometry()))
                        << what.toStdString() << ": " << Describe(widgets[i]).toStdString() << " and "
                        << Describe(widgets[j]).toStdString();
                }
            }
        }
    }

    void ExpectHeaderAndStepsApart(const QString& where)
    {
        std::vector<QWidget*> header;
        for (int id : {kIdTaskName, kIdCreatedBy, kIdCreatedTime, kIdLockTask, kIdViewMap})
            header.push_back(ui::Item<QWidget>(m_window, id));
        for (QWidget* w : header) {
            ASSERT_NE(w, nullptr);
            // Nothing runs off the window's right edge either.
            EXPECT_LE(w->geometry().right(), m_window->GetClientWidget()->width()) << Describe(w).toStdString();
            // A label at least as wide as its text: nothing is cut off.
            if (ui::GetId(w) == kIdCreatedBy || ui::GetId(w) == kIdCreatedTime) {
                EXPECT_GE(w->width(), w->sizeHint().width()) << Describe(w).toStdString();
            }
        }
        ExpectNoOverlap(header, where + " header");
        std::vector<QWidget*> row, arrows;
        m_window->GetMainButtonVector(row);
        m_window->GetArrowVector(arrows);
        row.insert(row.end(), arrows.begin(), arrows.end());
        ExpectNoOverlap(row, where + " step row");
    }

    // Every step button in order, then each kind of item of the device tree.
    void Walk(const QString& size)
    {
        for (int id : {kIdSummary, kIdDefineChange, kIdBenchmarkBefore, kIdExecute, kIdBenchmarkAfter, kIdCompare}) {
            m_window->OnCommand(id);
            const QString where = size + QStringLiteral(", step button %1").arg(id);
            ExpectNoStrayWindow(where);
            ExpectInsidePageArea(where);
        }
        m_window->OnCommand(kIdDefineChange);
        auto* page = dynamic_cast<CDlgZChangeDefineChange*>(m_window->GetDefineChangePage());
        ASSERT_NE(page, nullptr);
        CDeviceTreeAccessor* tree = page->GetTree();
        QTreeWidgetItem* entry = tree->FindChangeEntry(CZChange::kFirstChangeId);
        ASSERT_NE(entry, nullptr);
        std::vector<std::pair<QString, QTreeWidgetItem*>> items = {{"template", tree->topLevelItem(0)},
                                                                   {"change", entry}};
        for (int kind : {treekind::kChangedRoot, treekind::kAddedRoot, treekind::kRemovedRoot,
                         treekind::kUpgradedRoot}) {
            QTreeWidgetItem* category = CDeviceTreeAccessor::GetCategory(entry, kind);
            ASSERT_NE(category, nullptr) << kind;
            items.push_back({QStringLiteral("category %1").arg(kind), category});
            ASSERT_GT(category->childCount(), 0) << kind;
            items.push_back({QStringLiteral("device of category %1").arg(kind), category->child(0)});
            if (kind == treekind::kChangedRoot) {
                ASSERT_GT(category->child(0)->childCount(), 0);
                items.push_back({"interface", category->child(0)->child(0)});
            }
        }
        QTreeWidgetItem* impacted = tree->GetImpactedRoot();
        items.push_back({"impacted", impacted});
        ASSERT_GT(impacted->childCount(), 0);
        items.push_back({"impacted device", impacted->child(0)});

        for (const auto& [name, item] : items) {
            const QString where = size + ", tree item " + name;
            tree->setFocus();
            tree->setCurrentItem(item);
            // A click as the user makes it: categories also show the quick-add bar.
            emit tree->itemClicked(item, 0);
            ASSERT_NE(page->GetVisiblePanel(), nullptr) << where.toStdString();
            ExpectNoStrayWindow(where);
            ExpectInsidePageArea(where);
            if (page->GetQuickAddPopup()->isVisible()) {
                EXPECT_TRUE(page->rect().contains(page->GetQuickAddPopup()->geometry())) << where.toStdString();
                for (int id : {CDlgZChangeDefineChange::kIdQuickSelect, CDlgZChangeDefineChange::kIdQuickImport}) {
                    QWidget* b = ui::Item<QWidget>(page, id);
                    ASSERT_NE(b, nullptr);
                    // The caption fits its button.
                    EXPECT_GE(b->width(), b->sizeHint().width()) << where.toStdString();
                }
            }
        }

        // The template panel's help tip opens over the panel, not as a window of its own.
        tree->setCurrentItem(tree->topLevelItem(0));
        CDlgBatchDefineChange* templ = page->GetTemplatePanel();
        ASSERT_NE(templ, nullptr);
        ui::Item<QToolButton>(templ, CDlgBatchDefineChange::kIdQuestion)->click();
        EXPECT_TRUE(templ->GetHelpTip()->isVisible());
        EXPECT_TRUE(templ->rect().contains(templ->GetHelpTip()->geometry()));
        ExpectNoStrayWindow(size + ", template help tip");
        templ->GetHelpTip()->hide();
    }

    zctest::ScratchDir m_user;
    zctest::ScratchDir m_temp;
    zctest::ScratchDir m_dir;
    std::unique_ptr<ui::ScriptedAnswerer> m_answers;
    QStringList m_questions;
    CDlgChangeManagement* m_window = nullptr;
};

TEST_F(TaskWindows, EveryPageAndPanelStaysInsideAtTheOpeningSize)
{
    Walk("opening size");
    ExpectHeaderAndStepsApart("opening size");
}

TEST_F(TaskWindows, EveryPageAndPanelStaysInsideAtTheMinimumWidth)
{
    const int height = m_window->height();
    m_window->resize(1, height);
    ASSERT_EQ(m_window->width(), m_window->minimumWidth());
    ASSERT_LT(m_window->width(), 1000) << "the minimum must suit a small screen";
    ExpectHeaderAndStepsApart("minimum width");
    Walk("minimum width");
}

TEST_F(TaskWindows, NothingOverlapsAtTheMinimumSize)
{
    m_window->resize(1, 1);
    ASSERT_EQ(m_window->size(), m_window->minimumSize());
    ExpectHeaderAndStepsApart("minimum size");
    m_window->OnCommand(kIdDefineChange);
    ExpectNoStrayWindow("minimum size");
    ExpectInsidePageArea("minimum size");
    // A long creator name or time text moves the labels, it does not run them into the lock box.
    for (int step = 0; step <= 200; step += 50) {
        m_window->resize(m_window->minimumWidth() + step, m_window->minimumHeight());
        ExpectHeaderAndStepsApart(QStringLiteral("minimum + %1").arg(step));
    }
}

} // namespace
