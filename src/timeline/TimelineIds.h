#pragma once
// Resource numbers of the timeline: pictures, popup menus and their commands. The task window
// registers the menus with the control per element type and handles the commands.
#include "WinTypes.h"

// Element type numbers (CPictureElement::GetType).
constexpr int TM_TYPE_ELAPSED = 0;
constexpr int TM_TYPE_ENDTIME = 1;
constexpr int TM_TYPE_LINK = 2;
constexpr int TM_TYPE_CREATE = 3;
constexpr int TM_TYPE_BENCHMARK = 4;
constexpr int TM_TYPE_EXECUTE = 5;
constexpr int TM_TYPE_REVIEW = 6;

// 16 x 16 pictures, transparent background.
constexpr UINT IDB_TM_CREATE = 4521;
constexpr UINT IDB_TM_EXECUTE = 4522;
constexpr UINT IDB_TM_FIRST_DATAFOLDER = 4527;
constexpr UINT IDB_TM_SECOND_DATAFOLDER = 4528;
constexpr UINT IDB_TM_BENCHMARK = 4529;

// Popup menus, one per element type that has one (the first submenu is shown).
constexpr UINT IDR_MENU_TM_REVIEW = 4518;
constexpr UINT IDR_MENU_TM_EXECUTE = 4519;
constexpr UINT IDR_MENU_TM_BENCHMARK = 4520;

// Commands of those menus. 34902 and 34907 are also sent by a double-click on a benchmark or an
// execution element.
constexpr UINT ID_TM_VIEW_REVIEW_TASK = 34900;
constexpr UINT ID_TM_DELETE_REVIEW_TASK = 34901;
constexpr UINT ID_TM_VIEW_CLI_COMMAND_RESULT = 34902;
constexpr UINT ID_TM_DEL_EXECUTE = 34904;
constexpr UINT ID_TM_DEL_BENCHMARK = 34906;
constexpr UINT ID_TM_VIEW_EXECUTION_LOG = 34907;
constexpr UINT ID_TM_SET_FIRST_DATAFOLDER = 34908;
constexpr UINT ID_TM_SET_SECOND_DATAFOLDER = 34909;

// Messages from the control to its parent window.
constexpr UINT WM_TM_TIP_CLICKED = WM_USER + 1;   // wParam: the hovered CPictureElement*
constexpr UINT WM_TM_EXECUTE_SELECTED = WM_USER + 2; // wParam, lParam: SYSTEMTIME* before, after
