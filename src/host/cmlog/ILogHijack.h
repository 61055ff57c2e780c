#pragma once
// Receives every piece of text a CLI terminal view logs (what the device sent, and the view's
// own connection notes), on the UI thread, in order. Secrets the session sent are already
// masked.
#include <string>

class ILogHijack {
public:
    virtual ~ILogHijack() = default;
    virtual void HijackLog(const std::string& text) = 0;
};
