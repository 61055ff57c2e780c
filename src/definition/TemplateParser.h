#pragma once
// Configuration template variables (docs/config-templates.md). A template is plain text with
// variables written ${name}; for each device the values come from the workspace inventory and
// from the change task:
//   ${hostname}                the device name
//   ${mgmt_ip}                 the device's management address (inventory)
//   ${change} / ${alias}       the change identifier / its alias
//   ${interface}               an interface of the device in the change; a line that uses any
//   ${interface.address}       interface variable is written once per interface, in the
//   ${interface.description}   change's order (no line at all when the device has none)
//   $$                         a literal "$"
// An unknown variable, or a value the inventory does not have, leaves the marker
// "<?name?>" in the text and the result is false; the rest of the text is still produced.
#include <QString>

class CZChange;

class CTemplateParser {
public:
    // `changeId` names the change whose interfaces are used (empty: the first change that
    // holds the device as a device to be changed).
    static bool Parse(QString& result, const QString& templateText, const QString& device, CZChange* change,
                      const QString& changeId = QString());
    // Makes CCMCommonUtil::ParseExp use this parser (done when the module loads).
    static void Install();
    // The marker left for a variable without a value.
    static QString UnknownMarker(const QString& name) { return QStringLiteral("<?") + name + QStringLiteral("?>"); }
};
