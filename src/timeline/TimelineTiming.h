#pragma once
// The timeline control's fixed ticks. Production always uses the defaults; tests may shorten
// them for the controls they create (a control reads them when its window is created).
//
//   CScopedTimelineTiming fast({5, 5, 50});   // scroll tick, bounce tick, tooltip check (ms)
struct CTimelineTiming {
    int scrollTickMs = 35;  // scroll animation
    int bounceTickMs = 90;  // bounce after the animation
    int tipCheckMs = 2000;  // hides the tooltip once the pointer has left every event

    static CTimelineTiming Current();
    static void Set(const CTimelineTiming& timing);
};

// Sets the timing for its lifetime and restores the previous one afterwards.
class CScopedTimelineTiming {
public:
    explicit CScopedTimelineTiming(const CTimelineTiming& timing) : m_previous(CTimelineTiming::Current())
    {
        CTimelineTiming::Set(timing);
    }
    ~CScopedTimelineTiming() { CTimelineTiming::Set(m_previous); }
    CScopedTimelineTiming(const CScopedTimelineTiming&) = delete;
    CScopedTimelineTiming& operator=(const CScopedTimelineTiming&) = delete;

private:
    CTimelineTiming m_previous;
};
