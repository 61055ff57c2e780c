/*
 * For one execution, scans the task's benchmark data folders and keeps the latest one taken before
 * the execution and the latest taken after it. Each folder's time comes from the task by the
 * folder's path, and folders with no such time are skipped. Either result stays null when no
 * folder qualifies.
 */
#include "DataFolderChoice.h"

#include "CMCommonUtil.h"
#include "ZChange.h"
#include "datafolder/KvDataFolderManager.h"

#include <vector>

CBenchmarkFolders FindBenchmarkFolders(const SYSTEMTIME& executionTime, CZChange* change)
{
    CBenchmarkFolders result;
    if (!change)
        return result;
    SYSTEMTIME sentinel{};
    sentinel.wYear = 2000;
    sentinel.wMonth = 2;
    sentinel.wDay = 2;
    sentinel.wHour = 2;
    sentinel.wMinute = 2;
    sentinel.wSecond = 2;
    SYSTEMTIME beforeTime = sentinel, afterTime = sentinel;

    SYSTEMTIME next;
    const bool haveNext = change->GetNextExecuteTime(executionTime, next);
    // A bound needs a next execution; with none, every later benchmark can count as the one after.
    const bool between = haveNext && change->IsBenchmarkBetween(executionTime, next);

    std::vector<KvDataFolder*> folders;
    KvDataFolderManager::Instance()->GetCatalogDataFolder(KvDataFolder::TypeBenchmark, folders,
                                                          change->GetChangeDataFolderPath());
    for (KvDataFolder* folder : folders) {
        if (folder->GetType() != KvDataFolder::TypeBenchmark)
            continue;
        SYSTEMTIME t;
        if (!change->GetBnchmrkTmByDtFldrNm(folder->GetDataFolderPath(), t))
            continue;
        // The comparisons are strict, so a benchmark at exactly the execution time is neither
        // before nor after. Each kept time raises the bar, and on equal times the folder found
        // first stays. For execution 12:00, next 15:00 and benchmarks at 11:00, 13:00 and 16:00:
        // before is 11:00, and after is 13:00 when bounded, else 16:00.
        if (CCMCommonUtil::SystemEarlier(beforeTime, t) && CCMCommonUtil::SystemEarlier(t, executionTime)) {
            beforeTime = t;
            result.before = folder;
        }
        if (between) {
            if (CCMCommonUtil::SystemEarlier(afterTime, t) && CCMCommonUtil::SystemEarlier(executionTime, t) &&
                CCMCommonUtil::SystemEarlier(t, next)) {
                afterTime = t;
                result.after = folder;
            }
        } else if (CCMCommonUtil::SystemEarlier(afterTime, t) && CCMCommonUtil::SystemEarlier(executionTime, t)) {
            afterTime = t;
            result.after = folder;
        }
    }
    return result;
}
