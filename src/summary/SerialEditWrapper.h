#pragma once
// The formatting tool bar of a rich-text editor and the commands behind it: font, size, bold,
// italic, underline and colour of the selection (or of what is typed next).
#include "Menu.h"
#include "WinTypes.h"

#include <QColor>
#include <QObject>
#include <QString>

class QComboBox;
class QTextEdit;
class QToolButton;
class QWidget;
class QTextCharFormat;

// Control ids of the tool bar and the commands it issues.
enum : UINT {
    ID_RICH_TOOLBAR = 38000,
    ID_RICH_FONT_NAME = 38001,
    ID_RICH_FONT_SIZE = 38002,
    ID_RICH_BOLD = 38003,
    ID_RICH_ITALIC = 38004,
    ID_RICH_UNDERLINE = 38005,
    ID_RICH_COLOR = 38006,         // opens the colour menu
    ID_RICH_COLOR_AUTO = 38010,    // colour menu: automatic (no colour of its own)
    ID_RICH_COLOR_FIRST = 38011,   // colour menu: the standard colours, in StandardColours() order
    ID_RICH_COLOR_MORE = 38040,    // colour menu: any colour, from the colour dialog
};

class CSerialEditWrapper : public QObject {
    Q_OBJECT
public:
    // Builds the tool bar as a child of `dialog`, over `edit` (neither owned; the owner of the
    // wrapper destroys it before them).
    CSerialEditWrapper(QTextEdit* edit, QWidget* dialog);

    // Fills the font list; `defaultFont` is the family offered when the text has none.
    void Init(int flags, const QString& defaultFont);
    // The format of text typed without formatting: the document's default font and the format
    // at the cursor. `size` is in points, as the size box shows it.
    void InitFontFormat(const QString& family, const QString& size);

    QWidget* ToolBar() const { return m_toolBar; }
    // Shows the format at the cursor on the tool bar.
    void RefreshButtons();

    // Runs a tool bar command; false when `id` is not one of them.
    bool OnCommand(UINT id);

    // The formatting operations behind the commands.
    void ApplyFontFamily(const QString& family);
    // False (nothing changed) when `size` is not a point size between 1 and 1638.
    bool ApplyFontSize(const QString& size);
    void ToggleBold();
    void ToggleItalic();
    void ToggleUnderline();
    // An invalid colour removes the text's own colour (automatic).
    void ApplyColour(const QColor& colour);

    struct NamedColour {
        const char* name;
        QColor colour;
    };
    static const std::vector<NamedColour>& StandardColours();

private:
    void Merge(const QTextCharFormat& f);

    QTextEdit* m_edit;
    QWidget* m_toolBar = nullptr;
    QComboBox* m_font = nullptr;
    QComboBox* m_size = nullptr;
    QToolButton* m_bold = nullptr;
    QToolButton* m_italic = nullptr;
    QToolButton* m_underline = nullptr;
    QToolButton* m_colour = nullptr;
    QString m_defaultFamily = QStringLiteral("Arial");
    bool m_refreshing = false;
};
