#pragma once
// Makes objects of a family by number: each concrete class registers a creator under its
// number, callers create by number without naming the class (document blocks by their
// enumNetworkDocBlockType). UI thread only.
#include <functional>
#include <map>
#include <memory>

template <class Base>
class DynCreateClassFactory {
public:
    using Creator = std::function<std::shared_ptr<Base>()>;

    static DynCreateClassFactory* Instance();

    // Registers (or replaces) the creator of a number; false for an empty creator.
    bool Register(int type, Creator creator)
    {
        if (!creator)
            return false;
        m_creators[type] = std::move(creator);
        return true;
    }
    bool IsRegistered(int type) const { return m_creators.count(type) != 0; }
    // A new object of that number, or null when none is registered.
    std::shared_ptr<Base> CreateClass(int type) const
    {
        auto it = m_creators.find(type);
        return it == m_creators.end() ? nullptr : it->second();
    }

private:
    std::map<int, Creator> m_creators;
};
