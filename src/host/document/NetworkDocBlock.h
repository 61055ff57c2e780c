#pragma once
// A block of a network document: one section of the document with its parameters (which parts
// go in). Blocks are made by number through DynCreateClassFactory<NetworkDocBlock>; the four
// blocks of the change document (111 to 114) are registered by this library itself.
//
//   auto block = DynCreateClassFactory<NetworkDocBlock>::Instance()->CreateClass(114);
//   auto* p = dynamic_cast<BlockParam_Check*>(block->GetParamRoot()->GetItemFromID(1702));
//   p->SetValue(true);
#include "BlockParam.h"
#include "DynCreateClassFactory.h"
#include "NetworkDocTypes.h"
#include <QString>
#include <memory>
#include <vector>

class ChangeDocContext;

class NetworkDocBlock : public UseBlockParam {
public:
    ~NetworkDocBlock() override = default;
    int GetType() const { return m_type; }
    // The section's heading in the document.
    QString GetTitle() const { return m_title; }
    // The block's check parameters, in the order they are written.
    const std::vector<int>& GetCheckIds() const { return m_checkIds; }
    // True when at least one check parameter is on.
    bool HasAnyCheck() const;
    // Writes the block's section into the document being produced.
    virtual void Write(ChangeDocContext& context) const = 0;

protected:
    NetworkDocBlock(int type, QString title, std::vector<int> checkIds);

private:
    int m_type;
    QString m_title;
    std::vector<int> m_checkIds;
};

// The block factory registers the change document's blocks the first time it is used.
template <>
DynCreateClassFactory<NetworkDocBlock>* DynCreateClassFactory<NetworkDocBlock>::Instance();
