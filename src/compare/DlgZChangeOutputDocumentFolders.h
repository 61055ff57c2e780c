#pragma once
// Which two benchmarks the change document compares for an execution: the latest benchmark
// data folder before it and the latest after it, the after one bounded by the next execution
// when a benchmark was taken between the two.
//
// The same rule chooses the folders of the Compare step; kept in this one file so the document
// dialog can share the Compare page's implementation without other changes.
#include "SysTime.h"
#include <QString>

class CZChange;

struct DocDataFolderChoice {
    QString before; // data folder path, empty when there is none
    QString after;
};

DocDataFolderChoice CalcDocDataFolders(const SYSTEMTIME& executionTime, const CZChange& change);
