/*
 * Subscribes to the log message event on construction and stores what arrives as pairs of level
 * and text, so that a test can count the errors an operation raised. The pairs pile up until Clear
 * is called, so call it just before the step to be measured.
 */
#pragma once

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"

#include <string>
#include <vector>

/// Collects the lines a Log subsystem raises while it lives.
class LogCapture : public Kelo::Object
{
    KELO_OBJECT(LogCapture, Object);

public:
    explicit LogCapture(Kelo::Context* context) : Object(context)
    {
        SubscribeToEvent(Kelo::E_LOGMESSAGE,
                         [this](Kelo::StringHash, Kelo::VariantMap& data) {
                             lines_.push_back({data[Kelo::LogMessage::P_LEVEL].GetInt(),
                                               data[Kelo::LogMessage::P_MESSAGE].GetString()});
                         });
    }

    /// Lines at a level whose text contains the needle.
    int Count(int level, const std::string& needle = std::string()) const
    {
        // An empty needle is found at position 0 of any text, so the default argument counts every
        // line at the level.
        int n = 0;
        for (const auto& [lineLevel, text] : lines_)
            if (lineLevel == level && text.find(needle) != std::string::npos)
                ++n;
        return n;
    }
    void Clear() { lines_.clear(); }

    std::vector<std::pair<int, std::string>> lines_;
};
