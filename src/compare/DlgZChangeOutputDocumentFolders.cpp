/*
 * Asks FindBenchmarkFolders for the benchmarks around the execution time and turns each one found
 * into its data folder path, leaving that side empty when there is none.
 */
#include "DlgZChangeOutputDocumentFolders.h"

#include "DataFolderChoice.h"
#include "datafolder/KvDataFolder.h"

DocDataFolderChoice CalcDocDataFolders(const SYSTEMTIME& executionTime, const CZChange& change)
{
    // The Compare step's rule; it only reads the task.
    const CBenchmarkFolders found = FindBenchmarkFolders(executionTime, const_cast<CZChange*>(&change));
    DocDataFolderChoice choice;
    if (found.before)
        choice.before = found.before->GetDataFolderPath();
    if (found.after)
        choice.after = found.after->GetDataFolderPath();
    return choice;
}
