#pragma once
// The seven element classes of the timeline strip. All derive directly from CPictureElement;
// their type numbers are fixed by the class (TimelineIds.h). Create them through the element
// factory (PicElementFactory.h), never directly, so that every strip agrees on the types.
#include "PictureElement.h"
#include "TimelineIds.h"

class CZChange;

// Text in the upper left corner: the elapsed time of the whole task. Never selected.
class CElapsedTimeElement : public CPictureElement {
public:
    explicit CElapsedTimeElement(CTimelineBody* owner);
    void SetSelected(bool selected) override; // only ever clears
    bool Load(CMarkup& xml) override;
    bool Save(CMarkup& xml) override;
    void Draw(QPainter& dc) override;
    virtual void ClearHover();

    int GetElapsedDays() const { return m_elapsedDays; }
    int GetElapsedHours() const { return m_elapsedHours; }
    void SetElapsed(int days, int hours) { m_elapsedDays = days; m_elapsedHours = hours; }
    // "Elapsed time: %d days %d hours".
    QString GetText() const;

private:
    int m_elapsedDays = 0;
    int m_elapsedHours = 0;
};

// Date label at either end of the strip: the local date of `time`. Never selected.
class CEndTimeElement : public CPictureElement {
public:
    explicit CEndTimeElement(CTimelineBody* owner);
    void SetSelected(bool selected) override;
    bool Load(CMarkup& xml) override;
    bool Save(CMarkup& xml) override;
    void Draw(QPainter& dc) override;
    virtual void ClearHover();

    // "YYYY/MM/DD" of the local date.
    QString GetText() const;
};

// Line between two neighbouring events, labelled with the time between them. Never selected.
class CLinkLnPicElement : public CPictureElement {
public:
    explicit CLinkLnPicElement(CTimelineBody* owner);
    void SetSelected(bool selected) override;
    bool Load(CMarkup& xml) override;
    bool Save(CMarkup& xml) override;
    void Draw(QPainter& dc) override;
    virtual void ClearHover();

    SYSTEMTIME GetBeginTime() const { return m_beginTime; }
    void SetBeginTime(const SYSTEMTIME& t) { m_beginTime = t; }
    SYSTEMTIME GetEndTime() const { return m_endTime; }
    void SetEndTime(const SYSTEMTIME& t) { m_endTime = t; }
    // "< 1 h" or "%d d %d h"; empty when the difference cannot be computed (an invalid time,
    // or the right event earlier than the left one).
    QString GetLabel() const;

private:
    SYSTEMTIME m_beginTime;
    SYSTEMTIME m_endTime;
};

class CCreatePicElement : public CPictureElement {
public:
    CCreatePicElement(CTimelineBody* owner, CZChange* change);
    bool Load(CMarkup& xml) override;
    bool Save(CMarkup& xml) override;
    void Draw(QPainter& dc) override;
    void BuildTipText() override;
    void LoadIcon() override;

    QString GetCreator() const { return m_creator; }
    void SetCreator(const QString& creator) { m_creator = creator; }
    CZChange* GetChange() const { return m_change; }

private:
    QString m_creator;
    CZChange* m_change = nullptr;
};

class CBenchmarkPicElement : public CPictureElement {
public:
    CBenchmarkPicElement(CTimelineBody* owner, CZChange* change);
    bool Load(CMarkup& xml) override;
    bool Save(CMarkup& xml) override;
    void Draw(QPainter& dc) override;
    void BuildTipText() override;
    void LoadIcon() override;

    // 0 none, 1 first data folder, 2 second. Takes the mark away from the one other benchmark
    // of the strip that carries it, so each mark stays on at most one element.
    void SetDataFolderMark(int mark);
    int GetDataFolderMark() const { return m_dataFolderMark; }
    // Takes the mark off this element alone (the strip clears marks across all benchmarks).
    void ResetDataFolderMark() { m_dataFolderMark = 0; }

    int GetBenchmarkType() const { return m_benchmarkType; }
    void SetBenchmarkType(int t) { m_benchmarkType = t; }
    QString GetExecutor() const { return m_executor; }
    void SetExecutor(const QString& s) { m_executor = s; }
    QString GetBenchmarkNote() const { return m_benchmarkNote; }
    void SetBenchmarkNote(const QString& s) { m_benchmarkNote = s; }
    CZChange* GetChange() const { return m_change; }

private:
    int m_benchmarkType = 0;
    QString m_executor;
    QString m_benchmarkNote;
    int m_dataFolderMark = 0; // not saved
    CZChange* m_change = nullptr;
};

class CExecutePicElement : public CPictureElement {
public:
    CExecutePicElement(CTimelineBody* owner, CZChange* change);
    bool Load(CMarkup& xml) override;
    bool Save(CMarkup& xml) override;
    void Draw(QPainter& dc) override;
    void BuildTipText() override;
    void LoadIcon() override;
    // Marks the benchmarks before and after this execution as first and second data folder
    // and tells the task window (WM_USER+2 with both times).
    void OnSelected() override;

    int GetExecuteType() const { return m_executeType; }
    void SetExecuteType(int t) { m_executeType = t; }
    QString GetExecutor() const { return m_executor; }
    void SetExecutor(const QString& s) { m_executor = s; }
    QString GetExecuteNote() const { return m_executeNote; }
    void SetExecuteNote(const QString& s) { m_executeNote = s; }
    QString GetChangeId() const { return m_changeId; }
    void SetChangeId(const QString& s) { m_changeId = s; }
    QString GetChangeAlias() const { return m_changeAlias; }
    CZChange* GetChange() const { return m_change; }

private:
    int m_executeType = 0;
    QString m_executor;
    QString m_executeNote;
    QString m_changeId;
    CZChange* m_change = nullptr;
    QString m_changeAlias; // filled when the tooltip is built; not saved
};

class CReviewPicElement : public CPictureElement {
public:
    CReviewPicElement(CTimelineBody* owner, CZChange* change);
    bool Load(CMarkup& xml) override;
    bool Save(CMarkup& xml) override;
    void Draw(QPainter& dc) override;
    void BuildTipText() override;
    void LoadIcon() override;

    QString GetCreator() const { return m_creator; }
    void SetCreator(const QString& s) { m_creator = s; }
    // True for the creation of a review task, false for a status given to it.
    bool IsNewCreate() const { return m_isNewCreate; }
    void SetNewCreate(bool v) { m_isNewCreate = v; }
    QString GetTaskName() const { return m_taskName; }
    void SetTaskName(const QString& s) { m_taskName = s; }
    QString GetStatusName() const { return m_statusName; }
    void SetStatusName(const QString& s) { m_statusName = s; }
    QString GetNote() const { return m_note; }
    void SetNote(const QString& s) { m_note = s; }
    CZChange* GetChange() const { return m_change; }
    // The icon file of the review task type or status, from the task; empty when unknown.
    QString GetIconPath() const;

private:
    QString m_creator;
    bool m_isNewCreate = false;
    QString m_taskName;
    QString m_statusName;
    QString m_note;
    CZChange* m_change = nullptr;
};
