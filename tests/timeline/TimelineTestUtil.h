#pragma once
// Helpers shared by the timeline tests: UTC stamps, elements made through the factory, and a
// host that records what the strip sends to its window.
#include "Menu.h"
#include "Message.h"
#include "PicElementFactory.h"
#include "PicElements.h"
#include "TimelineBody.h"
#include <QWidget>
#include <vector>

namespace tltest {

SYSTEMTIME Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0);

// A new event element of `type` (3 to 6) at `time`, made by the one factory.
CPictureElement* NewEvent(int type, const SYSTEMTIME& time, CZChange* change = nullptr);

struct SentMessage {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // For WM_USER+2 the two times are copied while the pointers are alive.
    SYSTEMTIME first;
    SYSTEMTIME second;
};

// Stands in for the task window when the body is driven without a widget.
class RecordingHost : public ITimelineBodyHost {
public:
    LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) override;
    std::vector<SentMessage> sent;
};

// A parent window for the control: records messages and commands.
class RecordingParent : public QWidget, public ui::IMessageTarget, public ui::ICommandTarget {
public:
    RecordingParent();
    ~RecordingParent() override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(UINT id) override;
    std::vector<SentMessage> messages;
    std::vector<UINT> commands;
};

} // namespace tltest
