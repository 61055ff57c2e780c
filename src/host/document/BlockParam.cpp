/*
 * Builds and queries the parameter tree: AddChild refuses an id already present in the subtree it
 * is called on, GetItemFromID searches depth first, and UseBlockParam reads and writes check
 * parameters through its root group.
 */
#include "BlockParam.h"
#include "NetworkDocTypes.h"

BlockParamBase* BlockParamBase::AddChild(std::unique_ptr<BlockParamBase> child)
{
    if (!child || GetItemFromID(child->GetID()))
        return nullptr;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

BlockParamBase* BlockParamBase::GetItemFromID(int id)
{
    // The non-const lookup forwards to the const one.
    return const_cast<BlockParamBase*>(static_cast<const BlockParamBase*>(this)->GetItemFromID(id));
}

const BlockParamBase* BlockParamBase::GetItemFromID(int id) const
{
    if (m_id == id)
        return this;
    for (const auto& c : m_children) {
        if (const BlockParamBase* found = c->GetItemFromID(id))
            return found;
    }
    return nullptr;
}

UseBlockParam::UseBlockParam() : m_root(std::make_unique<BlockParam_Group>(BLOCKPARAM_ROOT)) {}

bool UseBlockParam::GetCheck(int id, bool fallback) const
{
    // dynamic_cast gives null when the id names a group, so `fallback` is returned then too.
    const auto* check = dynamic_cast<const BlockParam_Check*>(m_root->GetItemFromID(id));
    return check ? check->GetValue() : fallback;
}

bool UseBlockParam::SetCheck(int id, bool value)
{
    auto* check = dynamic_cast<BlockParam_Check*>(m_root->GetItemFromID(id));
    if (!check)
        return false;
    check->SetValue(value);
    return true;
}
