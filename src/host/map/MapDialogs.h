#pragma once
// Small dialogs of the map window: a device, a link, a page name.
#include "ZMapDocument.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace zmap {

// Name, kind and interfaces of a device. Interfaces are edited one per line; a hidden interface
// reads "<name> (hidden)".
class CDlgMapDevice : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdName = 36201;
    static constexpr int kIdKind = 36202;
    static constexpr int kIdInterfaces = 36203;

    // What is known of a device name (from the workspace's inventory): its kind and its
    // interfaces and switch ports. False when the name is unknown.
    using DeviceLookup = std::function<bool(const QString& device, MapDevice& known)>;

    // `existing` null: a new device. `suggestions`: device names offered in the name box; when
    // the name becomes one that `lookup` knows, the kind and (unless the user typed some) the
    // interfaces are filled from it.
    CDlgMapDevice(const MapDevice* existing, const QStringList& suggestions, QWidget* parent = nullptr,
                  DeviceLookup lookup = DeviceLookup());

    // The device as entered (position left at 0,0).
    MapDevice GetDevice() const;
    // Parses the interface text; false with a reason for an invalid or repeated name.
    static bool ParseInterfaces(const QString& text, std::vector<MapInterface>& out, QString* error);
    static QString FormatInterfaces(const std::vector<MapInterface>& ifs);

    void accept() override;

private:
    void FillFromLookup(const QString& name);

    QComboBox* m_name = nullptr;
    QComboBox* m_kind = nullptr;
    QPlainTextEdit* m_interfaces = nullptr;
    DeviceLookup m_lookup;
    QString m_filledInterfaces; // what the lookup put in the list (replaced while untouched)
    bool m_kindChosen = false;  // the user picked a kind: the lookup leaves it
    bool m_filling = false;
};

// Two devices of the page and, for each, an interface (chosen from the device's or typed).
class CDlgMapLink : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdFromDevice = 36211;
    static constexpr int kIdFromInterface = 36212;
    static constexpr int kIdToDevice = 36213;
    static constexpr int kIdToInterface = 36214;

    CDlgMapLink(const MapPage& page, const QString& preselected, QWidget* parent = nullptr);
    MapLink GetLink() const;
    void accept() override;

private:
    void FillInterfaces(QComboBox* device, QComboBox* interfaces);
    const MapPage& m_page;
    QComboBox* m_fromDevice = nullptr;
    QComboBox* m_fromInterface = nullptr;
    QComboBox* m_toDevice = nullptr;
    QComboBox* m_toInterface = nullptr;
};

class CDlgMapName : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdName = 36221;
    CDlgMapName(const QString& title, const QString& label, const QString& initial, QWidget* parent = nullptr);
    QString GetName() const;
    void accept() override;

private:
    QLineEdit* m_edit = nullptr;
};

} // namespace zmap
