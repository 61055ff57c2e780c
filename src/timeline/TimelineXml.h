#pragma once
// Field reading and writing for the timeline file. Fields are child elements of the current
// "element", each holding its value as text. Readers search forward from the field found
// before (CMarkup::FindData), so fields are read in the order they were written.
#include "Markup.h"
#include "SysTime.h"
#include <QString>

namespace tmxml {

bool WriteText(CMarkup& xml, const char* name, const QString& value);
bool WriteInt(CMarkup& xml, const char* name, int value);
bool WriteBool(CMarkup& xml, const char* name, bool value);  // "1" / "0"
bool WriteTime(CMarkup& xml, const char* name, const SYSTEMTIME& value);

// False (value untouched) when the field is missing or its text is not of the type.
bool ReadText(CMarkup& xml, const char* name, QString& value);
bool ReadInt(CMarkup& xml, const char* name, int& value);
bool ReadBool(CMarkup& xml, const char* name, bool& value);
bool ReadTime(CMarkup& xml, const char* name, SYSTEMTIME& value);

} // namespace tmxml
