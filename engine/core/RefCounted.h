#pragma once

namespace Kelo
{

/// Count block shared by an object and its weak pointers. It outlives the object while weak
/// pointers remain, so they can see the object is gone. refs_ < 0 marks an expired object.
struct RefCount
{
    /// Frees a block. Out of line on purpose: the compiler cannot then mistake one weak pointer's
    /// conditional free for a use-after-free in the next weak pointer to the same block.
    static void Free(RefCount* refCount);

    int refs_{0};
    int weakRefs_{0};
};

/// Base of intrusively reference-counted objects. An object starts with no owners; the first
/// SharedPtr takes ownership and the last one to go deletes it. Counting is not atomic: objects are
/// shared on the main thread only.
class RefCounted
{
public:
    RefCounted();
    virtual ~RefCounted();

    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void AddRef() const;
    /// Drops one strong reference and deletes the object when it was the last.
    void ReleaseRef() const;
    int Refs() const { return refCount_->refs_; }
    int WeakRefs() const { return refCount_->weakRefs_; }
    /// Count block, for weak pointers.
    RefCount* RefCountPtr() const { return refCount_; }

private:
    RefCount* refCount_;
};

} // namespace Kelo

#include "core/Ptr.h"
