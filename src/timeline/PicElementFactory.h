#pragma once
// Every timeline element, loaded from the file or new, is made by the one element factory, so
// that all strips agree on which type numbers are structural (end label, elapsed time, link).
class CPictureElement;
class CTimelineBody;
class CZChange;

class IPicElementFactory {
public:
    virtual ~IPicElementFactory() = default;
    // A new element of the class for the type number (0 to 6) with `owner` and, for the event
    // types 3 to 6, `change` stored in it; null for any other type. The caller owns it.
    virtual CPictureElement* CreateElement(int type, CTimelineBody* owner, CZChange* change) = 0;
    virtual CPictureElement* CreateEndTimeElement(CTimelineBody* owner) = 0;
    virtual CPictureElement* CreateElapsedTimeElement(CTimelineBody* owner) = 0;
    virtual CPictureElement* CreateLinkLineElement(CTimelineBody* owner) = 0;
};

class CCMPicElementFactoryImpl : public IPicElementFactory {
public:
    CCMPicElementFactoryImpl();
    CPictureElement* CreateElement(int type, CTimelineBody* owner, CZChange* change) override;
    CPictureElement* CreateEndTimeElement(CTimelineBody* owner) override;
    CPictureElement* CreateElapsedTimeElement(CTimelineBody* owner) override;
    CPictureElement* CreateLinkLineElement(CTimelineBody* owner) override;

    int GetEndTimeType() const { return m_endTimeType; }
    int GetElapsedTimeType() const { return m_elapsedTimeType; }
    int GetLinkLineType() const { return m_linkLineType; }
    // True for the three types the strip manages itself.
    bool IsStructuralType(int type) const;

private:
    int m_endTimeType;
    int m_elapsedTimeType;
    int m_linkLineType;
};

// The one factory of the process: created on first use, never destroyed.
CCMPicElementFactoryImpl* GetPicElementFactory();
