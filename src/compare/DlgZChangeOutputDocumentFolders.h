#pragma once
// Which two benchmarks the change document compares for an execution: the latest benchmark
// data folder before it and the latest after it, the after one bounded by the next execution
// when a benchmark was taken between the two.
//
// The Compare step's rule (DataFolderChoice.h), as folder paths for the dialog's boxes.
#include "SysTime.h"
#include <QString>

class CZChange;

struct DocDataFolderChoice {
    QString before; // data folder path, empty when there is none
    QString after;
};

DocDataFolderChoice CalcDocDataFolders(const SYSTEMTIME& executionTime, const CZChange& change);
