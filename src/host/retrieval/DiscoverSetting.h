#pragma once
// Settings of retrievals: how many devices are worked on at once.
#include <mutex>
#include <optional>

class CDiscoverSetting {
public:
    static CDiscoverSetting* Instance();
    static constexpr int kDefaultThreads = 8;
    static constexpr int kMaxThreads = 64;

    // The workspace setting Retrieval/Threads (1 to 64), else 8; a value set here wins.
    int GetThreadCount() const;
    void SetThreadCount(std::optional<int> count);

private:
    CDiscoverSetting() = default;
    mutable std::mutex m_mutex;
    std::optional<int> m_override;
};

// Run-wide retrieval options: the RetrieveFlag bits of the run being started, for whoever
// shows or records that run. Each device's own flags decide what is retrieved from it.
class LiveOption {
public:
    static void SetRetrieveOpt(unsigned flags);
    static unsigned GetRetrieveOpt();
};
