/*
 * Strong and weak smart pointers over objects that carry their own reference count. A strong
 * pointer adds to the count in the object and gives it back when it is destroyed or reassigned. A
 * weak pointer keeps the object's address together with its separate count block, which can
 * outlive the object and tells whether it is still alive. Assignments in both classes build a
 * temporary and swap with it, leaving the release of the old target to the temporary's destructor.
 */
#pragma once

#include "core/RefCounted.h"

#include <cstddef>
#include <functional>
#include <utility>

namespace Kelo
{

/// Strong intrusive pointer to a RefCounted object. Can be made from a raw pointer at any time,
/// since the count lives in the object.
template <class T> class SharedPtr
{
public:
    SharedPtr() noexcept = default;
    SharedPtr(std::nullptr_t) noexcept {}
    // Wrapping the same raw pointer twice adds two references to one count; it does not create two
    // competing owners.
    SharedPtr(T* ptr) : ptr_(ptr) { AddRef(); }
    SharedPtr(const SharedPtr& rhs) : ptr_(rhs.ptr_) { AddRef(); }
    SharedPtr(SharedPtr&& rhs) noexcept : ptr_(rhs.ptr_) { rhs.ptr_ = nullptr; }
    template <class U> SharedPtr(const SharedPtr<U>& rhs) : ptr_(rhs.Get()) { AddRef(); }
    // Detach hands over a reference that is already counted, so the count does not change.
    template <class U> SharedPtr(SharedPtr<U>&& rhs) noexcept : ptr_(rhs.Detach()) {}
    ~SharedPtr() { ReleaseRef(); }

    SharedPtr& operator=(const SharedPtr& rhs)
    {
        // The new reference is taken before the old one is released. Self-assignment at a count of
        // 1 therefore goes to 2 and back to 1, and never touches 0, which would destroy the
        // object.
        SharedPtr(rhs).Swap(*this);
        return *this;
    }
    SharedPtr& operator=(SharedPtr&& rhs) noexcept
    {
        SharedPtr(std::move(rhs)).Swap(*this);
        return *this;
    }
    template <class U> SharedPtr& operator=(const SharedPtr<U>& rhs)
    {
        SharedPtr(rhs).Swap(*this);
        return *this;
    }
    template <class U> SharedPtr& operator=(SharedPtr<U>&& rhs)
    {
        SharedPtr(std::move(rhs)).Swap(*this);
        return *this;
    }
    SharedPtr& operator=(T* ptr)
    {
        SharedPtr(ptr).Swap(*this);
        return *this;
    }

    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    operator T*() const { return ptr_; }
    T* Get() const { return ptr_; }
    bool Null() const { return ptr_ == nullptr; }
    bool NotNull() const { return ptr_ != nullptr; }
    int Refs() const { return ptr_ ? ptr_->Refs() : 0; }
    int WeakRefs() const { return ptr_ ? ptr_->WeakRefs() : 0; }

    void Reset() { SharedPtr().Swap(*this); }
    /// Gives up ownership without releasing; the caller takes over the reference.
    T* Detach()
    {
        T* ptr = ptr_;
        ptr_ = nullptr;
        return ptr;
    }
    void Swap(SharedPtr& rhs) noexcept { std::swap(ptr_, rhs.ptr_); }

    template <class U> bool operator==(const SharedPtr<U>& rhs) const { return ptr_ == rhs.Get(); }
    template <class U> bool operator<(const SharedPtr<U>& rhs) const { return ptr_ < rhs.Get(); }

private:
    void AddRef()
    {
        if (ptr_)
            ptr_->AddRef();
    }
    void ReleaseRef()
    {
        if (ptr_)
        {
            T* ptr = ptr_;
            // Cleared first, since giving up the last reference can run a destructor that reaches
            // this pointer again.
            ptr_ = nullptr;
            ptr->ReleaseRef();
        }
    }

    T* ptr_{nullptr};
};

/// Weak pointer: does not keep the object alive and reads null once it is destroyed, however it
/// was destroyed (last SharedPtr, delete, or going out of scope).
template <class T> class WeakPtr
{
public:
    WeakPtr() noexcept = default;
    WeakPtr(std::nullptr_t) noexcept {}
    // Reads the count block through the object, so a raw pointer passed here must be null or point
    // to a live object. Later expiry checks need only the block.
    WeakPtr(T* ptr) : ptr_(ptr), refCount_(ptr ? ptr->RefCountPtr() : nullptr) { AddRef(); }
    WeakPtr(const SharedPtr<T>& rhs) : WeakPtr(rhs.Get()) {}
    template <class U> WeakPtr(const SharedPtr<U>& rhs) : WeakPtr(rhs.Get()) {}
    WeakPtr(const WeakPtr& rhs) : ptr_(rhs.ptr_), refCount_(rhs.refCount_) { AddRef(); }
    WeakPtr(WeakPtr&& rhs) noexcept : ptr_(rhs.ptr_), refCount_(rhs.refCount_)
    {
        rhs.ptr_ = nullptr;
        rhs.refCount_ = nullptr;
    }
    // Copies the stored pointer and block instead of calling Get(), so an expired source gives an
    // expired copy that still shares its block.
    template <class U> WeakPtr(const WeakPtr<U>& rhs) : ptr_(rhs.RawPtr()), refCount_(rhs.RefCountPtr()) { AddRef(); }
    ~WeakPtr() { ReleaseRef(); }

    WeakPtr& operator=(const WeakPtr& rhs)
    {
        WeakPtr(rhs).Swap(*this);
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& rhs) noexcept
    {
        WeakPtr(std::move(rhs)).Swap(*this);
        return *this;
    }
    template <class U> WeakPtr& operator=(const WeakPtr<U>& rhs)
    {
        WeakPtr(rhs).Swap(*this);
        return *this;
    }
    template <class U> WeakPtr& operator=(const SharedPtr<U>& rhs)
    {
        WeakPtr(rhs).Swap(*this);
        return *this;
    }
    WeakPtr& operator=(T* ptr)
    {
        WeakPtr(ptr).Swap(*this);
        return *this;
    }

    /// The object, or null once it has been destroyed.
    T* Get() const { return Expired() ? nullptr : ptr_; }
    // Yields null after expiry, as does operator*, so test the pointer or use Lock() before
    // dereferencing.
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    operator T*() const { return Get(); }
    /// Strong pointer to the object, or null when it has expired.
    SharedPtr<T> Lock() const { return SharedPtr<T>(Get()); }

    // A negative count marks a destroyed object. Zero is not expired: it is a live object that no
    // SharedPtr owns, such as one on the stack.
    bool Expired() const { return !refCount_ || refCount_->refs_ < 0; }
    bool Null() const { return Get() == nullptr; }
    bool NotNull() const { return Get() != nullptr; }
    int Refs() const { return Expired() ? 0 : refCount_->refs_; }
    // Keeps counting after expiry, because the block stays until its last weak reference goes.
    int WeakRefs() const { return refCount_ ? refCount_->weakRefs_ : 0; }

    void Reset() { WeakPtr().Swap(*this); }
    void Swap(WeakPtr& rhs) noexcept
    {
        std::swap(ptr_, rhs.ptr_);
        std::swap(refCount_, rhs.refCount_);
    }

    /// Stored pointer without the expiry check (for conversions and hashing only).
    T* RawPtr() const { return ptr_; }
    RefCount* RefCountPtr() const { return refCount_; }

    template <class U> bool operator==(const WeakPtr<U>& rhs) const
    {
        // A new object may reuse the address of a dead one; comparing the count block as well
        // tells the two apart.
        return ptr_ == rhs.RawPtr() && refCount_ == rhs.RefCountPtr();
    }
    template <class U> bool operator<(const WeakPtr<U>& rhs) const { return ptr_ < rhs.RawPtr(); }

private:
    void AddRef()
    {
        if (refCount_)
            ++refCount_->weakRefs_;
    }
    void ReleaseRef()
    {
        if (refCount_)
        {
            // The last weak reference to a dead object frees the count block.
            if (--refCount_->weakRefs_ == 0 && refCount_->refs_ < 0)
                RefCount::Free(refCount_);
        }
        ptr_ = nullptr;
        refCount_ = nullptr;
    }

    T* ptr_{nullptr};
    RefCount* refCount_{nullptr};
};

template <class T, class... Args> SharedPtr<T> MakeShared(Args&&... args)
{
    return SharedPtr<T>(new T(std::forward<Args>(args)...));
}

template <class T, class U> SharedPtr<T> StaticCast(const SharedPtr<U>& ptr)
{
    return SharedPtr<T>(static_cast<T*>(ptr.Get()));
}
template <class T, class U> SharedPtr<T> DynamicCast(const SharedPtr<U>& ptr)
{
    // A failed cast gives a null pointer, and the source keeps its own reference either way.
    return SharedPtr<T>(dynamic_cast<T*>(ptr.Get()));
}
template <class T, class U> WeakPtr<T> StaticCast(const WeakPtr<U>& ptr)
{
    // Get() is null for an expired source, so the result is then an empty weak pointer that does
    // not share the source's count block.
    return WeakPtr<T>(static_cast<T*>(ptr.Get()));
}
template <class T, class U> WeakPtr<T> DynamicCast(const WeakPtr<U>& ptr)
{
    return WeakPtr<T>(dynamic_cast<T*>(ptr.Get()));
}

} // namespace Kelo

template <class T> struct std::hash<Kelo::SharedPtr<T>>
{
    std::size_t operator()(const Kelo::SharedPtr<T>& p) const noexcept { return std::hash<T*>()(p.Get()); }
};
template <class T> struct std::hash<Kelo::WeakPtr<T>>
{
    // Hashes the stored address, not Get(), so a key's hash stays the same when its object dies
    // while it sits in a container.
    std::size_t operator()(const Kelo::WeakPtr<T>& p) const noexcept { return std::hash<T*>()(p.RawPtr()); }
};
