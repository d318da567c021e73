/*
 * Provides what the scene tests share: three small components with observable behaviour and a
 * fixture that gives each test a fresh context and scene. TestLight offers attributes and counts
 * dirty notifications, RecordingBehaviour writes its hook calls to a static log, and UpdateOnly
 * counts a single hook. SetUp registers the types before it creates the scene, so that tests can
 * create them by class, by name hash or by loading.
 */
#pragma once

#include "core/Context.h"
#include "framework/behaviours/Rotator.h"
#include "io/Deserializer.h"
#include "io/Serializer.h"
#include "math/Color.h"
#include "scene/LogicComponent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace Kelo::Test
{

// The values index the name table in TestLight::RegisterObject, so both must keep the same order.
enum TestLightType
{
    TLT_DIRECTIONAL = 0,
    TLT_SPOT,
    TLT_POINT
};

/// A component with a colour, a plain member and an enum attribute, like a light.
class TestLight : public Component
{
    KELO_OBJECT(TestLight, Component);

public:
    explicit TestLight(Context* context) : Component(context) {}

    static void RegisterObject(Context* context)
    {
        // The null entry ends the list; the position of a name is its enum value, so "Spot" stands
        // for 1.
        static const char* typeNames[] = {"Directional", "Spot", "Point", nullptr};
        context->RegisterFactory<TestLight>("Test");
        // Brings in the attributes of the base class, such as "Is Enabled", which is not declared
        // here but is read from a light in the tests.
        KELO_COPY_BASE_ATTRIBUTES(Component);
        KELO_ACCESSOR_ATTRIBUTE("Color", VAR_COLOR, GetColor, SetColor, Color::WHITE, AM_DEFAULT);
        // Bound directly to the member without a setter. The defaults given here and in the
        // neighbouring lines match the member initialisers below, so a new light holds its default
        // values.
        KELO_ATTRIBUTE("Range", VAR_FLOAT, range_, 10.0f, AM_DEFAULT);
        KELO_ENUM_ATTRIBUTE("Light Type", lightType_, typeNames, TLT_POINT, AM_DEFAULT);
    }

    void SetColor(const Color& color) { color_ = color; }
    const Color& GetColor() const { return color_; }
    void OnMarkedDirty(Node* node) override
    {
        (void)node;
        // Only counts and reads nothing from the node. Reading its world transform here would make
        // it clean again and change how often later moves notify.
        ++dirtyCount_;
    }

    Color color_{Color::WHITE};
    float range_{10.0f};
    TestLightType lightType_{TLT_POINT};
    int dirtyCount_{};
};

/// Records every hook call into a shared log; saves a few typed values.
class RecordingBehaviour : public LogicComponent
{
    KELO_OBJECT(RecordingBehaviour, LogicComponent);

public:
    explicit RecordingBehaviour(Context* context) : LogicComponent(context) {}

    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<RecordingBehaviour>("Logic");
        KELO_COPY_BASE_ATTRIBUTES(LogicComponent);
    }

    static std::vector<std::string>& Log()
    {
        // Lives for the whole test program, so entries survive from one test to the next unless
        // SetUp clears them.
        static std::vector<std::string> log;
        return log;
    }

    void Start() override
    {
        Log().push_back("Start " + tag_);
        // Visible proof of when Start ran: a value set on counter_ earlier is lost, one set later
        // stays.
        counter_ = 0;
    }
    void Update(float timeStep) override
    {
        // All bookkeeping comes before the callback, since no member may be touched once the
        // callback has possibly destroyed this object.
        Log().push_back("Update " + tag_);
        lastStep_ = timeStep;
        ++updates_;
        // A copy: the callback may destroy this behaviour (and its members) while it runs.
        if (auto callback = onUpdate_)
            callback(this);
    }
    void PostUpdate(float) override { Log().push_back("PostUpdate " + tag_); }
    void FixedUpdate(float) override { Log().push_back("FixedUpdate " + tag_); }
    void Save(Serializer& dest) const override
    {
        // The values are written without names, so Load must read the same types in the same
        // order: int, string, float.
        dest.WriteInt(counter_);
        dest.WriteString(label_);
        dest.WriteFloat(weight_);
    }
    void Load(Deserializer& source) override
    {
        Log().push_back("Load " + tag_);
        counter_ = source.ReadInt();
        label_ = source.ReadString();
        weight_ = source.ReadFloat();
    }

    std::string tag_;
    int counter_{};
    std::string label_;
    float weight_{};
    float lastStep_{};
    int updates_{};
    std::function<void(RecordingBehaviour*)> onUpdate_;
};

/// Overrides only Update: the scene must not call its other hooks.
class UpdateOnly : public LogicComponent
{
    KELO_OBJECT(UpdateOnly, LogicComponent);

public:
    explicit UpdateOnly(Context* context) : LogicComponent(context) {}
    void Update(float) override { ++updates_; }
    int updates_{};
};

class SceneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context comes first because registration and the scene both need it.
        context_ = new Context();
        SceneModule::RegisterTypes(context_);
        Rotator::RegisterObject(context_);
        TestLight::RegisterObject(context_);
        RecordingBehaviour::RegisterObject(context_);
        RecordingBehaviour::Log().clear();
        scene_ = new Scene(context_);
    }
    void TearDown() override
    {
        // The scene is released before the context it was created with. The members are declared
        // in the matching order, so plain destruction would do the same.
        scene_.Reset();
        context_.Reset();
    }

    // Returns the scene's XML as a string, indented with tabs, so that tests can compare or search
    // saved scenes without a file.
    std::string SaveText(Scene* scene) const
    {
        pugi::xml_document doc;
        scene->SaveXMLDocument(doc);
        std::ostringstream out;
        doc.save(out, "\t");
        return out.str();
    }

    SharedPtr<Context> context_;
    SharedPtr<Scene> scene_;
};

} // namespace Kelo::Test
