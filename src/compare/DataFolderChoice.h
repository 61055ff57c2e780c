#pragma once
// Which two benchmarks belong to an execution: the latest benchmark taken before it, and the
// latest taken after it (bounded by the next execution when a benchmark lies between the two).
// The Compare page and the document export load these into their data-folder boxes.
#include "SysTime.h"

class CZChange;
class KvDataFolder;

struct CBenchmarkFolders {
    KvDataFolder* before = nullptr;
    KvDataFolder* after = nullptr;
};

// Searches the task's benchmark data folders (catalogue type 7 below its data-folder path).
// Benchmarks from before 2000-02-02 02:02:02 never count (the search starts there).
CBenchmarkFolders FindBenchmarkFolders(const SYSTEMTIME& executionTime, CZChange* change);
