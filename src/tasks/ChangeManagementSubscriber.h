#pragma once
// Answers the host's "every change task must be closed" event (266, sub-code 163): asks every
// task window to close and refuses the host's operation while one stays open.
#include "EventDispatcher.h"

class CChangeManagementSubscriber : public EventSubscriber {
public:
    static constexpr int kEvent = 266;
    static constexpr int kSubCodeCloseAll = 163;

    CChangeManagementSubscriber() = default;
    ~CChangeManagementSubscriber() override = default;

    // 0 refuses the host's operation, 1 lets it go on.
    int OnEvent(int event, int subCode, int param1, int param2, int param3) override;
    int OnEventCancelled(int, int, int, int, int) override { return 1; }
    int OnEventDone(int, int, int, int, int) override { return 1; }
};
