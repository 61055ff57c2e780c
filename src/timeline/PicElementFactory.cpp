/*
 * Builds timeline picture elements from a type number. CreateElement maps each known type to its
 * element class and gives the four event kinds the CZChange as well; the three structural helpers
 * call it with the type numbers stored at construction and no change. IsStructuralType compares
 * against those same stored numbers, so creation and the structural check agree.
 * GetPicElementFactory hands out one shared instance.
 */
#include "PicElementFactory.h"
#include "PicElements.h"

CCMPicElementFactoryImpl::CCMPicElementFactoryImpl()
    : m_endTimeType(TM_TYPE_ENDTIME), m_elapsedTimeType(TM_TYPE_ELAPSED), m_linkLineType(TM_TYPE_LINK)
{
}

CPictureElement* CCMPicElementFactoryImpl::CreateElement(int type, CTimelineBody* owner, CZChange* change)
{
    switch (type) {
    case TM_TYPE_ELAPSED: return new CElapsedTimeElement(owner);
    case TM_TYPE_ENDTIME: return new CEndTimeElement(owner);
    case TM_TYPE_LINK: return new CLinkLnPicElement(owner);
    case TM_TYPE_CREATE: return new CCreatePicElement(owner, change);
    case TM_TYPE_BENCHMARK: return new CBenchmarkPicElement(owner, change);
    case TM_TYPE_EXECUTE: return new CExecutePicElement(owner, change);
    case TM_TYPE_REVIEW: return new CReviewPicElement(owner, change);
    default: return nullptr;
    }
}

CPictureElement* CCMPicElementFactoryImpl::CreateEndTimeElement(CTimelineBody* owner)
{
    // Structural elements never get a change; they only use their owner.
    return CreateElement(m_endTimeType, owner, nullptr);
}

CPictureElement* CCMPicElementFactoryImpl::CreateElapsedTimeElement(CTimelineBody* owner)
{
    return CreateElement(m_elapsedTimeType, owner, nullptr);
}

CPictureElement* CCMPicElementFactoryImpl::CreateLinkLineElement(CTimelineBody* owner)
{
    return CreateElement(m_linkLineType, owner, nullptr);
}

bool CCMPicElementFactoryImpl::IsStructuralType(int type) const
{
    return type == m_endTimeType || type == m_elapsedTimeType || type == m_linkLineType;
}

CCMPicElementFactoryImpl* GetPicElementFactory()
{
    // Deliberately leaked: elements may be created and destroyed during static destruction.
    static CCMPicElementFactoryImpl* factory = new CCMPicElementFactoryImpl();
    return factory;
}
