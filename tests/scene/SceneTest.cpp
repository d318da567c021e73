/*
 * Tests the scene as a whole: id allocation, change detection on attributes, clearing, the order
 * of update events and hooks, and the list of live scenes. Most update tests attach
 * RecordingBehaviour or UpdateOnly, call Update or FixedUpdate, and then read the shared log or
 * the counters. The log is static and also receives Start entries, so tests clear it after setting
 * up their nodes and before the step they examine. Where objects die during an update, WeakPtr is
 * used to observe it.
 */
#include "SceneTestUtils.h"

#include "scene/SceneEvents.h"

namespace Kelo::Test
{

using SceneTest = SceneFixture;

TEST_F(SceneTest, IDRangesByCreationMode)
{
    Node* replicated = scene_->CreateChild("R", REPLICATED);
    Node* local = scene_->CreateChild("L", LOCAL);
    Component* rc = replicated->CreateComponent<TestLight>(REPLICATED);
    // The mode belongs to each component, so a replicated node can hold a local one, with an id
    // from the local range.
    Component* lc = replicated->CreateComponent<TestLight>(LOCAL);

    EXPECT_GE(replicated->GetID(), FIRST_REPLICATED_ID);
    EXPECT_LE(replicated->GetID(), LAST_REPLICATED_ID);
    EXPECT_GE(local->GetID(), FIRST_LOCAL_ID);
    EXPECT_TRUE(replicated->IsReplicated());
    EXPECT_FALSE(local->IsReplicated());
    EXPECT_LE(rc->GetID(), LAST_REPLICATED_ID);
    EXPECT_GE(lc->GetID(), FIRST_LOCAL_ID);
    EXPECT_EQ(scene_->GetNode(replicated->GetID()), replicated);
    EXPECT_EQ(scene_->GetNode(local->GetID()), local);
    EXPECT_EQ(scene_->GetComponent(lc->GetID()), lc);

    // Explicit ids are honoured; a taken one is replaced by a free one.
    Node* explicitNode = scene_->CreateChild("E", REPLICATED, 500);
    EXPECT_EQ(explicitNode->GetID(), 500u);
    // The clash must be settled against the newcomer: the first holder keeps 500 and stays the one
    // found under it.
    Node* clash = scene_->CreateChild("C", REPLICATED, 500);
    EXPECT_NE(clash->GetID(), 500u);
    EXPECT_EQ(scene_->GetNode(500), explicitNode);
    // The id carries the mode even when the caller asked otherwise.
    EXPECT_FALSE(scene_->CreateChild("X", REPLICATED, FIRST_LOCAL_ID + 77)->IsReplicated());
}

// What replication compares at every update: an attribute read into the value held from before
// reports a change exactly when there is one, for every kind of accessor.
TEST_F(SceneTest, AttributesReadIntoAHeldValueOnlyWhenTheyChanged)
{
    Node* node = scene_->CreateChild("Lamp");
    auto* light = node->CreateComponent<TestLight>();
    light->SetColor(Color(0.5f, 0.25f, 1.0f));
    struct Case
    {
        // Held by the common base class, so that one table can cover a component and a node.
        Serializable* object;
        const char* attribute;
        std::function<void()> change;
    };
    // The rows cover a getter and setter pair, a plain member, an enum, a flag from the base
    // class, a string and a node transform. Each change must set a value that differs from the
    // current one, or the second read would rightly report nothing.
    const std::vector<Case> cases = {
        {light, "Color", [&] { light->SetColor(Color(1.0f, 0.0f, 0.0f)); }},
        {light, "Range", [&] { light->range_ = 4.0f; }},
        {light, "Light Type", [&] { light->lightType_ = TLT_SPOT; }},
        {light, "Is Enabled", [&] { light->SetEnabled(false); }},
        {node, "Name", [&] { node->SetName("Lantern with a name longer than a short string"); }},
        {node, "Position", [&] { node->SetPosition(Vector3(1, 2, 3)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        const int index = c.object->GetAttributeIndex(c.attribute);
        // A missing attribute gives an index that must not reach the subscript below, so the test
        // stops here.
        ASSERT_GE(index, 0);
        const AttributeAccessor& accessor = *(*c.object->GetAttributes())[static_cast<unsigned>(index)].accessor_;
        // Starting with a value of another type makes the first read count as a change whatever
        // the attribute currently holds.
        Variant held(12345u); // another type
        EXPECT_TRUE(accessor.GetIfChanged(c.object, held));
        EXPECT_EQ(held, c.object->GetAttribute(static_cast<unsigned>(index)));
        // Nothing happened between the two reads, so reporting a change here would mean that the
        // held value was not stored properly or is compared wrongly.
        EXPECT_FALSE(accessor.GetIfChanged(c.object, held));
        c.change();
        EXPECT_TRUE(accessor.GetIfChanged(c.object, held));
        EXPECT_EQ(held, c.object->GetAttribute(static_cast<unsigned>(index)));
        EXPECT_FALSE(accessor.GetIfChanged(c.object, held));
    }
}

TEST_F(SceneTest, ClearKeepsTheSceneAndCanSpareLocalContent)
{
    Node* replicated = scene_->CreateChild("R", REPLICATED);
    replicated->CreateChild("RChild", REPLICATED);
    Node* local = scene_->CreateChild("L", LOCAL);
    scene_->CreateComponent<TestLight>(LOCAL);
    scene_->CreateComponent<TestLight>(REPLICATED);
    scene_->SetName("Main");
    // The full Clear below destroys the node, so its id has to be read while the pointer is still
    // valid.
    unsigned localID = local->GetID();

    // The first flag removes replicated content and the second, false here, spares local content.
    // RChild goes with its parent, leaving one node and one component, and the scene keeps its
    // name.
    scene_->Clear(true, false);
    EXPECT_EQ(scene_->GetNumChildren(), 1u);
    EXPECT_EQ(scene_->GetChild(0u), local);
    EXPECT_EQ(scene_->GetNode(localID), local);
    EXPECT_EQ(scene_->GetNumComponents(), 1u);
    EXPECT_EQ(scene_->GetName(), "Main");

    scene_->Clear();
    EXPECT_EQ(scene_->GetNumChildren(), 0u);
    EXPECT_EQ(scene_->GetNumComponents(), 0u);
    EXPECT_EQ(scene_->GetNode(localID), nullptr);
    EXPECT_EQ(scene_->GetName(), "");
    // The scene itself stays registered and usable; ids start over.
    EXPECT_EQ(scene_->GetNode(scene_->GetID()), scene_.Get());
    Node* fresh = scene_->CreateChild("Fresh");
    // Replicated numbering continues right after the scene's own id, since the scene is the only
    // thing still registered.
    EXPECT_EQ(fresh->GetID(), scene_->GetID() + 1);
    EXPECT_EQ(scene_->CreateChild("FreshLocal", LOCAL)->GetID(), FIRST_LOCAL_ID);
}

TEST_F(SceneTest, UpdateOrderOfEventsAndHooks)
{
    auto& log = RecordingBehaviour::Log();
    SharedPtr<Object> receiver(new Object(context_));
    float seenStep = 0.0f;
    receiver->SubscribeToEvent(scene_, E_SCENEUPDATE, [&](StringHash, VariantMap& data) {
        log.push_back("E_SCENEUPDATE");
        // The step in the event is already scaled: 0.25 s at time scale 2 arrives as 0.5, the same
        // value the hooks and the elapsed time get.
        seenStep = data[SceneUpdate::P_TIMESTEP].GetFloat();
        EXPECT_EQ(data[SceneUpdate::P_SCENE].GetPtr(), scene_.Get());
    });
    receiver->SubscribeToEvent(scene_, E_ATTRIBUTEANIMATIONUPDATE,
                               [&](StringHash, VariantMap&) { log.push_back("E_ATTRIBUTEANIMATIONUPDATE"); });
    receiver->SubscribeToEvent(scene_, E_SCENESUBSYSTEMUPDATE,
                               [&](StringHash, VariantMap&) { log.push_back("E_SCENESUBSYSTEMUPDATE"); });
    receiver->SubscribeToEvent(scene_, E_SCENEPOSTUPDATE,
                               [&](StringHash, VariantMap&) { log.push_back("E_SCENEPOSTUPDATE"); });

    auto* a = scene_->CreateChild("A")->CreateComponent<RecordingBehaviour>();
    a->tag_ = "a";
    auto* b = scene_->CreateChild("B")->CreateComponent<RecordingBehaviour>();
    b->tag_ = "b";
    // Creating the two behaviours logged their Start calls, which are not part of the order under
    // test.
    log.clear();

    scene_->SetTimeScale(2.0f);
    scene_->Update(0.25f);
    // Update hooks run right after E_SCENEUPDATE and PostUpdate hooks after E_SCENEPOSTUPDATE,
    // with the animation and subsystem events in between. Within one hook the behaviours run in
    // the order they were created.
    EXPECT_EQ(log, (std::vector<std::string>{"E_SCENEUPDATE", "Update a", "Update b", "E_ATTRIBUTEANIMATIONUPDATE",
                                             "E_SCENESUBSYSTEMUPDATE", "E_SCENEPOSTUPDATE", "PostUpdate a",
                                             "PostUpdate b"}));
    EXPECT_FLOAT_EQ(seenStep, 0.5f);
    EXPECT_FLOAT_EQ(a->lastStep_, 0.5f);
    EXPECT_FLOAT_EQ(scene_->GetElapsedTime(), 0.5f);

    log.clear();
    scene_->FixedUpdate(1.0f / 60.0f);
    // The fixed step runs only its own hook; no Update or PostUpdate entry may appear.
    EXPECT_EQ(log, (std::vector<std::string>{"FixedUpdate a", "FixedUpdate b"}));
}

TEST_F(SceneTest, StartRunsInsideCreateComponent)
{
    auto& log = RecordingBehaviour::Log();
    log.clear();
    Node* node = scene_->CreateChild();
    auto* b = node->CreateComponent<RecordingBehaviour>();
    ASSERT_EQ(log.size(), 1u);
    // The tag is still empty while CreateComponent runs, so the entry ends in a space.
    EXPECT_EQ(log[0], "Start ");
    // A value set right after attaching stands.
    b->counter_ = 7;
    scene_->Update(0.1f);
    // Start sets counter_ to 0, so a Start delayed until the first update would wipe out the 7.
    EXPECT_EQ(b->counter_, 7);

    // Start also runs on a node outside any scene, and only once.
    SharedPtr<Node> loose(new Node(context_));
    auto* c = loose->CreateComponent<RecordingBehaviour>();
    EXPECT_EQ(log.back(), "Start ");
    size_t count = log.size();
    scene_->AddChild(loose);
    // Joining a scene must not log anything, because this behaviour has already been started on
    // the loose node.
    EXPECT_EQ(log.size(), count);
    scene_->Update(0.1f);
    // Although it was created outside a scene, the behaviour takes part in updates once its node
    // has joined.
    EXPECT_EQ(c->updates_, 1);
}

TEST_F(SceneTest, OnlyOverriddenHooksStayInTheUpdate)
{
    UpdateOnly* u = scene_->CreateChild()->CreateComponent<UpdateOnly>();
    // The mask starts full and shrinks only when the hooks are first run, so it has to be read
    // before any update.
    EXPECT_EQ(u->GetUpdateEventMask(), static_cast<unsigned>(USE_ALL));
    scene_->Update(0.1f);
    scene_->FixedUpdate(0.1f);
    scene_->FixedPostUpdate(0.1f);
    EXPECT_EQ(u->updates_, 1);
    // Update covers the two per-frame hooks and the other two calls the fixed ones. After one
    // round only the overridden hook keeps its bit.
    EXPECT_EQ(u->GetUpdateEventMask(), static_cast<unsigned>(USE_UPDATE));
}

TEST_F(SceneTest, RemovalDuringUpdateIsSafe)
{
    std::vector<RecordingBehaviour*> behaviours;
    for (int i = 0; i < 6; ++i)
    {
        auto* b = scene_->CreateChild("N" + std::to_string(i))->CreateComponent<RecordingBehaviour>();
        b->tag_ = std::to_string(i);
        behaviours.push_back(b);
    }
    // Both behaviours are destroyed during the update, after which the raw pointers in the vector
    // dangle; only these weak ones may be asked about them.
    WeakPtr<RecordingBehaviour> victim(behaviours[3]);
    WeakPtr<RecordingBehaviour> self(behaviours[1]);
    // 1 removes its own node, 2 removes node 3 (later in the list) and adds a new behaviour.
    behaviours[1]->onUpdate_ = [](RecordingBehaviour* b) { b->GetNode()->Remove(); };
    behaviours[2]->onUpdate_ = [this](RecordingBehaviour* b) {
        b->GetScene()->GetChild("N3")->Remove();
        auto* added = scene_->CreateChild("Added")->CreateComponent<RecordingBehaviour>();
        added->tag_ = "added";
        // The callback runs once only: in the second frame N3 no longer exists and the lookup
        // would give no node to remove.
        b->onUpdate_ = nullptr;
    };
    auto& log = RecordingBehaviour::Log();
    log.clear();
    scene_->Update(0.1f);

    EXPECT_TRUE(self.Expired());
    EXPECT_TRUE(victim.Expired());
    std::vector<std::string> updates;
    // The prefix test keeps "Update" lines and drops "PostUpdate" and "Start", the latter logged
    // by the behaviour that is added mid-update.
    for (const std::string& line : log)
        if (line.rfind("Update", 0) == 0)
            updates.push_back(line);
    // 3 is skipped; the behaviour added mid-update starts running next frame.
    EXPECT_EQ(updates, (std::vector<std::string>{"Update 0", "Update 1", "Update 2", "Update 4", "Update 5"}));

    log.clear();
    scene_->Update(0.1f);
    updates.clear();
    for (const std::string& line : log)
        if (line.rfind("Update", 0) == 0)
            updates.push_back(line);
    // Survivors keep their relative order and the new behaviour comes last.
    EXPECT_EQ(updates, (std::vector<std::string>{"Update 0", "Update 2", "Update 4", "Update 5", "Update added"}));
}

TEST_F(SceneTest, RemovingComponentsFromEventHandlersDuringUpdate)
{
    Node* node = scene_->CreateChild();
    WeakPtr<UpdateOnly> u(node->CreateComponent<UpdateOnly>());
    SharedPtr<Object> receiver(new Object(context_));
    // This event is sent before the Update hooks run, so the component vanishes between the start
    // of the update and its own turn.
    receiver->SubscribeToEvent(scene_, E_SCENEUPDATE, [&](StringHash, VariantMap&) { node->RemoveAllComponents(); });
    scene_->Update(0.1f);
    EXPECT_TRUE(u.Expired());
}

TEST_F(SceneTest, RegistryOfLiveScenes)
{
    SharedPtr<Scene> second(new Scene(context_));
    auto* a = scene_->CreateChild()->CreateComponent<UpdateOnly>();
    auto* b = second->CreateChild()->CreateComponent<UpdateOnly>();
    second->SetUpdateEnabled(false);

    std::vector<WeakPtr<Scene>> scenes = Scene::GetScenes(context_);
    // The size is asserted because the first element is read next. That element is the fixture's
    // scene, created before second.
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0].Get(), scene_.Get());
    Scene::UpdateAll(context_, 0.1f);
    EXPECT_EQ(a->updates_, 1);
    // UpdateAll visits every live scene but leaves out the one whose updates are switched off.
    EXPECT_EQ(b->updates_, 0);

    // This drops the last strong reference. The weak pointers in scenes do not keep the scene
    // alive, so it must leave the registry, and b must not be used from here on.
    second.Reset();
    EXPECT_EQ(Scene::GetScenes(context_).size(), 1u);
}

} // namespace Kelo::Test
