#pragma once
// Hands everything the execute page's terminal view logs to the page, which appends it to the
// task's execution log (and lets the running worker read the device's replies).
#include "cmlog/ILogHijack.h"

class CDlgZChangeExecute;

class CCLILogHijacker : public ILogHijack {
public:
    explicit CCLILogHijacker(CDlgZChangeExecute* page) : m_page(page) {}
    void HijackLog(const std::string& text) override;
    void Detach() { m_page = nullptr; }

private:
    CDlgZChangeExecute* m_page;
};
