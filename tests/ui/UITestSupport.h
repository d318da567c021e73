#pragma once

#include "harness/TestHarness.h"

#include "input/Input.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "runtime/ModuleRegistry.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Kelo
{

/// An empty application with the UI module, headless at a fixed step, 1280x720.
class UITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModuleRegistry::EnableModule("ui");
        harness_ = std::make_unique<TestHarness>(1.0f / 60.0f);
        ASSERT_TRUE(harness_->Start("_Empty"));
        ui_ = harness_->GetContext()->GetSubsystem<UI>();
        ASSERT_NE(ui_, nullptr);
        input_ = harness_->GetInput();
    }
    // The engine (and its context) goes in the destructor, not in TearDown: a derived fixture's
    // members (recorders, style files) hold the context and are destroyed before this runs.
    ~UITest() override
    {
        harness_.reset();
        ModuleRegistry::DisableModule("ui");
    }

    Context* GetContext() { return harness_->GetContext(); }
    UIElement* Root() { return ui_->GetRoot(); }
    XMLFile* DefaultStyle()
    {
        return GetContext()->GetSubsystem<ResourceCache>()->GetResource<XMLFile>("UI/DefaultStyle.xml");
    }
    void Step(unsigned frames = 1) { harness_->Step(frames); }
    void MouseTo(int x, int y)
    {
        input_->InjectMousePosition(x, y);
        Step();
    }
    void Press(int button)
    {
        input_->InjectMouseButton(button, true);
        Step();
    }
    void Release(int button)
    {
        input_->InjectMouseButton(button, false);
        Step();
    }
    void Key(int key)
    {
        input_->InjectKeyDown(key);
        input_->InjectKeyUp(key);
        Step();
    }

    /// Records every event of the given types sent by a sender (or by anyone when null).
    struct Recorder : public Object
    {
        KELO_OBJECT(Recorder, Object);

    public:
        explicit Recorder(Context* context) : Object(context) {}
        void Listen(Object* sender, StringHash type)
        {
            auto handler = [this, type](StringHash, VariantMap& data) { events.push_back({type, data}); };
            if (sender)
                SubscribeToEvent(sender, type, handler);
            else
                SubscribeToEvent(type, handler);
        }
        std::vector<VariantMap> Of(StringHash type) const
        {
            std::vector<VariantMap> result;
            for (const auto& [t, data] : events)
            {
                if (t == type)
                    result.push_back(data);
            }
            return result;
        }
        std::vector<std::pair<StringHash, VariantMap>> events;
    };
    SharedPtr<Recorder> MakeRecorder() { return SharedPtr<Recorder>(new Recorder(GetContext())); }

    std::unique_ptr<TestHarness> harness_;
    UI* ui_{nullptr};
    Input* input_{nullptr};
};

inline UIElement* ElementParam(VariantMap& data)
{
    return static_cast<UIElement*>(data[UIMouseClick::P_ELEMENT].GetPtr());
}

} // namespace Kelo
