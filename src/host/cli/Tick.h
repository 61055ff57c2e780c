#pragma once
// The millisecond tick that CLI sessions stamp their output with (monotonic, never goes back
// when the wall clock is set). Callers that compare against GetRetrieveLastTick() use this.
#include <chrono>
#include <cstdint>

namespace zc {
inline std::int64_t TickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace zc
