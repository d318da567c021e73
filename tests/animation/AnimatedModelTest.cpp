// The animated model: bone nodes, posing from states (weights, layers, start bones), bones whose
// animation is off, skinning matrices and bounds, and what a scene save keeps.

#include "AnimationTestUtils.h"

namespace Kelo::Test
{

class AnimatedModelTest : public AnimationFixture
{
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        // Root turns 90 degrees about Y over 1 s; Mid rises by 1 over the same time; Tip is not animated.
        bend_ = MakeAnimation("Bend", 1.0f);
        AnimationTrack* root = bend_->CreateTrack("Root");
        root->channelMask_ = CHANNEL_ROTATION;
        root->keyFrames_ = {{0.0f, {}, Quaternion::IDENTITY, Vector3::ONE},
                            {1.0f, {}, Quaternion(0, 90, 0), Vector3::ONE}};
        AnimationTrack* mid = bend_->CreateTrack("Mid");
        mid->channelMask_ = CHANNEL_POSITION;
        mid->keyFrames_ = {{0.0f, Vector3(0, 1, 0), {}, Vector3::ONE}, {1.0f, Vector3(0, 2, 0), {}, Vector3::ONE}};

        // A second animation that moves Mid sideways (to see layers override each other).
        shift_ = MakeAnimation("Shift", 1.0f);
        AnimationTrack* shiftMid = shift_->CreateTrack("Mid");
        shiftMid->channelMask_ = CHANNEL_POSITION;
        shiftMid->keyFrames_ = {{0.0f, Vector3(3, 1, 0), {}, Vector3::ONE}};

        node_ = scene_->CreateChild("Chain");
        model_ = node_->CreateComponent<AnimatedModel>();
        model_->SetSkeleton(ChainSkeleton());
    }

    Node* BoneNode(const char* name) { return node_->GetChild(name, true); }

    Animation* bend_{};
    Animation* shift_{};
    Node* node_{};
    AnimatedModel* model_{};
};

TEST_F(AnimationFixture, JackGetsOneLocalChildNodePerBoneInTheSkeletonsHierarchy)
{
    Node* jack = scene_->CreateChild("Jack");
    AnimatedModel* model = CreateJack(jack, false);
    const Skeleton& skeleton = model->GetSkeleton();
    ASSERT_EQ(skeleton.GetNumBones(), 20u);
    for (unsigned i = 0; i < skeleton.GetNumBones(); ++i)
    {
        const Bone* bone = skeleton.GetBone(i);
        Node* boneNode = jack->GetChild(bone->name_, true);
        ASSERT_NE(boneNode, nullptr) << bone->name_;
        EXPECT_EQ(bone->node_.Get(), boneNode);
        EXPECT_FALSE(boneNode->IsReplicated()) << "bone nodes stay local to each machine";
        Node* expectedParent = bone->IsRoot(i) ? jack : skeleton.GetBone(bone->parentIndex_)->node_.Get();
        EXPECT_EQ(boneNode->GetParent(), expectedParent) << bone->name_;
    }
    // Bind pose: the head sits about 1.6 above the feet and follows the model node.
    Node* head = jack->GetChild("Bip01_Head", true);
    ASSERT_NE(head, nullptr);
    EXPECT_NEAR(head->GetWorldPosition().y_, 1.60f, 0.02f);
    jack->SetPosition(Vector3(10, 0, 0));
    EXPECT_NEAR(head->GetWorldPosition().x_, 10.0f, 0.05f);

    // Setting the same skeleton again reuses the nodes instead of adding a second set.
    model->SetSkeleton(JackSkeleton());
    EXPECT_EQ(jack->GetNumChildren(true), 20u);
}

