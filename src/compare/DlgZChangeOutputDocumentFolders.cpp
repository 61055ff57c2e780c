#include "DlgZChangeOutputDocumentFolders.h"

#include "CMCommonUtil.h"
#include "ZChange.h"
#include "datafolder/KvDataFolderManager.h"

#include <vector>

DocDataFolderChoice CalcDocDataFolders(const SYSTEMTIME& executionTime, const CZChange& change)
{
    // A time before any real benchmark, so the first one found wins.
    SYSTEMTIME beforeTime, afterTime;
    beforeTime.wYear = afterTime.wYear = 2000;
    beforeTime.wMonth = afterTime.wMonth = 2;
    beforeTime.wDay = afterTime.wDay = 2;
    beforeTime.wHour = afterTime.wHour = 2;
    beforeTime.wMinute = afterTime.wMinute = 2;
    beforeTime.wSecond = afterTime.wSecond = 2;
    DocDataFolderChoice choice;

    SYSTEMTIME next;
    const bool hasNext = change.GetNextExecuteTime(executionTime, next);
    const bool benchmarkBetween = hasNext && change.IsBenchmarkBetween(executionTime, next);

    std::vector<KvDataFolder*> folders;
    KvDataFolderManager::Instance()->GetCatalogDataFolder(KvDataFolder::TypeBenchmark, folders,
                                                          change.GetChangeDataFolderPath());
    for (KvDataFolder* folder : folders) {
        if (!folder || folder->GetType() != KvDataFolder::TypeBenchmark)
            continue;
        SYSTEMTIME t;
        if (!change.GetBnchmrkTmByDtFldrNm(folder->GetDataFolderPath(), t))
            continue;
        if (CCMCommonUtil::SystemEarlier(beforeTime, t) && CCMCommonUtil::SystemEarlier(t, executionTime)) {
            beforeTime = t;
            choice.before = folder->GetDataFolderPath();
        }
        const bool later = CCMCommonUtil::SystemEarlier(afterTime, t) && CCMCommonUtil::SystemEarlier(executionTime, t);
        if (later && (!benchmarkBetween || CCMCommonUtil::SystemEarlier(t, next))) {
            afterTime = t;
            choice.after = folder->GetDataFolderPath();
        }
    }
    return choice;
}
