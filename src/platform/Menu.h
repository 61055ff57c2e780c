#pragma once
// Commands and menus. Menus are resources: tables registered under a menu id (module code
// registers its own, e.g. 4518/4519/4520), loaded into a CMenu, adjusted (items removed,
// captions changed, checked, greyed), and shown either as a popup at a screen point or as a
// QMenu/QMenuBar. Choosing an item calls OnCommand(id) of the menu's ICommandTarget, so a test
// can run any command by its id, with or without a menu.
//
//   ui::RegisterMenu(4518, {ui::Popup("Review", {ui::Cmd(34900, "Review..."), ui::Cmd(34901, "Delete")})});
//   ui::CMenu menu;
//   menu.LoadMenu(4518);
//   menu.GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON, globalPos, this, this);
//
// Popup menus and QMenu::exec are modal; tests answer them through ui::ScriptedAnswerer.
#include "WinTypes.h"
#include <QImage>
#include <QString>
#include <QPoint>
#include <memory>
#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

// Item flags and selectors, with their customary numbers.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT kMenuNotFound = 0xFFFFFFFFu;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

namespace ui {

class CMenu;

// Receives the commands of menus (and of anything else that issues command ids).
class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    virtual void OnCommand(UINT id) = 0;
    // Called each time a menu of this target is about to be shown (popup or menu-bar drop-down),
    // with the items that will be shown; change captions, checks, greying or remove items here.
    // `index` is the drop-down's position in a menu bar, 0 for a popup.
    virtual void OnInitMenuPopup(CMenu& menu, UINT index) {}
};

// One row of a menu table.
struct MenuEntry {
    UINT id = 0;            // command id; 0 for separators and sub-menus
    QString caption;        // "&" marks the mnemonic
    UINT flags = 0;         // MF_SEPARATOR, MF_POPUP, MF_CHECKED, MF_GRAYED
    std::vector<MenuEntry> items; // the sub-menu's rows when MF_POPUP
};

inline MenuEntry Cmd(UINT id, const QString& caption, UINT flags = 0) { return MenuEntry{id, caption, flags, {}}; }
inline MenuEntry Sep() { return MenuEntry{0, QString(), MF_SEPARATOR, {}}; }
inline MenuEntry Popup(const QString& caption, std::vector<MenuEntry> items)
{
    return MenuEntry{0, caption, MF_POPUP, std::move(items)};
}

// Registry of menu resources. Registering an id again replaces its table; false for id 0.
bool RegisterMenu(UINT menuId, const std::vector<MenuEntry>& items);
bool IsMenuRegistered(UINT menuId);
void UnregisterMenu(UINT menuId);

// A menu: an ordered list of items (commands, separators, sub-menus). A value: copies are deep,
// and a menu loaded from the registry is a copy that may be changed freely.
// Items are addressed MF_BYCOMMAND (id, searched in sub-menus too, first match in depth-first
// order) or MF_BYPOSITION (index in this menu).
class CMenu {
public:
    CMenu();
    explicit CMenu(const std::vector<MenuEntry>& items);
    CMenu(const CMenu& other);
    CMenu& operator=(const CMenu& other);
    CMenu(CMenu&&) noexcept;
    CMenu& operator=(CMenu&&) noexcept;
    ~CMenu();

    // Replaces the contents with a copy of the registered table; false (and empty) when unknown.
    bool LoadMenu(UINT menuId);
    std::vector<MenuEntry> ToEntries() const;

    int GetMenuItemCount() const;
    // Command id at a position; 0 for a separator, kMenuNotFound for a sub-menu or a bad position.
    UINT GetMenuItemID(int pos) const;
    // The sub-menu at a position, or null. Stays valid until the item is removed or replaced.
    CMenu* GetSubMenu(int pos);
    const CMenu* GetSubMenu(int pos) const;
    // Caption of an item; empty when not found.
    QString GetMenuString(UINT item, UINT byFlags = MF_BYCOMMAND) const;
    // MF_CHECKED | MF_GRAYED | MF_SEPARATOR | MF_POPUP of an item, kMenuNotFound when not found.
    UINT GetMenuState(UINT item, UINT byFlags = MF_BYCOMMAND) const;
    bool HasCommand(UINT id) const;
    // Command ids of every command item, sub-menus included, in menu order.
    std::vector<UINT> GetCommandIds() const;