TEST_F(AnimatedModelTest, StatesBlendByWeightInLayerOrder)
{
    AnimationState* bend = model_->AddAnimationState(bend_);
    ASSERT_NE(bend, nullptr);
    EXPECT_EQ(model_->AddAnimationState(bend_), bend);
    bend->SetTime(1.0f);

    struct Case
    {
        float weight;
        float expectedMidY;
        float expectedYaw;
    };
    // Weights away from 0, 1/2 and 1 tell a blend from its mirror image (1 - weight).
    for (const Case& c : {Case{1.0f, 2.0f, 90.0f}, Case{0.5f, 1.5f, 45.0f}, Case{0.0f, 1.0f, 0.0f},
                          Case{0.25f, 1.25f, 22.5f}, Case{0.8f, 1.8f, 72.0f}})
    {
        bend->SetWeight(c.weight);
        model_->ApplyAnimation();
        EXPECT_TRUE(Near(BoneNode("Mid")->GetPosition(), Vector3(0, c.expectedMidY, 0))) << "weight " << c.weight;
        EXPECT_TRUE(Near(BoneNode("Root")->GetRotation(), Quaternion(0, c.expectedYaw, 0))) << "weight " << c.weight;
    }

    // A higher layer applied over the bend wins on the bones it drives and leaves the others.
    bend->SetWeight(1.0f);
    AnimationState* shift = model_->AddAnimationState(shift_);
    shift->SetWeight(1.0f);
    shift->SetLayer(1);
    bend->SetLayer(0);
    model_->ApplyAnimation();
    EXPECT_TRUE(Near(BoneNode("Mid")->GetPosition(), Vector3(3, 1, 0)));
    EXPECT_TRUE(Near(BoneNode("Root")->GetRotation(), Quaternion(0, 90, 0)));
    // Swap the layers: now the bend is on top.
    shift->SetLayer(0);
    bend->SetLayer(2);
    model_->ApplyAnimation();
    EXPECT_TRUE(Near(BoneNode("Mid")->GetPosition(), Vector3(0, 2, 0)));
    EXPECT_EQ(model_->GetAnimationState(0u), shift);
}

TEST_F(AnimatedModelTest, StartBoneLimitsAStateToThatSubtree)
{
    AnimationState* bend = model_->AddAnimationState(bend_);
    bend->SetWeight(1.0f);
    bend->SetTime(1.0f);
    bend->SetStartBone(model_->GetSkeleton().GetBone("Mid"));
    EXPECT_EQ(bend->GetStartBoneName(), "Mid");
    model_->ApplyAnimation();
    EXPECT_TRUE(Near(BoneNode("Root")->GetRotation(), Quaternion::IDENTITY));
    EXPECT_TRUE(Near(BoneNode("Mid")->GetPosition(), Vector3(0, 2, 0)));
}

TEST_F(AnimatedModelTest, BoneWithAnimationOffKeepsWhatCodeGivesItThroughUpdates)
{
    AnimationState* bend = model_->AddAnimationState(bend_);
    bend->SetWeight(1.0f);
    bend->SetLooped(true);
    Bone* mid = model_->GetSkeleton().GetBone("Mid");
    ASSERT_NE(mid, nullptr);
    mid->animated_ = false;
    BoneNode("Mid")->SetPosition(Vector3(5, 5, 5));
    // No renderer here to see the model: ask for the pose regardless.
    model_->SetUpdateInvisible(true);
    for (int i = 0; i < 5; ++i)
    {
        bend->AddTime(0.3f);
        scene_->Update(0.1f);
    }
    EXPECT_FALSE(model_->IsAnimationDirty()) << "the scene's post-update rebuilds the pose";
    EXPECT_TRUE(Near(BoneNode("Mid")->GetPosition(), Vector3(5, 5, 5)));
    // The animated bone did move.
    EXPECT_TRUE(Near(BoneNode("Root")->GetRotation(), Quaternion(0, 90.0f * bend->GetTime(), 0)));
}

TEST_F(AnimatedModelTest, SkinMatricesAndBoundsFollowTheBoneNodes)
{
    // Bind pose: bone world × offset is the identity for every bone.
    node_->SetPosition(Vector3(0, 0, 0));
    for (const Matrix3x4& m : model_->GetSkinMatrices())
        EXPECT_TRUE(m.Equals(Matrix3x4::IDENTITY, 1e-5f));
    BoundingBox bounds = model_->GetBoneWorldBoundingBox();
    EXPECT_TRUE(Near(bounds.min_, Vector3(-0.5f, -0.5f, -0.5f)));
    EXPECT_TRUE(Near(bounds.max_, Vector3(0.5f, 2.5f, 0.5f)));

    // Moving a bone (as physics would) moves its matrix and the bounds, without any animation.
    BoneNode("Tip")->SetPosition(Vector3(4, 1, 0));
    const Matrix3x4& tip = model_->GetSkinMatrices()[2];
    EXPECT_TRUE(Near(tip * Vector3(0, 2, 0), Vector3(4, 2, 0)));
    EXPECT_NEAR(model_->GetBoneWorldBoundingBox().max_.x_, 4.5f, 1e-4f);

    // And the model's node carries everything along.
    node_->SetPosition(Vector3(0, 0, 10));
    EXPECT_NEAR(model_->GetBoneWorldBoundingBox().min_.z_, 9.5f, 1e-4f);
}

