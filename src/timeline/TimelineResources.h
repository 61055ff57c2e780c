#pragma once
// Registers the timeline's resources with the platform: the popup menus 4518 (review),
// 4519 (execution) and 4520 (benchmark) and the pictures 4521, 4522, 4527, 4528, 4529. Safe to
// call any number of times; the control calls it when it is constructed.
namespace timeline {
void RegisterTimelineResources();
}
