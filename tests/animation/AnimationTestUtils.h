/*
 * Gives the animation tests a small engine to run in, comparison helpers that print both values
 * when they fail, and two skeletons to work on. The fixture builds a new context and scene for
 * each test, and its helpers create their objects through that context, so they can run only
 * between SetUp and TearDown. Jack's model and walk come from the resource cache, whereas
 * JackSkeleton reads the model file directly and needs no fixture.
 */
#pragma once

#include "animation/AnimatedModel.h"
#include "animation/Animation.h"
#include "animation/AnimationController.h"
#include "animation/AnimationModule.h"
#include "animation/AnimationState.h"
#include "animation/Skeleton.h"
#include "core/Context.h"
#include "core/Time.h"
#include "framework/behaviours/Mover.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsModule.h"
#include "io/File.h"
#include "render/DebugRenderer.h"
#include "render/Model.h"
#include "render/Renderer.h"
#include "resource/ModelFormat.h"
#include "resource/ResourceCache.h"
#include "resource/ResourceModule.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneModule.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>
#include <string>

namespace Kelo::Test
{

inline const std::string DATA_DIR = std::string(KELO_DATA_DIR) + "/";
inline constexpr const char* JACK_WALK = "Models/Jack_Walk.ani";

inline ::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float eps = 1e-4f)
{
    if (a.Equals(b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
}

inline ::testing::AssertionResult Near(const Quaternion& a, const Quaternion& b, float eps = 1e-4f)
{
    if (a.EqualsRotation(b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
}

/// Jack's skeleton as the model file holds it.
inline const Skeleton& JackSkeleton()
{
    // Built on the first call and shared by later callers, so the file is read only once; the
    // const reference keeps one test from changing it for the next.
    static Skeleton skeleton = []
    {
        Skeleton s;
        ModelData data;
        File file(nullptr);
        std::string error;
        bool read = file.Open(DATA_DIR + "Models/Jack.mdl") && ReadModelData(file, data, &error);
        EXPECT_TRUE(read) << "Jack.mdl: " << error;
        // A failed read is reported only in the test that makes the first call. Later callers then
        // get the undefined skeleton without a message.
        if (read)
        {
            EXPECT_TRUE(s.Define(data.bones));
        }
        return s;
    }();
    return skeleton;
}

/// Three bones in a chain along +Y: Root at the origin, Mid 1 above, Tip 1 above that.
inline Skeleton ChainSkeleton()
{
    std::vector<ModelBone> bones(3);
    const char* names[] = {"Root", "Mid", "Tip"};
    for (unsigned i = 0; i < 3; ++i)
    {
        bones[i].name = names[i];
        // The root names itself as its parent, which is how a root is marked. Mid gets parent 0
        // and Tip parent 1.
        bones[i].parentIndex = i ? i - 1 : 0;
        bones[i].initialPosition = i ? Vector3(0, 1, 0) : Vector3::ZERO;
        // Undoes the bone's bind position in model space: Tip stands at y = 0 + 1 + 1 = 2, so its
        // offset moves by -2.
        bones[i].offsetMatrix = Matrix3x4(Vector3(0, -float(i), 0), Quaternion::IDENTITY, Vector3::ONE);
        bones[i].collisionMask = BONE_COLLISION_SPHERE;
        bones[i].radius = 0.5f;
    }
    Skeleton s;
    EXPECT_TRUE(s.Define(bones));
    return s;
}

class AnimationFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_ = new Context();
        // The types are registered before the scene exists, so that the context knows them by the
        // time a test creates nodes and components.
        ResourceModule::RegisterTypes(context_);
        SceneModule::RegisterTypes(context_);
        GraphicsModule::RegisterTypes(context_);
        context_->RegisterSubsystem<Graphics>(); // headless until a mode is set
        Model::RegisterObject(context_);
        cache_ = context_->RegisterSubsystem<ResourceCache>();
        cache_->SetResourceDirs({DATA_DIR});
        AnimationModule::RegisterTypes(context_);
        Mover::RegisterObject(context_);
        scene_ = new Scene(context_);
    }
    void TearDown() override
    {
        // The scene and the kept animations are released while the context they were made with
        // still exists, so the context goes last.
        scene_.Reset();
        made_.clear();
        context_.Reset();
    }

    Animation* Walk() { return cache_->GetResource<Animation>(JACK_WALK); }

    /// A Jack under the scene with the walk as its only state (weight 1, looped), as the walkers have.
    AnimatedModel* CreateJack(Node* node, bool withWalk = true)
    {
        auto* model = node->CreateComponent<AnimatedModel>();
        model->SetModel(cache_->GetResource<Model>("Models/Jack.mdl"));
        EXPECT_EQ(model->GetSkeleton().GetNumBones(), 20u);
        if (withWalk)
        {
            AnimationState* state = model->AddAnimationState(Walk());
            EXPECT_NE(state, nullptr);
            if (state)
            {
                state->SetWeight(1.0f);
                state->SetLooped(true);
            }
        }
        return model;
    }

    /// An empty animation for tracks made in code; the fixture keeps it until the context goes.
    Animation* MakeAnimation(const std::string& name, float length)
    {
        SharedPtr<Animation> animation(new Animation(context_));
        animation->SetName(name);
        animation->SetAnimationName(name);
        animation->SetLength(length);
        // The local SharedPtr ends with this call, so this second reference is what keeps the
        // returned raw pointer valid.
        made_.push_back(animation);
        return animation;
    }

    std::string SaveText(Scene* scene) const
    {
        pugi::xml_document doc;
        scene->SaveXMLDocument(doc);
        std::ostringstream out;
        doc.save(out, "\t");
        return out.str();
    }

    /// Save the scene to XML and load it into a fresh scene.
    SharedPtr<Scene> SaveAndLoad(Scene* scene)
    {
        // The copy uses the same context and belongs to the caller. A failed load is recorded as a
        // test failure, but the scene is still returned.
        pugi::xml_document doc;
        scene->SaveXMLDocument(doc);
        SharedPtr<Scene> loaded(new Scene(context_));
        EXPECT_TRUE(loaded->LoadXML(doc.child("scene")));
        return loaded;
    }

    // Declared before the other members because members are destroyed in reverse order: the scene
    // and the animations are gone before the context.
    SharedPtr<Context> context_;
    std::vector<SharedPtr<Animation>> made_;
    ResourceCache* cache_{};
    SharedPtr<Scene> scene_;
};

} // namespace Kelo::Test
