/*
 * Gives each block one check parameter per id, and creates the block factory, which registers the
 * change document's blocks on first use.
 */
#include "NetworkDocBlock.h"

#include "ChangeDocBlocks.h"

NetworkDocBlock::NetworkDocBlock(int type, QString title, std::vector<int> checkIds)
    : m_type(type), m_title(std::move(title)), m_checkIds(std::move(checkIds))
{
    for (int id : m_checkIds)
        GetParamRoot()->AddChild(std::make_unique<BlockParam_Check>(id));
}

bool NetworkDocBlock::HasAnyCheck() const
{
    for (int id : m_checkIds) {
        if (GetCheck(id))
            return true;
    }
    return false;
}

template <>
DynCreateClassFactory<NetworkDocBlock>* DynCreateClassFactory<NetworkDocBlock>::Instance()
{
    // This is a function-local static, so the lambda runs only on the first call, and the factory
    // is never deleted.
    static DynCreateClassFactory<NetworkDocBlock>* factory = [] {
        auto* f = new DynCreateClassFactory<NetworkDocBlock>();
        RegisterChangeDocBlocks(*f);
        return f;
    }();
    return factory;
}
