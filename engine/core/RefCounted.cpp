#include "core/RefCounted.h"

#include <cassert>

namespace Kelo
{

void RefCount::Free(RefCount* refCount)
{
    delete refCount;
}

RefCounted::RefCounted() : refCount_(new RefCount())
{
}

RefCounted::~RefCounted()
{
    assert(refCount_->refs_ == 0 && "RefCounted deleted while strong references remain");
    // Weak pointers keep the block alive to see the expiry; otherwise it goes with the object.
    refCount_->refs_ = -1;
    if (refCount_->weakRefs_ == 0)
        delete refCount_;
    refCount_ = nullptr;
}

void RefCounted::AddRef() const
{
    assert(refCount_->refs_ >= 0);
    ++refCount_->refs_;
}

void RefCounted::ReleaseRef() const
{
    assert(refCount_->refs_ > 0);
    if (--refCount_->refs_ == 0)
        delete this;
}

} // namespace Kelo
