#pragma once

#include "core/EventHandler.h"
#include "core/RefCounted.h"

#include <vector>

namespace Kelo
{

/// The subscriptions to one event (from any sender, or from one sender), in subscription order.
/// Delivery walks the slots by index up to the size it saw at the start, so handlers added during a
/// delivery wait for the next send; removed handlers leave a null slot that is skipped, and the
/// slots are compacted only when no delivery is walking them.
class EventReceiverGroup : public RefCounted
{
public:
    ~EventReceiverGroup() override;

    void BeginSend();
    void EndSend();
    void Add(EventHandler* handler);
    void Remove(EventHandler* handler);

    /// Current slot count; slots may be null.
    unsigned Size() const { return static_cast<unsigned>(handlers_.size()); }
    EventHandler* At(unsigned index) const { return handlers_[index]; }
    bool IsEmpty() const { return handlers_.size() == numRemoved_; }

private:
    void Compact();

    std::vector<EventHandler*> handlers_;
    unsigned numRemoved_{0};
    unsigned inSend_{0};
};

} // namespace Kelo
