/*
 * Exercises scene nodes through the shared fixture: local and world transforms, hierarchy,
 * components, variables, enabled state, events and ids. The tests build small trees under scene_,
 * or a loose node, change something and check what can be read back elsewhere in the tree. A
 * node's world transform is cached and brought up to date when it is read, so several tests depend
 * on which reads come before a change. CreateChild and CreateComponent hand out raw pointers that
 * own nothing; what they point to lives only as long as the tree or a SharedPtr holds it.
 */
#include "SceneTestUtils.h"

#include "scene/SceneEvents.h"

#include <functional>

namespace Kelo::Test
{

using NodeTest = SceneFixture;

TEST_F(NodeTest, WorldTransformFollowsTheHierarchy)
{
    Node* parent = scene_->CreateChild("Parent");
    // The child's offset (0, 0, 1) is scaled to (0, 0, 2), turned by yaw 90 to (2, 0, 0) and then
    // added to the parent's (10, 0, 0), which gives the (12, 0, 0) expected below.
    parent->SetTransform(Vector3(10.0f, 0.0f, 0.0f), Quaternion(0.0f, 90.0f, 0.0f), 2.0f);
    Node* child = parent->CreateChild("Child");
    child->SetPosition(Vector3(0.0f, 0.0f, 1.0f));

    // Yaw 90 turns forward into right; scale 2 doubles the offset.
    EXPECT_TRUE(child->GetWorldPosition().Equals(Vector3(12.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(child->GetWorldDirection().Equals(Vector3::RIGHT));
    EXPECT_TRUE(child->GetWorldScale().Equals(Vector3(2.0f, 2.0f, 2.0f)));

    // Moving the parent updates the cached child transform.
    parent->SetPosition(Vector3::ZERO);
    // The reads above left the child's cache clean, so this fails if a parent's move does not
    // reach descendants. Only the offset (2, 0, 0) remains now that the parent is at the origin.
    EXPECT_TRUE(child->GetWorldPosition().Equals(Vector3(2.0f, 0.0f, 0.0f)));

    Vector3 p(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(child->WorldToLocal(child->LocalToWorld(p)).Equals(p, 1e-4f));
    // With w = 0 the vector is a direction: rotation and scale apply but translation does not. As
    // a point, the same input would give (4, 0, 0), because the child itself sits at (2, 0, 0).
    EXPECT_TRUE(child->LocalToWorld(Vector4(0.0f, 0.0f, 1.0f, 0.0f)).Equals(Vector3(2.0f, 0.0f, 0.0f)));
}

TEST_F(NodeTest, SetWorldTransformUnderATransformedParent)
{
    Node* parent = scene_->CreateChild();
    // Rotation combined with a different scale on each axis makes the world setters undo a full
    // parent transform; an inverse that skipped or misordered a part would miss the targets below.
    parent->SetTransform(Vector3(5.0f, 1.0f, -2.0f), Quaternion(30.0f, 60.0f, 10.0f), Vector3(2.0f, 3.0f, 4.0f));
    Node* child = parent->CreateChild();
    // Position is set before rotation on purpose to be checked after both: turning a node about
    // its own origin must not disturb the world position already set.
    child->SetWorldPosition(Vector3(1.0f, 2.0f, 3.0f));
    child->SetWorldRotation(Quaternion(0.0f, 45.0f, 0.0f));
    EXPECT_TRUE(child->GetWorldPosition().Equals(Vector3(1.0f, 2.0f, 3.0f), 1e-4f));
    EXPECT_TRUE(child->GetWorldRotation().Equals(Quaternion(0.0f, 45.0f, 0.0f), 1e-4f));

    // SetParent keeps the world transform, AddChild keeps the local one.
    Node* other = scene_->CreateChild();
    other->SetPosition(Vector3(100.0f, 0.0f, 0.0f));
    child->SetParent(other);
    EXPECT_EQ(child->GetParent(), other);
    // The new parent has only a translation, so the child's local x becomes 1 - 100 = -99. The
    // tolerance is wider than above because the position has now gone through a second conversion.
    EXPECT_TRUE(child->GetWorldPosition().Equals(Vector3(1.0f, 2.0f, 3.0f), 1e-3f));
}

TEST_F(NodeTest, RelativeTransformsInEachSpace)
{
    Node* parent = scene_->CreateChild();
    parent->SetRotation(Quaternion(0.0f, 90.0f, 0.0f));
    Node* node = parent->CreateChild();
    // Parent and node each yaw by 90, so local, parent and world forward are three different world
    // directions, and mixing up two spaces cannot pass unnoticed.
    node->SetRotation(Quaternion(0.0f, 90.0f, 0.0f));

    struct Case
    {
        TransformSpace space;
        Vector3 expectedWorld;
    } cases[] = {
        // Local forward: yaw 180 in total, so world back.
        {TS_LOCAL, Vector3::BACK},
        // Parent forward: the parent's yaw 90 makes it world right.
        {TS_PARENT, Vector3::RIGHT},
        {TS_WORLD, Vector3::FORWARD},
    };
    for (const Case& c : cases)
    {
        // Each case starts again from the parent's origin, which is also the world origin, so the
        // world position afterwards is exactly the displacement made by Translate.
        node->SetPosition(Vector3::ZERO);
        node->Translate(Vector3::FORWARD, c.space);
        EXPECT_TRUE(node->GetWorldPosition().Equals(c.expectedWorld, 1e-5f)) << "space " << c.space;
    }

    // Yaw in world space about world up: from world back (yaw 180) to yaw 270 facing left.
    node->SetRotation(Quaternion(0.0f, 90.0f, 0.0f));
    node->Yaw(90.0f, TS_WORLD);
    EXPECT_TRUE(node->GetWorldDirection().Equals(Vector3::LEFT, 1e-5f));
    // Pitch in local space: nose down.
    node->SetRotation(Quaternion::IDENTITY);
    // The parent's yaw of 90 still applies here, but a pitch of 90 about the node's own right axis
    // ends at world down whatever the yaw is.
    node->Pitch(90.0f);
    EXPECT_TRUE(node->GetWorldDirection().Equals(Vector3::DOWN, 1e-5f));
}

TEST_F(NodeTest, LookAtAndSetDirection)
{
    Node* node = scene_->CreateChild();
    node->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    // The target is at the node's own height of 5, so the view direction is horizontal and the up
    // vector must stay at world up.
    EXPECT_TRUE(node->LookAt(Vector3(10.0f, 5.0f, 0.0f)));
    EXPECT_TRUE(node->GetWorldDirection().Equals(Vector3::RIGHT, 1e-5f));
    EXPECT_TRUE(node->GetWorldUp().Equals(Vector3::UP, 1e-5f));
    // A target at the node's own position changes nothing.
    Quaternion before = node->GetRotation();
    EXPECT_FALSE(node->LookAt(Vector3(0.0f, 5.0f, 0.0f)));
    // Compared with EXPECT_EQ instead of a tolerance: a refused LookAt must leave the stored
    // rotation alone, not write back a nearly equal one.
    EXPECT_EQ(node->GetRotation(), before);

    // The direction need not be unit length.
    node->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    // The input has length sqrt(0.36 + 1 + 0.64), about 1.414, so the direction read back is about
    // (0.424, -0.707, 0.566).
    EXPECT_TRUE(node->GetDirection().Equals(Vector3(0.6f, -1.0f, 0.8f).Normalized(), 1e-5f));
    before = node->GetRotation();
    node->SetDirection(Vector3::ZERO);
    // A zero vector has no direction to turn to, so the rotation set from the previous direction
    // must remain.
    EXPECT_EQ(node->GetRotation(), before);
}

TEST_F(NodeTest, WorldRotationFollowsEveryChangeWhateverWasReadBefore)
{
    Node* grandparent = scene_->CreateChild();
    Node* parent = grandparent->CreateChild();
    Node* child = parent->CreateChild();
    grandparent->SetRotation(Quaternion(10.0f, 20.0f, 30.0f));
    parent->SetRotation(Quaternion(-40.0f, 5.0f, 15.0f));
    child->SetRotation(Quaternion(25.0f, -60.0f, 5.0f));

    // What was read before the change decides which caches are clean when it comes.
    enum Read
    {
        NOTHING,
        CHILD_MATRIX,
        CHILD_ROTATION,
        PARENT_ROTATION,
    };
    // The cases run in order on the same three nodes and their changes add up: the scene root
    // turned by the fourth case is what the fifth turns back, and the last one reparents the child
    // as the others left it.
    struct Case
    {
        const char* name;
        Read before;
        std::function<void()> change;
    } cases[] = {
        {"parent turns after the child's matrix was read", CHILD_MATRIX,
         [&] { parent->SetRotation(Quaternion(0.0f, 90.0f, 0.0f)); }},
        {"grandparent turns after the child's rotation was read", CHILD_ROTATION,
         [&] { grandparent->Rotate(Quaternion(5.0f, 0.0f, 0.0f)); }},
        {"child turns after the parent's rotation was read", PARENT_ROTATION,
         [&] { child->SetRotation(Quaternion(0.0f, 0.0f, 45.0f)); }},
        {"the scene root turns, so its children compose with it", CHILD_ROTATION,
         [&] { scene_->SetRotation(Quaternion(0.0f, 30.0f, 0.0f)); }},
        {"the scene root turns back to the identity", CHILD_MATRIX, [&] { scene_->SetRotation(Quaternion::IDENTITY); }},
        {"the child moves to the grandparent", NOTHING, [&] { child->SetParent(grandparent); }},
    };
    for (const Case& c : cases)
    {
        // Every pass ends by reading the child's world rotation and matrix, so from the second
        // case on these reads come on top of caches filled by the checks of the case before.
        if (c.before == CHILD_MATRIX)
            child->GetWorldTransform();
        else if (c.before == CHILD_ROTATION)
            child->GetWorldRotation();
        else if (c.before == PARENT_ROTATION)
            parent->GetWorldRotation();
        c.change();
        // The chain of local rotations, scene root included.
        Quaternion expected = child->GetRotation();
        // Walking up from the child multiplies each ancestor on the left, giving root *
        // grandparent * parent * child. The walk follows GetParent, so after the last case the
        // former parent drops out by itself.
        for (Node* n = child->GetParent(); n; n = n->GetParent())
            expected = n->GetRotation() * expected;
        EXPECT_TRUE(child->GetWorldRotation().Equals(expected, 1e-5f)) << c.name;
        const Quaternion fromMatrix = child->GetWorldTransform().Rotation();
        // The rotation is also compared with the one taken from the world matrix, so the two ways
        // of reading it cannot drift apart. q and -q are the same rotation and a matrix does not
        // record the sign, so the comparison is one of rotations.
        EXPECT_TRUE(child->GetWorldRotation().EqualsRotation(fromMatrix, 1e-4f)) << c.name;
    }
}

TEST_F(NodeTest, MovesReachListenersAndDescendantsOnce)
{
    Node* parent = scene_->CreateChild();
    Node* child = parent->CreateChild();
    TestLight* light = child->CreateComponent<TestLight>();
    child->AddListener(light);
    // Creating the component and adding the listener may already have marked the node dirty, so
    // the checks count from here and not from zero.
    int initial = light->dirtyCount_;
    // Reading the transform makes the child clean. Without this the first move below would find it
    // already dirty and notify nobody.
    child->GetWorldTransform();

    parent->SetPosition(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(light->dirtyCount_, initial + 1);
    EXPECT_TRUE(child->IsDirty());
    // Already dirty: a second move before anyone looked does not notify again.
    parent->SetPosition(Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(light->dirtyCount_, initial + 1);
    // This read has two jobs: it shows that the second, silent move was not lost, and it cleans
    // the child so that the next move notifies again.
    EXPECT_TRUE(child->GetWorldPosition().Equals(Vector3(2.0f, 0.0f, 0.0f)));
    parent->Translate(Vector3::UP);
    EXPECT_EQ(light->dirtyCount_, initial + 2);

    // A listener that dies with its own node is dropped, not called.
    Node* other = scene_->CreateChild();
    TestLight* remote = other->CreateComponent<TestLight>();
    child->AddListener(remote);
    // Removing the node destroys remote while child still has it as a listener. The pointer must
    // not be used after this line.
    other->Remove();
    // The child is still dirty from the last Translate, so it is read once more; otherwise the
    // next move would not go through the listeners at all.
    child->GetWorldTransform();
    parent->Translate(Vector3::UP);
    EXPECT_TRUE(child->IsDirty());
    EXPECT_EQ(light->dirtyCount_, initial + 3);
}

TEST_F(NodeTest, ChildrenByExactNameAndRecursion)
{
    Node* a = scene_->CreateChild("Mushroom");
    Node* b = a->CreateChild("Cap");
    Node* c = scene_->CreateChild("Box");
    EXPECT_EQ(scene_->GetChild("Mushroom"), a);
    EXPECT_EQ(scene_->GetChild("mushroom"), nullptr);
    EXPECT_EQ(scene_->GetChild("Cap"), nullptr);
    EXPECT_EQ(scene_->GetChild("Cap", true), b);
    // The order is depth first: b, nested under a, comes before a's sibling c. A breadth-first
    // walk would give a, c, b.
    EXPECT_EQ(scene_->GetChildren(true), (std::vector<Node*>{a, b, c}));
    EXPECT_EQ(scene_->GetNumChildren(true), 3u);
    b->SetName("Stem");
    EXPECT_EQ(scene_->GetChild("Stem", true), b);

    // A node cannot be put under its own descendant.
    b->AddChild(a);
    // Accepting the call would cut a and b off from the scene in a cycle that own each other, so
    // both parent links are checked to be as before.
    EXPECT_EQ(a->GetParent(), scene_.Get());
    EXPECT_EQ(b->GetParent(), a);
}

TEST_F(NodeTest, ComponentsBySubclassAndRemoval)
{
    Node* node = scene_->CreateChild();
    Rotator* rotator = node->CreateComponent<Rotator>();
    TestLight* light = node->CreateComponent<TestLight>();
    Node* child = node->CreateChild();
    TestLight* childLight = child->CreateComponent<TestLight>();

    EXPECT_EQ(node->GetComponent<Rotator>(), rotator);
    // A lookup by base class finds a derived component: Rotator is a LogicComponent, while
    // TestLight derives directly from Component and does not match.
    EXPECT_EQ(node->GetComponent<LogicComponent>(), rotator);
    EXPECT_EQ(node->GetComponents<TestLight>(true), (std::vector<TestLight*>{light, childLight}));
    EXPECT_EQ(scene_->GetChildrenWithComponent<TestLight>(true), (std::vector<Node*>{node, child}));
    // Asked on a component, the lookup searches the node it is attached to, so siblings can find
    // each other.
    EXPECT_EQ(light->GetComponent<Rotator>(), rotator);
    EXPECT_EQ(node->GetOrCreateComponent<TestLight>(), light);

    // The raw pointer dangles once the component is removed, so a weak pointer is needed to see
    // that it was really destroyed and not just detached.
    WeakPtr<Rotator> weak(rotator);
    node->RemoveComponent<Rotator>();
    EXPECT_TRUE(weak.Expired());
    EXPECT_EQ(node->GetComponent<Rotator>(), nullptr);
    light->Remove();
    // Only the node's own components count; childLight is still attached to the child.
    EXPECT_EQ(node->GetNumComponents(), 0u);
}

TEST_F(NodeTest, VariablesByHash)
{
    Node* node = scene_->CreateChild();
    node->SetVar("Health", 42);
    // Stored under an explicit hash and read back below by plain name, so both forms must lead to
    // the same key.
    node->SetVar(StringHash("Label"), std::string("x"));
    EXPECT_EQ(node->GetVar("Health").GetInt(), 42);
    EXPECT_EQ(node->GetVar("Label").GetString(), "x");
    EXPECT_TRUE(node->GetVar("Missing").IsEmpty());
    // Checked after the lookup of "Missing", so a getter that inserted an empty entry would show
    // up here as 3.
    EXPECT_EQ(node->GetVars().size(), 2u);
}

TEST_F(NodeTest, EnabledStateSilencesComponentsAndDeepEnableRestores)
{
    Node* parent = scene_->CreateChild();
    Node* a = parent->CreateChild();
    Node* b = parent->CreateChild();
    // b is disabled on its own before the deep disable, so that the reset has two different states
    // to restore: a enabled, b disabled.
    b->SetEnabled(false);
    UpdateOnly* behaviour = a->CreateComponent<UpdateOnly>();

    a->SetEnabled(false);
    EXPECT_FALSE(behaviour->IsEnabledEffective());
    scene_->Update(0.1f);
    // The component's own flag was never touched; it is the disabled node that keeps it out of the
    // update.
    EXPECT_EQ(behaviour->updates_, 0);
    a->SetEnabled(true);
    scene_->Update(0.1f);
    EXPECT_EQ(behaviour->updates_, 1);

    parent->SetDeepEnabled(false);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_FALSE(b->IsEnabled());
    parent->ResetDeepEnabled();
    EXPECT_TRUE(parent->IsEnabled());
    EXPECT_TRUE(a->IsEnabled());
    // b was disabled by itself before and stays so.
    EXPECT_FALSE(b->IsEnabled());

    // Unlike ResetDeepEnabled, this overwrites each node's own flag, so b is enabled as well.
    parent->SetEnabledRecursive(true);
    EXPECT_TRUE(b->IsEnabled());
}

TEST_F(NodeTest, SceneEventsForNodesAndComponents)
{
    std::vector<std::string> events;
    // Declared after events, so it is released before the vector its handlers write to.
    SharedPtr<Object> receiver(new Object(context_));
    auto record = [&](const char* what) {
        return [&events, what](StringHash, VariantMap& data) {
            // All five events are read through the key of NodeAdded, so each of them has to carry
            // its node under that same key. The name is taken when the event arrives, which is why
            // the removals below report "B".
            Node* node = static_cast<Node*>(data[NodeAdded::P_NODE].GetPtr());
            events.push_back(std::string(what) + " " + (node ? node->GetName() : "?"));
        };
    };
    receiver->SubscribeToEvent(scene_, E_NODEADDED, record("added"));
    receiver->SubscribeToEvent(scene_, E_NODEREMOVED, record("removed"));
    receiver->SubscribeToEvent(scene_, E_COMPONENTADDED, record("component+"));
    receiver->SubscribeToEvent(scene_, E_COMPONENTREMOVED, record("component-"));
    receiver->SubscribeToEvent(scene_, E_NODENAMECHANGED, record("renamed"));

    Node* node = scene_->CreateChild("A");
    TestLight* light = node->CreateComponent<TestLight>();
    node->SetName("B");
    light->Remove();
    node->Remove();
    EXPECT_EQ(events, (std::vector<std::string>{"added A", "component+ A", "renamed B", "component- B", "removed B"}));
}

TEST_F(NodeTest, NodesOutsideASceneWorkAndJoinWithIDs)
{
    // No parent holds this node, so the SharedPtr is its only owner until AddChild, and again
    // after Remove.
    SharedPtr<Node> camera(new Node(context_));
    camera->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    TestLight* light = camera->CreateComponent<TestLight>();
    EXPECT_EQ(camera->GetScene(), nullptr);
    EXPECT_EQ(camera->GetID(), 0u);
    EXPECT_TRUE(camera->GetWorldPosition().Equals(Vector3(0.0f, 5.0f, 0.0f)));

    scene_->AddChild(camera);
    EXPECT_EQ(camera->GetScene(), scene_.Get());
    EXPECT_NE(camera->GetID(), 0u);
    EXPECT_EQ(scene_->GetNode(camera->GetID()), camera.Get());
    EXPECT_EQ(scene_->GetComponent(light->GetID()), light);

    // The id is kept in a local so that the old id can still be looked up once the node has left
    // the scene.
    unsigned id = camera->GetID();
    camera->Remove();
    EXPECT_EQ(scene_->GetNode(id), nullptr);
    EXPECT_EQ(camera->GetScene(), nullptr);
    // The light is still alive because camera owns its node; leaving the scene must clear the
    // scene pointer of the components too.
    EXPECT_EQ(light->GetScene(), nullptr);
}

} // namespace Kelo::Test