    bool AppendMenu(UINT flags, UINT id = 0, const QString& caption = QString());
    bool AppendPopup(const QString& caption, const CMenu& sub, UINT flags = 0);
    // Inserts before the item addressed (MF_BYPOSITION: a position up to the count appends).
    bool InsertMenu(UINT item, UINT byFlags, UINT flags, UINT id = 0, const QString& caption = QString());
    // Removes an item (with its sub-menu). False when not found.
    bool RemoveMenu(UINT item, UINT byFlags = MF_BYCOMMAND);
    bool DeleteMenu(UINT item, UINT byFlags = MF_BYCOMMAND) { return RemoveMenu(item, byFlags); }
    // Replaces id, caption and flags of a command item (a sub-menu keeps its items).
    bool ModifyMenu(UINT item, UINT byFlags, UINT newFlags, UINT newId, const QString& caption);
    bool SetMenuItemText(UINT item, const QString& caption, UINT byFlags = MF_BYCOMMAND);
    // The picture shown beside a command item (a null image removes it). False when not found.
    bool SetMenuItemBitmap(UINT item, UINT byFlags, const QImage& bitmap);
    QImage GetMenuItemBitmap(UINT item, UINT byFlags = MF_BYCOMMAND) const;
    // Both return the previous state (MF_CHECKED / MF_GRAYED bits) or kMenuNotFound.
    UINT CheckMenuItem(UINT item, UINT check);   // check: MF_CHECKED or MF_UNCHECKED, | MF_BYPOSITION
    UINT EnableMenuItem(UINT item, UINT enable); // enable: MF_ENABLED or MF_GRAYED/MF_DISABLED, | MF_BYPOSITION

    // Shows this menu as a popup at a global point and waits for the choice. The target's
    // OnInitMenuPopup runs first. Without TPM_RETURNCMD the chosen command goes to
    // target->OnCommand and the result is non-zero when something was chosen; with it the id is
    // returned and nothing is called. 0 when dismissed. Greyed items cannot be chosen.
    UINT TrackPopupMenu(UINT flags, const QPoint& globalPos, QWidget* parent, ICommandTarget* target) const;

    // A QMenu showing this menu: triggering an item calls target->OnCommand(id). The QMenu keeps
    // its own copy; each time it is about to show, the target's OnInitMenuPopup adjusts that copy
    // and the actions are rebuilt from it. The QMenu is owned by `parent` (if any).
    QMenu* BuildQMenu(QWidget* parent, ICommandTarget* target) const;
    // A menu bar whose drop-downs are this menu's sub-menus (index = position).
    QMenuBar* BuildMenuBar(QWidget* parent, ICommandTarget* target) const;

    struct Item;

private:
    std::vector<std::unique_ptr<Item>> m_items;
    Item* Locate(UINT item, UINT byFlags, CMenu** owner = nullptr, int* pos = nullptr);
    const Item* Locate(UINT item, UINT byFlags) const;
};

// --- what tests use on built menus ----------------------------------------------------------

// The current contents of a menu built by BuildQMenu/BuildMenuBar (or any QMenu whose actions
// carry command ids), after the same refresh that showing it would do. Empty for other widgets.
CMenu ReadMenu(QWidget* menuOrBar);
// Runs a command of a built menu as a click would: refreshes it, then triggers the enabled item
// with that id. False when the menu has no such item or it is greyed.
bool TriggerMenuCommand(QWidget* menuOrBar, UINT id);

} // namespace ui
