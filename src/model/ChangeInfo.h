/*
 * Value record of two fields: a creator name and a creation stamp, with plain getters and setters;
 * equality holds only when both fields match.
 */
#pragma once
// Who created a task and when (UTC).
#include "SysTime.h"
#include <QString>

class CChangeInfo {
public:
    CChangeInfo() = default;
    // The name is taken by value and moved into the field, so callers passing a temporary avoid a
    // second copy.
    CChangeInfo(QString creator, const SYSTEMTIME& created) : m_creatorName(std::move(creator)), m_createTime(created) {}

    QString GetCreatorName() const { return m_creatorName; }
    void SetCreatorName(const QString& name) { m_creatorName = name; }
    SYSTEMTIME GetCreateTime() const { return m_createTime; }
    void SetCreateTime(const SYSTEMTIME& time) { m_createTime = time; }

    bool operator==(const CChangeInfo& o) const
    {
        return m_creatorName == o.m_creatorName && m_createTime == o.m_createTime;
    }

private:
    QString m_creatorName;
    SYSTEMTIME m_createTime;
};