TEST_F(AnimatedModelTest, RemovingTheModelNodeOrStatesIsSafe)
{
    AnimationState* bend = model_->AddAnimationState(bend_);
    SharedPtr<AnimationState> held(bend);
    model_->RemoveAnimationState("Bend");
    EXPECT_EQ(model_->GetNumAnimationStates(), 0u);
    node_->Remove();
    // The state outlives its model: using it does nothing harmful.
    held->SetWeight(1.0f);
    held->AddTime(0.5f);
    held->Apply();
    EXPECT_EQ(held->GetModel(), nullptr);
}

} // namespace Kelo::Test

namespace Kelo::Test
{

class AnimatedModelSaveTest : public AnimationFixture
{
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        jack_ = scene_->CreateChild("Jack");
        model_ = CreateJack(jack_);
        model_->SetUpdateInvisible(true);
        walk_ = model_->GetAnimationState(0u);
        // The head is turned by code, as a character controller does.
        model_->GetSkeleton().GetBone("Bip01_Head")->animated_ = false;
        jack_->GetChild("Bip01_Head", true)->SetRotation(HEAD_TURN);
    }

    const Quaternion HEAD_TURN{10.0f, 50.0f, 0.0f};
    Node* jack_{};
    AnimatedModel* model_{};
    AnimationState* walk_{};
};

TEST_F(AnimatedModelSaveTest, NonAnimatedBoneKeepsItsTransformThroughUpdatesAndASaveAndLoad)
{
    for (int i = 0; i < 10; ++i)
    {
        walk_->AddTime(0.07f);
        scene_->Update(0.07f);
    }
    Node* head = jack_->GetChild("Bip01_Head", true);
    EXPECT_TRUE(Near(head->GetRotation(), HEAD_TURN));

    SharedPtr<Scene> loaded = SaveAndLoad(scene_);
    Node* jack = loaded->GetChild("Jack");
    ASSERT_NE(jack, nullptr);
    auto* model = jack->GetComponent<AnimatedModel>();
    ASSERT_NE(model, nullptr);
    // The saved bone nodes are taken over, not doubled.
    EXPECT_EQ(jack->GetNumChildren(true), 20u);
    const Bone* headBone = model->GetSkeleton().GetBone("Bip01_Head");
    ASSERT_NE(headBone, nullptr);
    EXPECT_FALSE(headBone->animated_);
    Node* loadedHead = jack->GetChild("Bip01_Head", true);
    EXPECT_EQ(headBone->node_.Get(), loadedHead);

    ASSERT_EQ(model->GetNumAnimationStates(), 1u);
    AnimationState* walk = model->GetAnimationState(JACK_WALK);
    ASSERT_NE(walk, nullptr);
    EXPECT_NEAR(walk->GetTime(), walk_->GetTime(), 1e-5f);
    EXPECT_TRUE(walk->IsLooped());
    EXPECT_FLOAT_EQ(walk->GetWeight(), 1.0f);
    EXPECT_TRUE(model->GetUpdateInvisible());

    // Keep walking after the load: the head stays where code put it, the legs follow the walk.
    for (int i = 0; i < 5; ++i)
    {
        walk->AddTime(0.1f);
        loaded->Update(0.1f);
    }
    EXPECT_TRUE(Near(loadedHead->GetRotation(), HEAD_TURN));
    AnimationKeyFrame key;
    unsigned hint = 0;
    Walk()->GetTrack("Bip01_L_Thigh")->Sample(walk->GetTime(), 1.0f, true, hint, key);
    EXPECT_TRUE(Near(jack->GetChild("Bip01_L_Thigh", true)->GetRotation(), key.rotation_));
}

TEST_F(AnimatedModelSaveTest, BoundsFollowTheAnimatedBones)
{
    const BoundingBox bind = model_->GetWorldBoundingBox();
    ASSERT_TRUE(bind.Defined());
    EXPECT_NEAR(bind.max_.y_, 1.82f, 0.15f) << "about as tall as the character";
    EXPECT_LT(bind.min_.y_, 0.1f);
    // Move an arm by hand, as physics would: the box grows to hold it.
    Node* upperArm = jack_->GetChild("Bip01_L_UpperArm", true);
    ASSERT_NE(upperArm, nullptr);
    upperArm->SetWorldPosition(upperArm->GetWorldPosition() + Vector3(0, 2.0f, 0));
    EXPECT_GT(model_->GetWorldBoundingBox().max_.y_, bind.max_.y_ + 0.5f);
}

} // namespace Kelo::Test

