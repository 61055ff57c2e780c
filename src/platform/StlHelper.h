#pragma once
// Small string helpers. `trump` trims: names typed by users (data folder names, template names)
// go through it before they are checked or turned into file names.
#include <QString>
#include <string>

class StlHelper {
public:
    // Removes white space (blanks, tabs, line ends, and any other Unicode space) from both ends.
    static QString trump(const QString& s);
    // Removes the given characters from both ends.
    static QString trump(const QString& s, const QString& chars);
    static QString trumpLeft(const QString& s);
    static QString trumpRight(const QString& s);
    // The same for byte strings: ASCII white space (" \t\r\n\v\f") or the given characters.
    static std::string trump(const std::string& s);
    static std::string trump(const std::string& s, const std::string& chars);
};
