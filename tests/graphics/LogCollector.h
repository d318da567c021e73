/*
 * Gathers the text of each E_LOGMESSAGE event in order of arrival, so that a test can count the
 * matching lines afterwards.
 */
#pragma once

#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/Object.h"

#include <string>
#include <vector>

namespace KeloTest
{

using namespace Kelo;

/// Collects log lines through E_LOGMESSAGE.
class LogCollector : public Object
{
    KELO_OBJECT(LogCollector, Object);

public:
    explicit LogCollector(Context* context) : Object(context)
    {
        SubscribeToEvent(E_LOGMESSAGE, [this](StringHash, VariantMap& data)
                         { lines_.push_back(data[LogMessage::P_MESSAGE].GetString()); });
    }
    /// Lines containing every fragment.
    int Count(const std::vector<std::string>& fragments) const
    {
        // A line counts once however often a fragment occurs in it, and the fragments may stand in
        // any order. An empty list of fragments matches every line.
        int n = 0;
        for (const std::string& line : lines_)
        {
            bool all = true;
            for (const std::string& f : fragments)
                all = all && line.find(f) != std::string::npos;
            n += all ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> lines_;
};

} // namespace KeloTest