namespace Kelo::Test
{

TEST_F(AnimationFixture, PoseIsRebuiltWhenSeenLastFrameOrUpdatedWhileInvisible)
{
    auto* renderer = context_->RegisterSubsystem<Renderer>();
    struct Case
    {
        bool updateInvisible;
        int framesSinceSeen; // -1: never seen
        bool rebuilt;
    };
    const Case cases[] = {{false, -1, false}, {false, 0, true}, {false, 2, false}, {true, -1, true}, {true, 2, true}};
    for (const Case& c : cases)
    {
        scene_->Clear();
        Node* jack = scene_->CreateChild("Jack");
        AnimatedModel* model = CreateJack(jack);
        model->SetUpdateInvisible(c.updateInvisible);
        renderer->Update(0.1f);
        if (c.framesSinceSeen >= 0)
        {
            model->MarkInView(renderer->GetFrameInfo().frameNumber_, nullptr);
            for (int i = 0; i < c.framesSinceSeen; ++i)
                renderer->Update(0.1f);
        }
        model->GetAnimationState(0u)->AddTime(0.3f);
        scene_->Update(0.1f);
        EXPECT_EQ(!model->IsAnimationDirty(), c.rebuilt)
            << "update invisible " << c.updateInvisible << ", seen " << c.framesSinceSeen << " frames before";
    }
}

TEST_F(AnimationFixture, BatchesCarryTheSkinMatricesAndBringALeftOverPoseUpToDate)
{
    Node* jack = scene_->CreateChild("Jack");
    jack->SetPosition(Vector3(5, 0, 0));
    AnimatedModel* model = CreateJack(jack);
    model->GetAnimationState(0u)->SetTime(0.25f);
    ASSERT_TRUE(model->IsAnimationDirty());

    FrameInfo frame;
    model->UpdateBatches(frame); // what a view does for a model it sees
    EXPECT_FALSE(model->IsAnimationDirty());
    const std::vector<SourceBatch>& batches = model->GetBatches();
    ASSERT_FALSE(batches.empty());
    const Skeleton& skeleton = model->GetSkeleton();
    for (const SourceBatch& batch : batches)
    {
        ASSERT_EQ(batch.geometryType_, GEOM_SKINNED);
        ASSERT_EQ(batch.numWorldTransforms_, skeleton.GetNumBones()); // Jack's bone mapping is the identity
        for (unsigned i = 0; i < skeleton.GetNumBones(); ++i)
        {
            const Bone* bone = skeleton.GetBone(i);
            Matrix3x4 expected = bone->node_->GetWorldTransform() * bone->offsetMatrix_;
            EXPECT_TRUE(batch.worldTransform_[i].Equals(expected, 1e-5f)) << bone->name_;
        }
    }
    // A bone's bind-pose origin lands where its node is.
    const Bone* head = skeleton.GetBone("Bip01_Head");
    Vector3 bindOrigin = head->offsetMatrix_.Inverse().Translation();
    EXPECT_TRUE(Near(batches[0].worldTransform_[skeleton.GetBoneIndex("Bip01_Head")] * bindOrigin,
                     head->node_->GetWorldPosition()));
}

TEST_F(AnimationFixture, DebugGeometryShowsTheBoundsAndALinePerBone)
{
    Node* jack = scene_->CreateChild("Jack");
    AnimatedModel* model = CreateJack(jack);
    auto* debug = scene_->CreateComponent<DebugRenderer>();
    model->DrawDebugGeometry(debug, false);
    // The box alone, for comparison.
    auto* boxOnly = scene_->CreateChild("Other")->CreateComponent<DebugRenderer>();
    boxOnly->AddBoundingBox(model->GetWorldBoundingBox(), Color::GREEN, false);
    // Every bone but the root links to its parent, all drawn without depth test.
    EXPECT_EQ(debug->GetLines(false).size(), boxOnly->GetLines(false).size() + model->GetSkeleton().GetNumBones() - 1);
    EXPECT_TRUE(debug->GetLines(true).empty());
}

/// The chain's three bones and one triangle per geometry, each geometry with its own bone mapping.
SharedPtr<Model> MakeChainModel(Context* context, const std::vector<std::vector<unsigned>>& mappings)
{
    ModelData data;
    const char* names[] = {"Root", "Mid", "Tip"};
    for (unsigned i = 0; i < 3; ++i)
    {
        ModelBone bone;
        bone.name = names[i];
        bone.parentIndex = i ? i - 1 : 0;
        bone.initialPosition = i ? Vector3(0, 1, 0) : Vector3::ZERO;
        bone.offsetMatrix = Matrix3x4(Vector3(0, -float(i), 0), Quaternion::IDENTITY, Vector3::ONE);
        data.bones.push_back(bone);
    }
    for (const std::vector<unsigned>& mapping : mappings)
    {
        ModelVertexBuffer vb;
        vb.vertexCount = 3;
        vb.elements = {{ModelElementType::Vector3, ModelElementSemantic::Position},
                       {ModelElementType::Vector4, ModelElementSemantic::BlendWeights},
                       {ModelElementType::UByte4, ModelElementSemantic::BlendIndices}};
        for (unsigned v = 0; v < 3; ++v)
        {
            const float values[7] = {float(v), float(v % 2), 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
            const auto* bytes = reinterpret_cast<const uint8_t*>(values);
            vb.data.insert(vb.data.end(), bytes, bytes + sizeof(values));
            const uint8_t indices[4] = {0, 0, 0, 0};
            vb.data.insert(vb.data.end(), indices, indices + 4);
        }
        ModelIndexBuffer ib;
        ib.indexCount = 3;
        ib.indexSize = 2;
        for (uint16_t index : {0, 1, 2})
            ib.data.insert(ib.data.end(), {uint8_t(index), uint8_t(0)});
        ModelGeometry geometry;
        ModelGeometryLod lod;
        lod.vertexBuffer = unsigned(data.vertexBuffers.size());
        lod.indexBuffer = unsigned(data.indexBuffers.size());
        lod.indexCount = 3;
        lod.vertexCount = 3;
        geometry.lods.push_back(lod);
        geometry.boneMapping = mapping;
        data.vertexBuffers.push_back(vb);
        data.indexBuffers.push_back(ib);
        data.geometries.push_back(geometry);
    }
    data.boundingBox = BoundingBox(Vector3(0, 0, 0), Vector3(2, 1, 0));
    SharedPtr<Model> model(new Model(context));
    EXPECT_TRUE(model->SetData(data));
    return model;
}

TEST_F(AnimationFixture, EachGeometryDrawsWithTheSkinMatricesOfItsBoneMapping)
{
    // The identity, every bone in another order, and a subset: a batch's matrix j is the skin
    // matrix of the bone its mapping names at j, also after the pose changed.
    const std::vector<std::vector<unsigned>> mappings = {{0, 1, 2}, {2, 0, 1}, {1}};
    SharedPtr<Model> chain = MakeChainModel(context_, mappings);
    Node* node = scene_->CreateChild("Chain");
    node->SetPosition(Vector3(3, 0, 0));
    auto* model = node->CreateComponent<AnimatedModel>();
    model->SetModel(chain);
    ASSERT_EQ(model->GetBatches().size(), mappings.size());
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
        {
            node->GetChild("Mid", true)->SetRotation(Quaternion(0, 0, 40));
            node->GetChild("Tip", true)->SetPosition(Vector3(1, 2, 0));
        }
        FrameInfo frame;
        model->UpdateBatches(frame);
        const std::vector<Matrix3x4> skin = model->GetSkinMatrices();
        for (unsigned g = 0; g < mappings.size(); ++g)
        {
            const SourceBatch& batch = model->GetBatches()[g];
            ASSERT_EQ(batch.geometryType_, GEOM_SKINNED);
            ASSERT_EQ(batch.numWorldTransforms_, mappings[g].size());
            for (unsigned j = 0; j < mappings[g].size(); ++j)
                EXPECT_EQ(batch.worldTransform_[j], skin[mappings[g][j]])
                    << "pass " << pass << ", geometry " << g << ", matrix " << j;
        }
        // And the skin matrices are what the bone nodes say.
        for (unsigned i = 0; i < 3; ++i)
        {
            const Bone* bone = model->GetSkeleton().GetBone(i);
            EXPECT_EQ(skin[i], bone->node_->GetWorldTransform() * bone->offsetMatrix_) << bone->name_;
        }
    }
}

} // namespace Kelo::Test
