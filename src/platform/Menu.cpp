/*
 * Keeps menus as a plain tree of items (CMenu) and turns them into Qt menus on demand. Menu tables
 * are registered by id in a process-wide map and copied into a CMenu by LoadMenu. Edits address an
 * item either by position in one level or by command id searched through the whole tree. A built
 * QMenu carries a MenuModel child with its own copy of the items; each time the menu is about to
 * show, the model lets the command target adjust that copy and then rebuilds the Qt actions, whose
 * triggers call the target's OnCommand with the item's id. ReadMenu and TriggerMenuCommand work
 * back from a built menu to its items or actions.
 */
#include "Menu.h"
#include "ScriptedAnswerer.h"
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <map>
#include <mutex>

namespace ui {

// One entry of a level. Separators have id 0 and an empty caption; popup items have id 0 and own
// their sub-menu.
struct CMenu::Item {
    UINT id = 0;
    QString caption;
    UINT flags = 0;
    std::unique_ptr<CMenu> sub; // set exactly when flags has MF_POPUP
    QImage bitmap;              // shown beside a command item when set

    // Deep copy that recurses through CMenu's copy constructor, so copies of a menu never share
    // sub-menus.
    std::unique_ptr<Item> Clone() const
    {
        auto c = std::make_unique<Item>();
        c->id = id;
        c->caption = caption;
        c->flags = flags;
        c->bitmap = bitmap;
        if (sub)
            c->sub = std::make_unique<CMenu>(*sub);
        return c;
    }
    bool IsCommand() const { return !(flags & (MF_POPUP | MF_SEPARATOR)); }
};

namespace {

// The bits GetMenuState reports; any other bit in an item's flags is masked off.
constexpr UINT kStateBits = MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP;

std::mutex g_registryMutex;
// A function-local static, so the map exists on first use whatever the order of static
// initialization.
std::map<UINT, std::vector<MenuEntry>>& Registry()
{
    static std::map<UINT, std::vector<MenuEntry>> registry;
    return registry;
}

} // namespace

// Id 0 is refused. Registering an id again replaces its whole table.
bool RegisterMenu(UINT menuId, const std::vector<MenuEntry>& items)
{
    if (menuId == 0)
        return false;
    std::lock_guard lock(g_registryMutex);
    Registry()[menuId] = items;
    return true;
}

bool IsMenuRegistered(UINT menuId)
{
    std::lock_guard lock(g_registryMutex);
    return Registry().count(menuId) != 0;
}

void UnregisterMenu(UINT menuId)
{
    std::lock_guard lock(g_registryMutex);
    Registry().erase(menuId);
}

CMenu::CMenu() = default;
CMenu::~CMenu() = default;
CMenu::CMenu(CMenu&&) noexcept = default;
CMenu& CMenu::operator=(CMenu&&) noexcept = default;

// Builds from a table: entries with MF_POPUP become sub-menus built from their own items. For the
// others InsertMenu keeps only the check, gray, disable and separator bits.
CMenu::CMenu(const std::vector<MenuEntry>& items)
{
    for (const MenuEntry& e : items) {
        if (e.flags & MF_POPUP)
            AppendPopup(e.caption, CMenu(e.items), e.flags);
        else
            AppendMenu(e.flags, e.id, e.caption);
    }
}

CMenu::CMenu(const CMenu& other)
{
    m_items.reserve(other.m_items.size());
    for (const auto& it : other.m_items)
        m_items.push_back(it->Clone());
}

// Copies first and then move-assigns, so an exception while copying leaves this menu unchanged.
CMenu& CMenu::operator=(const CMenu& other)
{
    if (this != &other) {
        CMenu copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The table is copied while the lock is held and built after it is released. An unknown id empties
// the menu and returns false.
bool CMenu::LoadMenu(UINT menuId)
{
    std::vector<MenuEntry> entries;
    {
        std::lock_guard lock(g_registryMutex);
        auto it = Registry().find(menuId);
        if (it == Registry().end()) {
            m_items.clear();
            return false;
        }
        entries = it->second;
    }
    *this = CMenu(entries);
    return true;
}

std::vector<MenuEntry> CMenu::ToEntries() const
{
    std::vector<MenuEntry> out;
    for (const auto& it : m_items) {
        MenuEntry e{it->id, it->caption, it->flags, {}};
        if (it->sub)
            e.items = it->sub->ToEntries();
        out.push_back(std::move(e));
    }
    return out;
}

int CMenu::GetMenuItemCount() const { return static_cast<int>(m_items.size()); }

// Popups give kMenuNotFound and separators give 0; e.g. items [Open(5), separator, Recent >] give
// 5, 0 and kMenuNotFound at positions 0 to 2.
UINT CMenu::GetMenuItemID(int pos) const
{
    if (pos < 0 || pos >= GetMenuItemCount())
        return kMenuNotFound;
    const Item& it = *m_items[pos];
    if (it.flags & MF_POPUP)
        return kMenuNotFound;
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

CMenu* CMenu::GetSubMenu(int pos)
{
    if (pos < 0 || pos >= GetMenuItemCount())
        return nullptr;
    return m_items[pos]->sub.get();
}

const CMenu* CMenu::GetSubMenu(int pos) const
{
    return const_cast<CMenu*>(this)->GetSubMenu(pos);
}

// By position it looks at this level only. By command it searches depth first in item order,
// entering each sub-menu where it stands, and reports the menu that actually holds the item and
// its index there, so callers edit the right level. When an id appears twice, the first match
// wins.
CMenu::Item* CMenu::Locate(UINT item, UINT byFlags, CMenu** owner, int* pos)
{
    if (byFlags & MF_BYPOSITION) {
        if (item >= m_items.size())
            return nullptr;
        if (owner)
            *owner = this;
        if (pos)
            *pos = static_cast<int>(item);
        return m_items[item].get();
    }
    // Id 0 never matches by command, not even an item added with id 0.
    if (item == 0)
        return nullptr;
    for (size_t i = 0; i < m_items.size(); ++i) {
        Item* it = m_items[i].get();
        if (it->IsCommand() && it->id == item) {
            if (owner)
                *owner = this;
            if (pos)
                *pos = static_cast<int>(i);
            return it;
        }
        if (it->sub) {
            if (Item* found = it->sub->Locate(item, byFlags, owner, pos))
                return found;
        }
    }
    return nullptr;
}

const CMenu::Item* CMenu::Locate(UINT item, UINT byFlags) const
{
    return const_cast<CMenu*>(this)->Locate(item, byFlags, nullptr, nullptr);
}

QString CMenu::GetMenuString(UINT item, UINT byFlags) const
{
    const Item* it = Locate(item, byFlags);
    // Empty for a missing item and for a separator.
    return it ? it->caption : QString();
}

UINT CMenu::GetMenuState(UINT item, UINT byFlags) const
{
    const Item* it = Locate(item, byFlags);
    return it ? (it->flags & kStateBits) : kMenuNotFound;
}

bool CMenu::HasCommand(UINT id) const { return Locate(id, MF_BYCOMMAND) != nullptr; }

// Ids come in display order, depth first; separators add nothing, and duplicates are kept.
std::vector<UINT> CMenu::GetCommandIds() const
{
    std::vector<UINT> ids;
    for (const auto& it : m_items) {
        if (it->IsCommand())
            ids.push_back(it->id);
        else if (it->sub) {
            const auto sub = it->sub->GetCommandIds();
            ids.insert(ids.end(), sub.begin(), sub.end());
        }
    }
    return ids;
}

// Appends through InsertMenu by position, so the same flag filtering and refusal of MF_POPUP
// apply.
bool CMenu::AppendMenu(UINT flags, UINT id, const QString& caption)
{
    return InsertMenu(static_cast<UINT>(m_items.size()), MF_BYPOSITION, flags, id, caption);
}

bool CMenu::AppendPopup(const QString& caption, const CMenu& sub, UINT flags)
{
    auto it = std::make_unique<Item>();
    it->caption = caption;
    // Only the check, gray and disable bits are taken from the caller's flags; MF_POPUP is always
    // set.
    it->flags = (flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED)) | MF_POPUP;
    it->sub = std::make_unique<CMenu>(sub);
    m_items.push_back(std::move(it));
    return true;
}

bool CMenu::InsertMenu(UINT item, UINT byFlags, UINT flags, UINT id, const QString& caption)
{
    if (flags & MF_POPUP)
        return false; // sub-menus come through AppendPopup or a table
    CMenu* owner = this;
    int pos = 0;
    if (byFlags & MF_BYPOSITION) {
        // A position equal to the item count appends; anything beyond it fails.
        if (item > m_items.size())
            return false;
        pos = static_cast<int>(item);
    } else if (!Locate(item, byFlags, &owner, &pos)) {
        return false;
    }
    auto it = std::make_unique<Item>();
    const bool separator = flags & MF_SEPARATOR;
    it->id = separator ? 0 : id;
    it->caption = separator ? QString() : caption;
    it->flags = flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR);
    owner->m_items.insert(owner->m_items.begin() + pos, std::move(it));
    return true;
}

bool CMenu::RemoveMenu(UINT item, UINT byFlags)
{
    CMenu* owner = nullptr;
    int pos = 0;
    // By command, the item is removed from the sub-menu that holds it.
    if (!Locate(item, byFlags, &owner, &pos))
        return false;
    owner->m_items.erase(owner->m_items.begin() + pos);
    return true;
}

bool CMenu::ModifyMenu(UINT item, UINT byFlags, UINT newFlags, UINT newId, const QString& caption)
{
    Item* it = Locate(item, byFlags, nullptr, nullptr);
    if (!it)
        return false;
    // A popup item keeps its sub-menu even when newFlags asks for a separator or a command, and
    // newId is ignored.
    if (it->sub) {
        // A sub-menu keeps its items; only caption and state change.
        it->caption = caption;
        it->flags = MF_POPUP | (newFlags & (MF_CHECKED | MF_GRAYED | MF_DISABLED));
        return true;
    }
    if (newFlags & MF_POPUP)
        return false;
    const bool separator = newFlags & MF_SEPARATOR;
    it->id = separator ? 0 : newId;
    it->caption = separator ? QString() : caption;
    it->flags = newFlags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR);
    return true;
}

bool CMenu::SetMenuItemText(UINT item, const QString& caption, UINT byFlags)
{
    Item* it = Locate(item, byFlags, nullptr, nullptr);
    if (!it || (it->flags & MF_SEPARATOR))
        return false;
    it->caption = caption;
    return true;
}

bool CMenu::SetMenuItemBitmap(UINT item, UINT byFlags, const QImage& bitmap)
{
    Item* it = Locate(item, byFlags, nullptr, nullptr);
    if (!it || !it->IsCommand())
        return false;
    it->bitmap = bitmap;
    return true;
}

QImage CMenu::GetMenuItemBitmap(UINT item, UINT byFlags) const
{
    const Item* it = Locate(item, byFlags);
    return it ? it->bitmap : QImage();
}

UINT CMenu::CheckMenuItem(UINT item, UINT check)
{
    // Only MF_BYPOSITION is taken from check as the lookup mode. The return is the old MF_CHECKED
    // bit (0 when it was unchecked), or kMenuNotFound.
    Item* it = Locate(item, check & MF_BYPOSITION, nullptr, nullptr);
    if (!it)
        return kMenuNotFound;
    const UINT previous = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable)
{
    Item* it = Locate(item, enable & MF_BYPOSITION, nullptr, nullptr);
    if (!it)
        return kMenuNotFound;
    // Returns the old gray and disable bits, so 0 means the item was enabled before.
    const UINT previous = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

// --- Qt menus --------------------------------------------------------------------------------

namespace {

// The object name ModelOf searches for, so other QObject children of a menu are not taken for its
// model.
constexpr char kModelName[] = "zc_menu_model";

bool Enabled(UINT flags) { return !(flags & (MF_GRAYED | MF_DISABLED)); }

// The items of a built QMenu and where its commands go; a child of the QMenu.
class MenuModel : public QObject {
public:
    // Parented to the menu and destroyed with it. m_items is a copy, so later edits to the source
    // CMenu do not reach a built menu.
    MenuModel(QMenu* menu, const CMenu& items, ICommandTarget* target, UINT index)
        : QObject(menu), m_menu(menu), m_items(items), m_target(target), m_index(index)
    {
        setObjectName(QString::fromLatin1(kModelName));
        QObject::connect(menu, &QMenu::aboutToShow, this, [this] { Refresh(); });
        Rebuild();
    }

    // What showing the menu does: let the target adjust the items, then rebuild the actions.
    void Refresh()
    {
        // The target edits the model's own copy. The index is the menu's position in its menu bar,
        // or 0 for a menu built alone.
        if (m_target)
            m_target->OnInitMenuPopup(m_items, m_index);
        Rebuild();
    }

    const CMenu& Items() const { return m_items; }

private:
    void Rebuild()
    {
        // clear() does not delete QMenu objects added with addMenu, so they are deleted here. A
        // QPointer becomes null if its menu is already gone, and deleting null does nothing.
        for (QMenu* sub : m_subMenus)
            delete sub;
        m_subMenus.clear();
        m_menu->clear();
        Fill(m_menu, m_items);
    }

    // Reads each level through the public getters by position and mirrors it. Nested QMenus are
    // parented to the menu that shows them and recorded for the next Rebuild.
    void Fill(QMenu* into, const CMenu& items)
    {
        for (int i = 0; i < items.GetMenuItemCount(); ++i) {
            const UINT state = items.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
            const QString caption = items.GetMenuString(static_cast<UINT>(i), MF_BYPOSITION);
            if (state & MF_SEPARATOR) {
                into->addSeparator();
            } else if (const CMenu* sub = items.GetSubMenu(i)) {
                auto* qsub = new QMenu(caption, into);
                m_subMenus.push_back(qsub);
                qsub->setEnabled(Enabled(state));
                into->addMenu(qsub);
                Fill(qsub, *sub);
            } else {
                const UINT id = items.GetMenuItemID(i);
                QAction* a = into->addAction(caption);
                // The id is stored on the action so ReadActions, FindAction and TrackPopupMenu can
                // map an action back to its command.
                a->setData(id);
                a->setEnabled(Enabled(state));
                const QImage bitmap = items.GetMenuItemBitmap(static_cast<UINT>(i), MF_BYPOSITION);
                if (!bitmap.isNull())
                    a->setIcon(QIcon(QPixmap::fromImage(bitmap)));
                // Only checked items are made checkable, so an unchecked item shows no check box.
                if (state & MF_CHECKED) {
                    a->setCheckable(true);
                    a->setChecked(true);
                }
                // The raw target pointer is captured by value, so the target has to outlive the
                // menu's actions.
                ICommandTarget* target = m_target;
                QObject::connect(a, &QAction::triggered, a, [target, id] {
                    if (target)
                        target->OnCommand(id);
                });
            }
        }
    }

    QMenu* m_menu;
    CMenu m_items;
    ICommandTarget* m_target;
    UINT m_index;
    std::vector<QPointer<QMenu>> m_subMenus;
};

MenuModel* ModelOf(QMenu* menu)
{
    // Direct children only, so a sub-menu's model is not taken for its parent's.
    return menu ? menu->findChild<MenuModel*>(QString::fromLatin1(kModelName), Qt::FindDirectChildrenOnly) : nullptr;
}

// A menu whose actions were made elsewhere: read what it shows.
CMenu ReadActions(const QList<QAction*>& actions)
{
    // Rebuilds a CMenu from actions made without a MenuModel. A disabled action shows as
    // MF_GRAYED, and the command id comes from the action's data, which is 0 when none was set.
    CMenu out;
    for (QAction* a : actions) {
        const UINT state = (a->isEnabled() ? 0 : MF_GRAYED) | (a->isChecked() ? MF_CHECKED : 0);
        if (a->isSeparator())
            out.AppendMenu(MF_SEPARATOR);
        else if (QMenu* sub = a->menu())
            out.AppendPopup(a->text(), ReadMenu(sub), state);
        else
            out.AppendMenu(state, a->data().toUInt(), a->text());
    }
    return out;
}

// Depth first over the actions. Disabled sub-menus are skipped, so a command inside one is not
// found, while a disabled command itself is still returned for the caller to reject.
QAction* FindAction(QMenu* menu, UINT id)
{
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (!sub->isEnabled())
                continue;
            if (QAction* found = FindAction(sub, id))
                return found;
        } else if (!a->isSeparator() && a->data().toUInt() == id) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

// The model belongs to the menu, and the menu belongs to parent when one is given.
QMenu* CMenu::BuildQMenu(QWidget* parent, ICommandTarget* target) const
{
    auto* menu = new QMenu(parent);
    new MenuModel(menu, *this, target, 0);
    return menu;
}

// Each top-level sub-menu gets its own model, indexed by its position in the bar, so
// OnInitMenuPopup can tell which one is opening. Top-level commands and separators go straight
// onto the bar.
QMenuBar* CMenu::BuildMenuBar(QWidget* parent, ICommandTarget* target) const
{
    auto* bar = new QMenuBar(parent);
    for (int i = 0; i < GetMenuItemCount(); ++i) {
        const Item& it = *m_items[i];
        if (it.flags & MF_SEPARATOR) {
            bar->addSeparator();
        } else if (it.sub) {
            auto* menu = new QMenu(it.caption, bar);
            new MenuModel(menu, *it.sub, target, static_cast<UINT>(i));
            menu->setEnabled(Enabled(it.flags));
            bar->addMenu(menu);
        } else {
            QAction* a = bar->addAction(it.caption);
            const UINT id = it.id;
            a->setData(id);
            a->setEnabled(Enabled(it.flags));
            QObject::connect(a, &QAction::triggered, a, [target, id] {
                if (target)
                    target->OnCommand(id);
            });
        }
    }
    return bar;
}

UINT CMenu::TrackPopupMenu(UINT flags, const QPoint& globalPos, QWidget* parent, ICommandTarget* target) const
{
    // Works on a copy, so the target's adjustments for this showing never change this menu.
    CMenu shown(*this);
    if (target && !(flags & TPM_NONOTIFY))
        target->OnInitMenuPopup(shown, 0);
    UINT chosen = 0;
    // When a ScriptedAnswerer is current, the prompt carries the adjusted menu and its answer is
    // used as the choice; no Qt menu is shown.
    if (ScriptedAnswerer* answerer = ScriptedAnswerer::Current()) {
        Prompt p;
        p.kind = Prompt::Kind::PopupMenu;
        p.menu = shown;
        chosen = answerer->AskMenu(p);
    } else {
        QMenu menu(parent);
        // The model gets no target, so its refresh on aboutToShow only rebuilds (OnInitMenuPopup
        // has already run on shown), and triggered actions call nobody; the result of exec is used
        // instead.
        new MenuModel(&menu, shown, nullptr, 0);
        QAction* a = menu.exec(globalPos);
        chosen = a ? a->data().toUInt() : 0;
    }
    // Dismissing the menu gives 0, which is returned without calling the target; a command with id
    // 0 is never dispatched either.
    if (chosen == 0)
        return 0;
    // TPM_RETURNCMD hands the id back without calling OnCommand.
    if (flags & TPM_RETURNCMD)
        return chosen;
    if (target)
        target->OnCommand(chosen);
    return chosen;
}

// A built menu is refreshed first, so the result includes the target's current adjustments; e.g. a
// command the target grays in OnInitMenuPopup reads back with MF_GRAYED.
CMenu ReadMenu(QWidget* menuOrBar)
{
    if (auto* menu = qobject_cast<QMenu*>(menuOrBar)) {
        if (MenuModel* model = ModelOf(menu)) {
            model->Refresh();
            return model->Items();
        }
        return ReadActions(menu->actions());
    }
    if (auto* bar = qobject_cast<QMenuBar*>(menuOrBar))
        return ReadActions(bar->actions());
    return CMenu();
}

// Acts as if the user picked command id. On a bar, a matching top-level action wins and sub-menus
// are not searched. Otherwise each enabled sub-menu is refreshed in order, as showing it would do,
// and searched until the id is found. A disabled action or no match gives false.
bool TriggerMenuCommand(QWidget* menuOrBar, UINT id)
{
    QList<QMenu*> menus;
    QAction* action = nullptr;
    if (auto* menu = qobject_cast<QMenu*>(menuOrBar)) {
        menus.append(menu);
    } else if (auto* bar = qobject_cast<QMenuBar*>(menuOrBar)) {
        for (QAction* a : bar->actions()) {
            if (QMenu* m = a->menu()) {
                if (m->isEnabled())
                    menus.append(m);
            } else if (!a->isSeparator() && a->data().toUInt() == id) {
                action = a;
            }
        }
    } else {
        return false;
    }
    for (QMenu* m : menus) {
        if (action)
            break;
        // Refreshed before the search, so the enabled state is what the target would show now.
        if (MenuModel* model = ModelOf(m))
            model->Refresh();
        action = FindAction(m, id);
    }
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

} // namespace ui
