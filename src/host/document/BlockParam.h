#pragma once
// Parameters of a document block: a tree whose root is a group and whose leaves are check
// parameters (on/off choices such as "put the configlets in"). Each parameter has a number
// (enumBlockParamID) unique within its block.
#include <memory>
#include <vector>

class BlockParamBase {
public:
    enum class Kind { Group, Check };

    explicit BlockParamBase(int id) : m_id(id) {}
    virtual ~BlockParamBase() = default;
    BlockParamBase(const BlockParamBase&) = delete;
    BlockParamBase& operator=(const BlockParamBase&) = delete;

    int GetID() const { return m_id; }
    virtual Kind GetKind() const = 0;

    // Adds a child (owned); returns it, or null when the id is already used below this node.
    BlockParamBase* AddChild(std::unique_ptr<BlockParamBase> child);
    const std::vector<std::unique_ptr<BlockParamBase>>& GetChildren() const { return m_children; }
    // This node or the first descendant with the id (depth first); null when none.
    BlockParamBase* GetItemFromID(int id);
    const BlockParamBase* GetItemFromID(int id) const;

private:
    int m_id;
    std::vector<std::unique_ptr<BlockParamBase>> m_children;
};

class BlockParam_Group : public BlockParamBase {
public:
    using BlockParamBase::BlockParamBase;
    Kind GetKind() const override { return Kind::Group; }
};

class BlockParam_Check : public BlockParamBase {
public:
    explicit BlockParam_Check(int id, bool value = false) : BlockParamBase(id), m_value(value) {}
    Kind GetKind() const override { return Kind::Check; }
    bool GetValue() const { return m_value; }
    void SetValue(bool value) { m_value = value; }

private:
    bool m_value;
};

// What carries a parameter tree (the document blocks).
class UseBlockParam {
public:
    UseBlockParam();
    virtual ~UseBlockParam() = default;
    BlockParamBase* GetParamRoot() { return m_root.get(); }
    const BlockParamBase* GetParamRoot() const { return m_root.get(); }
    // The value of a check parameter; `fallback` when there is none of that id.
    bool GetCheck(int id, bool fallback = false) const;
    // Sets a check parameter; false when there is none of that id.
    bool SetCheck(int id, bool value);

private:
    std::unique_ptr<BlockParamBase> m_root;
};
