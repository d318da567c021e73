#include "core/EventReceiverGroup.h"

namespace Kelo
{

EventReceiverGroup::~EventReceiverGroup()
{
    // Handlers still listed belong to live receivers; they must not point back at a freed group.
    for (EventHandler* handler : handlers_)
        if (handler)
            handler->group_ = nullptr;
}

void EventReceiverGroup::BeginSend()
{
    if (inSend_ == 0 && numRemoved_)
        Compact();
    ++inSend_;
}

void EventReceiverGroup::EndSend()
{
    if (inSend_ > 0)
        --inSend_;
    if (inSend_ == 0 && numRemoved_)
        Compact();
}

void EventReceiverGroup::Add(EventHandler* handler)
{
    // Subscription churn without sends would otherwise grow the slots without bound.
    if (inSend_ == 0 && numRemoved_ * 2 > handlers_.size())
        Compact();
    handler->group_ = this;
    handler->index_ = static_cast<unsigned>(handlers_.size());
    handlers_.push_back(handler);
}

void EventReceiverGroup::Remove(EventHandler* handler)
{
    if (handler->group_ != this || handler->index_ >= handlers_.size() || handlers_[handler->index_] != handler)
        return;
    handlers_[handler->index_] = nullptr;
    handler->group_ = nullptr;
    ++numRemoved_;
}

void EventReceiverGroup::Compact()
{
    unsigned dest = 0;
    for (EventHandler* handler : handlers_)
    {
        if (!handler)
            continue;
        handler->index_ = dest;
        handlers_[dest++] = handler;
    }
    handlers_.resize(dest);
    numRemoved_ = 0;
}

} // namespace Kelo
