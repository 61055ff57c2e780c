/*
 * Turns field names into child elements through CMarkup. Writers add an element whose text is the
 * value, and readers look it up with FindData and report whether it was found.
 */
#include "TimelineXml.h"
#include "CMCommonUtil.h"

namespace tmxml {

bool WriteText(CMarkup& xml, const char* name, const QString& value)
{
    return xml.AddElem(QString::fromLatin1(name), value);
}

bool WriteInt(CMarkup& xml, const char* name, int value) { return xml.AddElem(QString::fromLatin1(name), value); }

bool WriteBool(CMarkup& xml, const char* name, bool value)
{
    return xml.AddElem(QString::fromLatin1(name), value ? 1 : 0);
}

// Times are written with TransformSystimeToString, the same text form that ReadTime parses back
// with TransformStringToSystime.
bool WriteTime(CMarkup& xml, const char* name, const SYSTEMTIME& value)
{
    return xml.AddElem(QString::fromLatin1(name), CCMCommonUtil::TransformSystimeToString(value));
}

bool ReadText(CMarkup& xml, const char* name, QString& value)
{
    return xml.FindData(QString::fromLatin1(name), value);
}

bool ReadInt(CMarkup& xml, const char* name, int& value) { return xml.FindData(QString::fromLatin1(name), value); }

bool ReadBool(CMarkup& xml, const char* name, bool& value) { return xml.FindData(QString::fromLatin1(name), value); }

bool ReadTime(CMarkup& xml, const char* name, SYSTEMTIME& value)
{
    // The text is read into a local string and parsed into a local SYSTEMTIME first. The caller's
    // value is assigned only after both steps succeed, so a missing field and an unparsable one
    // both leave it unchanged.
    QString text;
    if (!xml.FindData(QString::fromLatin1(name), text))
        return false;
    SYSTEMTIME t;
    // A time that is not a time stamp is as good as missing: keep the old value.
    if (!CCMCommonUtil::TransformStringToSystime(text, t))
        return false;
    value = t;
    return true;
}

} // namespace tmxml
