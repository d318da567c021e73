/*
 * Checks the physics world through a running scene: how frame time turns into fixed steps, how
 * nodes and bodies pass transforms to each other, which collision events come out, and what debug
 * drawing and ray casts report. A test builds bodies with the fixture's helpers, advances the
 * scene and compares the outcome with values worked out by hand. StepLogBehaviour and the event
 * recorders can write to one log, which shows the order inside a step. Where a test repeats its
 * whole set-up, it first clears the scene's children or rebuilds the fixture, so one case does not
 * disturb the next.
 */
#include "PhysicsTestUtils.h"

#include "math/Ray.h"
#include "render/DebugRenderer.h"
#include "scene/DebugDraw.h"

#include <cmath>

namespace Kelo::Test
{

/// Writes the order of the fixed hooks into a shared log.
class StepLogBehaviour : public LogicComponent
{
    KELO_OBJECT(StepLogBehaviour, LogicComponent);

public:
    explicit StepLogBehaviour(Context* context) : LogicComponent(context) {}
    void FixedUpdate(float timeStep) override
    {
        // Logs the step length in units of 1/600 s, rounded so float error cannot change the text:
        // 1/60 s becomes "fixed 10".
        log_->push_back("fixed " + std::to_string(std::lround(timeStep * 600)));
    }
    void FixedPostUpdate(float timeStep) override
    {
        (void)timeStep;
        log_->push_back("fixedpost");
    }
    // Owned by the test, which must set it before the first update, because both hooks write
    // through it without a null check.
    std::vector<std::string>* log_{};
};

/// Takes debug lines without being the renderer's DebugRenderer.
class LineCounter : public Component, public DebugDraw
{
    KELO_OBJECT(LineCounter, Component);

public:
    explicit LineCounter(Context* context) : Component(context) {}
    void AddLine(const Vector3&, const Vector3&, const Color&, bool depthTest) override
    {
        // The conditional picks one of the two counters itself, not a copy of its value, so the
        // increment lands in the member.
        ++(depthTest ? depthLines_ : overlayLines_);
    }
    unsigned depthLines_{0};
    unsigned overlayLines_{0};
};

class PhysicsWorldTest : public PhysicsFixture
{
};

// --- fixed steps ---

TEST_F(PhysicsWorldTest, FixedStepsAccumulateFrameTime)
{
    std::vector<std::string> log;
    auto* behaviour = scene_->CreateChild("Logic")->CreateComponent<StepLogBehaviour>();
    behaviour->log_ = &log;
    // Both recorders listen to this world alone and share the behaviour's log, so one vector holds
    // events and hooks in the order they happened.
    EventRecorder pre(context_, E_PHYSICSPRESTEP, world_);
    EventRecorder post(context_, E_PHYSICSPOSTSTEP, world_);
    pre.onEvent_ = [&](VariantMap& data)
    {
        EXPECT_FLOAT_EQ(data[PhysicsPreStep::P_TIMESTEP].GetFloat(), STEP);
        log.push_back("pre");
    };
    post.onEvent_ = [&](VariantMap&) { log.push_back("post"); };

    // A frame of 1/30 s holds two steps, each: pre-step, fixed update, simulation, post-step.
    scene_->Update(1.0f / 30.0f);
    EXPECT_EQ(world_->GetNumStepsLastUpdate(), 2u);
    const std::vector<std::string> twoSteps = {"pre", "fixed 10", "post", "fixedpost",
                                               "pre", "fixed 10", "post", "fixedpost"};
    EXPECT_EQ(log, twoSteps);

    // Frames of 1/240 s: nothing until a whole step has accumulated.
    log.clear();
    // Three frames add up to 3/240 = 0.0125 s, short of the 1/60 = 0.0167 s a step needs. The
    // fourth brings the sum to 4/240 = 1/60, which runs one step and leaves nothing over.
    for (int i = 0; i < 3; ++i)
    {
        scene_->Update(1.0f / 240.0f);
        EXPECT_EQ(world_->GetNumStepsLastUpdate(), 0u) << "frame " << i;
    }
    EXPECT_TRUE(log.empty());
    EXPECT_NEAR(world_->GetAccumulator(), 3.0f / 240.0f, 1e-6f);
    scene_->Update(1.0f / 240.0f);
    EXPECT_EQ(world_->GetNumStepsLastUpdate(), 1u);
    // Two steps from the first frame and one from the four short frames make three.
    EXPECT_EQ(pre.count_, 3);
    EXPECT_EQ(post.count_, 3);
    EXPECT_NEAR(world_->GetAccumulator(), 0.0f, 1e-6f);
}

TEST_F(PhysicsWorldTest, SlowFrameIsCappedBySubsteps)
{
    world_->SetMaxSubSteps(3);
    // One second would hold 60 steps at the default rate, so the limit of 3 is what decides the
    // count.
    scene_->Update(1.0f);
    EXPECT_EQ(world_->GetNumStepsLastUpdate(), 3u);
    // The excess is dropped rather than owed to later frames.
    EXPECT_LT(world_->GetAccumulator(), STEP);
    // The leftover is shorter than a step, so one more step's worth of time can complete two steps
    // at the most, not the 57 that were cut off.
    scene_->Update(STEP);
    EXPECT_LE(world_->GetNumStepsLastUpdate(), 2u);

    // At 120 steps per second a frame of 1/60 s holds two steps. Time left from before may add a
    // third, hence the lower bound rather than an exact count.
    world_->SetFps(120);
    scene_->Update(1.0f / 60.0f);
    EXPECT_GE(world_->GetNumStepsLastUpdate(), 2u);
}

TEST_F(PhysicsWorldTest, DisabledWorldDoesNotStep)
{
    // There is no floor, so a single step would already pull the box down; the exact comparison
    // below relies on that.
    Node* box = CreateBox("Box", Vector3(0, 5, 0), 1.0f);
    world_->SetEnabled(false);
    Run(30);
    EXPECT_EQ(world_->GetTotalSteps(), 0u);
    EXPECT_EQ(box->GetPosition(), Vector3(0, 5, 0));
}

// --- bodies and nodes ---

TEST_F(PhysicsWorldTest, WorldCreatedAfterBodiesTakesThemIn)
{
    // The fixture's scene already has a world, so this test needs a second scene, built on the
    // same context, that starts without one.
    SharedPtr<Scene> scene(new Scene(context_));
    Node* floor = CreateFloor(scene);
    Node* box = CreateBox("Box", Vector3(0, 3, 0), 1.0f, 1.0f, scene);
    Run(30, STEP, scene);
    EXPECT_EQ(box->GetPosition(), Vector3(0, 3, 0)) << "nothing moves without a world";

    auto* world = scene->CreateComponent<PhysicsWorld>();
    EXPECT_EQ(world->GetRigidBodies().size(), 2u);
    // The box falls 2.5 units, which takes about 0.7 s, so two seconds leave it time to come to
    // rest with its centre half a unit above the floor.
    Run(120, STEP, scene);
    EXPECT_NEAR(box->GetPosition().y_, 0.5f, 0.03f);

    // Removing the world leaves the bodies where they are; they are not simulated any more.
    world->Remove();
    // Moved well clear of the floor: if something still simulated the box, half a second of
    // gravity would take it down by more than a unit.
    box->SetPosition(Vector3(0, 10, 0));
    Run(30, STEP, scene);
    EXPECT_EQ(box->GetPosition(), Vector3(0, 10, 0));
    EXPECT_FALSE(floor->GetComponent<RigidBody>()->IsInWorld());
}

TEST_F(PhysicsWorldTest, FallingBoxRestsOnScaledFloor)
{
    CreateFloor();
    Node* box = CreateBox("Box", Vector3(0, 3, 0), 1.0f);
    // Four seconds cover the fall and the settling, so the speed check below sees a box at rest
    // and not one still bouncing.
    Run(240);
    // The floor's scale stretches its unit box: its top face is at 0, so the box centre is at 0.5.
    EXPECT_NEAR(box->GetPosition().y_, 0.5f, 0.03f);
    EXPECT_NEAR(box->GetPosition().x_, 0.0f, 1e-3f);
    EXPECT_LT(box->GetComponent<RigidBody>()->GetLinearVelocity().Length(), 0.05f);
}

// Static bodies get their broadphase bounds only when they change, not at every step: each way of
// moving or reshaping one must take its bounds along, or a box dropped where it now is falls
// through and a ray finds nothing.
TEST_F(PhysicsWorldTest, StaticBodyMovedOrReshapedIsMetWhereItNowIs)
{
    struct Case
    {
        // The name serves as the failure trace and also decides, through its text, whether the old
        // place is checked for being empty at the end of the loop.
        const char* name;
        std::function<void(Node* parent, Node* slab)> change;
    };
    // Each change must bring the slab under x = 10, where the ray and the box come down. The moves
    // and the offset shift its 4 units to 8..12; scaling by 6 or resizing to 24 stretches it to
    // -12..12. The top face stays at height 0 throughout.
    const Case cases[] = {
        {"node moved", [](Node*, Node* slab) { slab->SetPosition(Vector3(10, -0.5f, 0)); }},
        {"parent moved", [](Node* parent, Node*) { parent->SetPosition(Vector3(10, 0, 0)); }},
        {"body moved", [](Node*, Node* slab) { slab->GetComponent<RigidBody>()->SetPosition(Vector3(10, -0.5f, 0)); }},
        {"node scaled", [](Node*, Node* slab) { slab->SetScale(Vector3(6, 1, 1)); }},
        {"shape resized", [](Node*, Node* slab) { slab->GetComponent<CollisionShape>()->SetSize(Vector3(24, 1, 4)); }},
        {"shape offset",
         [](Node*, Node* slab) { slab->GetComponent<CollisionShape>()->SetPosition(Vector3(10, 0, 0.5f)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fixture's own hooks are called by hand to give each case a new context, scene and
        // world. Node and world pointers from the case before are invalid after this.
        TearDown();
        SetUp();
        // A 4 x 1 x 4 slab at the origin whose top face lies at 0, given time to settle into the
        // broadphase as an unmoving body. Its shape sits off the body's origin, so the body keeps
        // its compound shape through every change (reshaping then rebuilds in place).
        Node* parent = scene_->CreateChild("Parent");
        Node* slab = parent->CreateChild("Slab");
        slab->SetPosition(Vector3(0, -0.5f, 0));
        slab->CreateComponent<RigidBody>();
        slab->CreateComponent<CollisionShape>()->SetBox(Vector3(4, 1, 4), Vector3(0, 0, 0.5f));
        // Something awake elsewhere, so the steps do real broadphase work.
        CreateBox("Faller", Vector3(-40, 5, 0), 1.0f);
        Run(30);

        // The ray is cast with no update in between, so the change must reach the query without
        // the help of a simulation step.
        c.change(parent, slab);
        PhysicsRaycastResult hit;
        world_->RaycastSingle(hit, Ray(Vector3(10, 5, 0), Vector3::DOWN), 10.0f);
        EXPECT_TRUE(hit.body_ == slab->GetComponent<RigidBody>());
        EXPECT_NEAR(hit.position_.y_, 0.0f, 1e-3f);

        // Starts 1.5 units above its resting height, a fall of about 0.55 s; 90 frames are 1.5 s.
        // If the step still used the old bounds, the box would drop past the slab.
        Node* box = CreateBox("Box", Vector3(10, 2, 0), 1.0f);
        Run(90);
        EXPECT_NEAR(box->GetPosition().y_, 0.5f, 0.05f);
        // The result object still holds the hit from above, so a miss has to clear it for the
        // check below to pass. The new box at x = 10 is out of this ray's way.
        world_->RaycastSingle(hit, Ray(Vector3(0, 5, 0), Vector3::DOWN), 10.0f);
        // Where the slab was there is nothing now (for the moves; a grown slab still covers it).
        if (std::string(c.name).find("moved") != std::string::npos || std::string(c.name) == "shape offset")
        {
            EXPECT_FALSE(hit) << "found " << (hit.body_ ? hit.body_->GetNode()->GetName() : "");
        }
    }
}

// Only moving bodies have their nodes written after a step: a body that changes kind in the world
// must join or leave that set.
TEST_F(PhysicsWorldTest, BodiesChangingKindAreWrittenBackExactlyWhileTheyMove)
{
    // Mass 0 starts the slab as a static body, while the box starts as a moving one. The test then
    // swaps their roles.
    Node* slab = CreateBox("Slab", Vector3(0, 5, 0), 0.0f);
    Node* box = CreateBox("Box", Vector3(5, 5, 0), 1.0f);
    Run(10);
    EXPECT_EQ(slab->GetPosition(), Vector3(0, 5, 0));
    // Ten steps of gravity take off roughly 0.15 units, enough to pass below 4.9.
    EXPECT_LT(box->GetPosition().y_, 4.9f);

    // Given mass the slab falls; made static the box stays where it is shown.
    slab->GetComponent<RigidBody>()->SetMass(1.0f);
    box->GetComponent<RigidBody>()->SetMass(0.0f);
    // Read after the mass change and before the next step, so the exact comparisons below catch
    // even one stray write to the node.
    const Vector3 stopped = box->GetPosition();
    Run(20);
    EXPECT_LT(slab->GetPosition().y_, 4.5f);
    EXPECT_EQ(box->GetPosition(), stopped);

    // Kinematic, the slab follows its node; disabled and enabled again, the box falls again.
    slab->GetComponent<RigidBody>()->SetKinematic(true);
    // For a kinematic body the node leads: the steps that follow must leave this position as set,
    // with no gravity applied and no older body position written back.
    slab->SetPosition(Vector3(0, 8, 0));
    box->GetComponent<RigidBody>()->SetMass(1.0f);
    // The box has mass again but is disabled, so it must hold still until it is enabled, although
    // its kind alone would let it fall.
    box->GetComponent<RigidBody>()->SetEnabled(false);
    Run(10);
    EXPECT_EQ(slab->GetPosition(), Vector3(0, 8, 0));
    EXPECT_EQ(box->GetPosition(), stopped);
    box->GetComponent<RigidBody>()->SetEnabled(true);
    Run(10);
    EXPECT_LT(box->GetPosition().y_, stopped.y_ - 0.1f);
}

// A kinematic body has no mass for Bullet; changing its mass or reshaping it in place must not
// leave it flagged static, which would keep it from meeting static bodies.
TEST_F(PhysicsWorldTest, KinematicBodyKeepsMeetingStaticBodiesAfterMassOrShapeChanges)
{
    struct Case
    {
        const char* change;
        std::function<void(Node*)> apply;
    };
    // The first case changes nothing and shows that the set-up itself produces a touch; without it
    // a failure in the others could not be blamed on the change.
    const std::vector<Case> cases = {
        {"none", [](Node*) {}},
        {"mass changed", [](Node* node) { node->GetComponent<RigidBody>()->SetMass(3.0f); }},
        // The first offset turns the body's shape into a compound, the second changes it in place.
        {"shape offset twice",
         [](Node* node)
         {
             node->GetComponent<CollisionShape>()->SetPosition(Vector3(0.1f, 0, 0));
             node->GetComponent<CollisionShape>()->SetPosition(Vector3(0.2f, 0, 0));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        scene_->RemoveAllChildren();
        Node* floor = CreateFloor();
        Node* platform = CreateBox("Platform", Vector3(0, 10, 0), 1.0f);
        auto* body = platform->GetComponent<RigidBody>();
        // The body was made with mass 1 and becomes kinematic afterwards, so it stays at height 10
        // without support until the node is lowered.
        body->SetKinematic(true);
        body->SetCollisionEventMode(COLLISION_ALWAYS);
        Run(2);
        c.apply(platform);
        Run(2);
        // Lowered into the floor, it must touch it.
        platform->SetPosition(Vector3(0, 0.3f, 0));
        Run(3);
        std::vector<RigidBody*> touching;
        body->GetCollidingBodies(touching);
        // Comparing whole vectors demands that the floor is listed exactly once and that nothing
        // else is.
        EXPECT_EQ(touching, std::vector<RigidBody*>{floor->GetComponent<RigidBody>()});
    }
}

TEST_F(PhysicsWorldTest, NodeMoveTeleportsBodyAndRotationAloneKeepsSimulatedPosition)
{
    Node* box = CreateBox("Box", Vector3(0, 10, 0), 1.0f);
    auto* body = box->GetComponent<RigidBody>();
    Run(10);
    // Sets the node while its body is falling. The next step must start from the new place, and
    // one step of falling costs a few hundredths of a unit at most, hence the bound of 19.9.
    box->SetPosition(Vector3(5, 20, 5));
    Run(1);
    EXPECT_NEAR(body->GetPosition().x_, 5.0f, 1e-4f);
    EXPECT_GT(body->GetPosition().y_, 19.9f);

    // With interpolation the node lags the body; turning the node must not drag the body back.
    scene_->Update(STEP * 0.5f);
    const Vector3 simulated = body->GetPosition();
    // Without a gap between node and body the rest of the test would prove nothing, since writing
    // the node's position back to the body would change nothing.
    ASSERT_GT((box->GetPosition() - simulated).Length(), 1e-4f);
    box->SetRotation(Quaternion(0, 45, 0));
    // Half a step and a quarter make 0.75 of a step, so no step runs. The body's position must
    // therefore be exactly the same, while its rotation has to arrive without one.
    scene_->Update(STEP * 0.25f);
    EXPECT_EQ(world_->GetNumStepsLastUpdate(), 0u);
    EXPECT_EQ(body->GetPosition(), simulated);
    EXPECT_TRUE(body->GetRotation().EqualsRotation(Quaternion(0, 45, 0), 1e-4f));
}

TEST_F(PhysicsWorldTest, InterpolationBlendsBetweenStepsOrShowsTheSimulatedState)
{
    for (bool interpolate : {true, false})
    {
        SCOPED_TRACE(interpolate);
        scene_->RemoveAllChildren();
        world_->SetInterpolation(interpolate);
        // Each pass ends with half a step owed. Left in place, it would shift the timing of the
        // next pass.
        world_->ResetAccumulator();
        Node* box = CreateBox("Box", Vector3(0, 100, 0), 1.0f);
        auto* body = box->GetComponent<RigidBody>();
        // At 6 units per second a step moves the body 6/60 = 0.1 units. Gravity is off, so x is
        // the one coordinate that changes.
        body->SetLinearVelocity(Vector3(6.0f, 0, 0));
        body->SetUseGravity(false);
        scene_->Update(STEP);
        EXPECT_NEAR(body->GetPosition().x_, 0.1f, 1e-5f);
        // Exactly one step has run and no time is owed, so node and body agree in both modes.
        EXPECT_FLOAT_EQ(box->GetPosition().x_, body->GetPosition().x_);
        // Runs one step and leaves half of one. With interpolation the node shows 0.2 + 6 * 0.5/60
        // = 0.25, without it the body's 0.2.
        scene_->Update(STEP * 1.5f);
        const float afterTwo = body->GetPosition().x_;
        EXPECT_NEAR(afterTwo, 0.2f, 1e-5f);
        // Half a step is owed: the node shows the motion carried on by that much.
        if (interpolate)
            EXPECT_NEAR(box->GetPosition().x_, afterTwo + 6.0f * 0.5f * STEP, 1e-4f);
        else
            EXPECT_FLOAT_EQ(box->GetPosition().x_, afterTwo);
    }
}

TEST_F(PhysicsWorldTest, ForcesActForOneStepImpulsesAtOnce)
{
    world_->SetGravity(Vector3::ZERO);
    Node* box = CreateBox("Box", Vector3(0, 0, 0), 2.0f);
    auto* body = box->GetComponent<RigidBody>();

    body->ApplyForce(Vector3(120.0f, 0, 0));
    Run(1);
    // Force over mass times step: 120 / 2 / 60 = 1 unit per second. The second step must add
    // nothing to that.
    EXPECT_NEAR(body->GetLinearVelocity().x_, 120.0f / 2.0f * STEP, 1e-4f);
    Run(1);
    EXPECT_NEAR(body->GetLinearVelocity().x_, 1.0f, 1e-4f) << "a force must not carry into the next step";

    body->ApplyImpulse(Vector3(0, 0, 4.0f));
    // An impulse changes velocity by impulse over mass, 4 / 2 = 2, and is read here before a step
    // has run.
    EXPECT_NEAR(body->GetLinearVelocity().z_, 2.0f, 1e-5f);

    body->ApplyTorque(Vector3(0, 10.0f, 0));
    Run(1);
    EXPECT_GT(body->GetAngularVelocity().y_, 0.1f);

    // Angular factor 0: nothing turns the body, not even an off-centre impulse.
    Node* locked = CreateBox("Locked", Vector3(10, 0, 0), 1.0f);
    auto* lockedBody = locked->GetComponent<RigidBody>();
    lockedBody->SetAngularFactor(Vector3::ZERO);
    // Applied half a unit to the side, this push would spin a free body about Y. The whole impulse
    // must still go into motion: 5 / 1 = 5, checked with a small allowance.
    lockedBody->ApplyImpulse(Vector3(0, 0, 5.0f), Vector3(0.5f, 0, 0));
    lockedBody->ApplyTorque(Vector3(5.0f, 5.0f, 5.0f));
    Run(10);
    EXPECT_TRUE(locked->GetRotation().Equals(Quaternion::IDENTITY, 1e-6f));
    EXPECT_GT(lockedBody->GetLinearVelocity().z_, 4.9f);
}

TEST_F(PhysicsWorldTest, SleepingBodyWakesForImpulse)
{
    CreateFloor();
    Node* box = CreateBox("Box", Vector3(0, 0.5f, 0), 1.0f);
    auto* body = box->GetComponent<RigidBody>();
    Run(300);
    // The body has to be asleep here, or the impulse would be tested on a body that needs no
    // waking.
    ASSERT_FALSE(body->IsActive());
    body->ApplyImpulse(Vector3(0, 5.0f, 0));
    Run(5);
    // Five steps at 5 units per second rise about 0.42, less some 0.04 for gravity, which takes
    // the centre from 0.5 to about 0.88. A body left asleep would stay at 0.5.
    EXPECT_GT(box->GetPosition().y_, 0.8f);
}

TEST_F(PhysicsWorldTest, RollingFrictionBringsSphereToRest)
{
    // Indexed by withFriction: the first entry is the speed without rolling friction, the second
    // the speed with it.
    float speeds[2];
    for (int withFriction = 0; withFriction < 2; ++withFriction)
    {
        scene_->RemoveAllChildren();
        Node* floor = CreateFloor();
        Node* ball = scene_->CreateChild("Sphere");
        ball->SetPosition(Vector3(0, 0.5f, 0));
        auto* body = ball->CreateComponent<RigidBody>();
        body->SetMass(1.0f);
        // The argument is the diameter, so a centre at 0.5 puts the ball right on the floor.
        ball->CreateComponent<CollisionShape>()->SetSphere(1.0f);
        if (withFriction)
        {
            body->SetRollingFriction(0.15f);
            floor->GetComponent<RigidBody>()->SetRollingFriction(0.15f);
        }
        Run(5);
        body->SetLinearVelocity(Vector3(3.0f, 0, 0));
        Run(180);
        speeds[withFriction] = body->GetLinearVelocity().Length();
    }
    // A solid sphere pushed off without spin keeps 5/7 of its speed once sliding has turned into
    // rolling: 3 * 5/7 = 2.14, just above the bound of 2.
    EXPECT_GT(speeds[0], 2.0f);
    EXPECT_LT(speeds[1], 0.05f);
}

// --- collision events ---

TEST_F(PhysicsWorldTest, RestingBodyReportsContactsWhileItAsksForThem)
{
    struct Case
    {
        CollisionEventMode mode;
        bool eventsAfterSleep;
    };
    // The modes differ once the box sleeps: one keeps reporting the contact, the other stops until
    // the body is active again.
    for (const Case& c : {Case{COLLISION_ALWAYS, true}, Case{COLLISION_ACTIVE, false}})
    {
        SCOPED_TRACE(c.mode);
        scene_->RemoveAllChildren();
        Node* floor = CreateFloor();
        Node* box = CreateBox("Box", Vector3(0, 0.6f, 0), 1.0f);
        auto* body = box->GetComponent<RigidBody>();
        body->SetCollisionEventMode(c.mode);
        EventRecorder nodeEvents(context_, E_NODECOLLISION, box);
        EventRecorder worldEvents(context_, E_PHYSICSCOLLISION, world_);
        Run(300);
        // The counts below compare the modes on a sleeping body, so a box still awake would make
        // them meaningless.
        ASSERT_FALSE(body->IsActive()) << "the box should have gone to sleep";
        ASSERT_GT(nodeEvents.count_, 0);

        const int before = nodeEvents.count_;
        const int worldBefore = worldEvents.count_;
        Run(10);
        // A lasting touch is reported once per step, and ten frames of one step each give ten
        // events, to the node and from the world alike.
        EXPECT_EQ(nodeEvents.count_ - before, c.eventsAfterSleep ? 10 : 0);
        EXPECT_EQ(worldEvents.count_ - worldBefore, c.eventsAfterSleep ? 10 : 0);
        if (!c.eventsAfterSleep)
            continue;

        VariantMap& data = nodeEvents.last_;
        EXPECT_EQ(data[NodeCollision::P_OTHERNODE].GetPtr(), floor);
        EXPECT_EQ(data[NodeCollision::P_BODY].GetPtr(), body);
        EXPECT_FALSE(data[NodeCollision::P_TRIGGER].GetBool());
        std::vector<PhysicsContact> contacts = ReadPhysicsContacts(data[NodeCollision::P_CONTACTS]);
        ASSERT_GE(contacts.size(), 3u) << "a box face on the floor touches at its corners";
        for (const PhysicsContact& contact : contacts)
        {
            EXPECT_NEAR(contact.position_.y_, 0.0f, 0.05f);
            // The corners of a unit box centred at x = 0 lie at -0.5 and 0.5, so the absolute
            // value covers both sides.
            EXPECT_NEAR(std::fabs(contact.position_.x_), 0.5f, 0.05f);
            // Seen from the box, the normal points from the floor towards it.
            EXPECT_NEAR(contact.normal_.y_, 1.0f, 1e-3f);
            EXPECT_LT(contact.distance_, 0.05f);
        }
        // The impulses are summed because the box's weight is shared among its corners, and a
        // single contact may carry none of it.
        float weight = 0.0f;
        for (const PhysicsContact& contact : contacts)
            weight += contact.impulse_;
        EXPECT_GT(weight, 0.0f);

        VariantMap& w = worldEvents.last_;
        // Which of the two bodies comes first in the world's event is left open, so the test finds
        // the box and expects the floor on the other side.
        const bool boxIsA = w[PhysicsCollision::P_NODEA].GetPtr() == box;
        EXPECT_EQ((boxIsA ? w[PhysicsCollision::P_NODEB] : w[PhysicsCollision::P_NODEA]).GetPtr(), floor);
    }
}

TEST_F(PhysicsWorldTest, BodyThatNeverReportsRaisesNoEvents)
{
    CreateFloor();
    Node* box = CreateBox("Box", Vector3(0, 0.6f, 0), 1.0f);
    box->GetComponent<RigidBody>()->SetCollisionEventMode(COLLISION_NEVER);
    // No sender is given, so the recorder hears this event from whoever sends it. The box drops
    // 0.1 units and lands well within the 30 frames, so there is a contact that could have been
    // reported.
    EventRecorder any(context_, E_PHYSICSCOLLISION);
    Run(30);
    EXPECT_EQ(any.count_, 0);
}

TEST_F(PhysicsWorldTest, ListenerSubscribingLateSeesTheTouchStartAndCollidingBodiesNeedNoListener)
{
    Node* floor = CreateFloor();
    Node* box = CreateBox("Box", Vector3(0, 0.6f, 0), 1.0f);
    auto* body = box->GetComponent<RigidBody>();
    body->SetCollisionEventMode(COLLISION_ALWAYS);
    Run(30);
    // Nobody listens: no pair is kept, yet the body still knows what it touches.
    std::vector<RigidBody*> touching;
    body->GetCollidingBodies(touching);
    ASSERT_EQ(touching.size(), 1u);
    EXPECT_EQ(touching[0], floor->GetComponent<RigidBody>());

    // These are created in the middle of a touch that has lasted for a while, and the start event
    // must still come once, followed by one hit for each step.
    EventRecorder starts(context_, E_NODECOLLISIONSTART, box);
    EventRecorder hits(context_, E_NODECOLLISION, box);
    EventRecorder ends(context_, E_PHYSICSCOLLISIONEND, world_);
    Run(5);
    EXPECT_EQ(starts.count_, 1) << "the touch starts for a listener that was not there before";
    EXPECT_EQ(hits.count_, 5);
    EXPECT_EQ(starts.last_[NodeCollisionStart::P_OTHERNODE].GetPtr(), floor);

    // Lifting the box far off the floor must end the touch within a single step, and the end is
    // reported once.
    box->SetPosition(Vector3(0, 20, 0));
    Run(1);
    EXPECT_EQ(ends.count_, 1);
    EXPECT_EQ(ends.last_[PhysicsCollisionEnd::P_NODEA].GetPtr() == box ||
                  ends.last_[PhysicsCollisionEnd::P_NODEB].GetPtr() == box,
              true);
}

TEST_F(PhysicsWorldTest, TriggerReportsWithoutPushing)
{
    Node* trigger = scene_->CreateChild("Trigger");
    trigger->SetPosition(Vector3(0, 5, 0));
    // Keeps the mass it was created with, so it hangs in place at 4.5 to 5.5 while the ball, 0.5
    // across, passes through it.
    auto* triggerBody = trigger->CreateComponent<RigidBody>();
    triggerBody->SetTrigger(true);
    trigger->CreateComponent<CollisionShape>()->SetBox(Vector3(4, 1, 4));

    Node* ball = scene_->CreateChild("Ball");
    ball->SetPosition(Vector3(0, 8, 0));
    auto* ballBody = ball->CreateComponent<RigidBody>();
    ballBody->SetMass(1.0f);
    ball->CreateComponent<CollisionShape>()->SetSphere(0.5f);

    EventRecorder hits(context_, E_NODECOLLISION, trigger);
    EventRecorder starts(context_, E_NODECOLLISIONSTART, trigger);
    EventRecorder ends(context_, E_NODECOLLISIONEND, trigger);
    float speedAtHit = -1.0f;
    hits.onEvent_ = [&](VariantMap& data)
    {
        EXPECT_TRUE(data[NodeCollision::P_TRIGGER].GetBool());
        EXPECT_EQ(data[NodeCollision::P_OTHERNODE].GetPtr(), ball);
        EXPECT_EQ(data[NodeCollision::P_OTHERBODY].GetPtr(), ballBody);
        if (speedAtHit < 0.0f)
            speedAtHit = ballBody->GetLinearVelocity().Length();
    };
    Run(120);
    EXPECT_GT(hits.count_, 0);
    // Many steps overlap, yet the passage has one beginning and one end.
    EXPECT_EQ(starts.count_, 1);
    EXPECT_EQ(ends.count_, 1);
    // The ball fell straight through, at free-fall speed.
    EXPECT_LT(ball->GetPosition().y_, 0.0f);
    // Two seconds of falling give 9.81 * 2 = 19.62 units per second. A push from the trigger would
    // have slowed the ball or moved it off x = 0.
    EXPECT_NEAR(ballBody->GetLinearVelocity().y_, -9.81f * 2.0f, 0.1f);
    EXPECT_NEAR(ball->GetPosition().x_, 0.0f, 1e-5f);
}

TEST_F(PhysicsWorldTest, HandlerMayReplaceBodiesDuringCollisionEvents)
{
    // What a ragdoll does on its first hit: the touched node's body and shape go, new bodies come.
    Node* trigger = scene_->CreateChild("Jack");
    trigger->SetPosition(Vector3(0, 1, 0));
    trigger->CreateComponent<RigidBody>()->SetTrigger(true);
    trigger->CreateComponent<CollisionShape>()->SetCapsule(0.7f, 2.0f);
    // A unit cube scaled to 0.25 despite its name. It starts above the capsule and reaches it
    // after falling a little under 2 units.
    Node* ball = CreateBox("Ball", Vector3(0, 4, 0), 1.0f, 0.25f);

    int hits = 0;
    EventRecorder events(context_, E_NODECOLLISION, trigger);
    events.onEvent_ = [&](VariantMap& data)
    {
        // Contacts with a massless body are passed over, so the replacement below happens for the
        // ball, which has mass 1.
        if (static_cast<RigidBody*>(data[NodeCollision::P_OTHERBODY].GetPtr())->GetMass() == 0.0f)
            return;
        ++hits;
        // Both bodies of the pair being reported disappear inside the handler. The world must not
        // use them again while it finishes the step, nor raise the event a second time, which hits
        // == 1 confirms.
        trigger->RemoveComponent<RigidBody>();
        trigger->RemoveComponent<CollisionShape>();
        Node* bone = trigger->CreateChild("Bone");
        bone->CreateComponent<RigidBody>()->SetMass(1.0f);
        bone->CreateComponent<CollisionShape>()->SetBox(Vector3(0.3f, 0.3f, 0.3f));
        ball->Remove();
    };
    Run(90);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(world_->GetRigidBodies().size(), 1u);
    // The bone starts at the node's height of 1 with nothing under it. Falling below 0 shows that
    // a body created during the event is simulated like others.
    EXPECT_LT(trigger->GetChild("Bone")->GetWorldPosition().y_, 0.0f);
}

// --- debug geometry ---

TEST_F(PhysicsWorldTest, DebugGeometryDrawsShapesAndConstraintsWithTheDepthFlag)
{
    for (bool depthTest : {true, false})
    {
        SCOPED_TRACE(depthTest);
        scene_->RemoveAllChildren();
        unsigned lines = 0;
        unsigned wrongFlag = 0;
        BoundingBox bounds;
        auto count = [&](const Vector3& start, const Vector3& end, const Color&, bool depth)
        {
            ++lines;
            // Adds one for each line whose flag differs from the one asked for, so zero means that
            // the flag reached every line.
            wrongFlag += depth != depthTest;
            bounds.Merge(start);
            bounds.Merge(end);
        };
        world_->DrawDebugGeometry(count, depthTest);
        EXPECT_EQ(lines, 0u);

        CreateBox("Box", Vector3(10, 2, 0), 1.0f, 2.0f);
        world_->DrawDebugGeometry(count, depthTest);
        const unsigned boxLines = lines;
        // A box has 12 edges, so fewer lines could not show its outline.
        EXPECT_GE(boxLines, 12u);
        EXPECT_EQ(wrongFlag, 0u);
        // The box's scale reaches its shape: the lines span 2 units around its centre.
        EXPECT_NEAR(bounds.min_.x_, 9.0f, 0.05f);
        EXPECT_NEAR(bounds.max_.y_, 3.0f, 0.05f);

        Node* bar = CreateBox("Bar", Vector3(-10, 5, 0), 1.0f);
        bar->CreateComponent<Constraint>()->SetConstraintType(CONSTRAINT_HINGE);
        // The next call draws the first box again together with the bar, so the count starts over.
        // Anything beyond twice one box's lines must come from the hinge.
        lines = 0;
        world_->DrawDebugGeometry(count, depthTest);
        EXPECT_GT(lines, 2 * boxLines) << "a second box and its hinge";
    }
}

TEST_F(PhysicsWorldTest, DebugGeometryGoesToTheScenesDebugRenderer)
{
    auto* debug = scene_->CreateComponent<DebugRenderer>();
    CreateFloor();
    CreateBox("Box", Vector3(0, 1, 0), 1.0f);
    world_->DrawDebugGeometry(true);
    const unsigned depthLines = static_cast<unsigned>(debug->GetLines(true).size());
    // Floor and box have 12 edges each, 24 together.
    EXPECT_GE(depthLines, 24u);
    EXPECT_TRUE(debug->GetLines(false).empty());
    world_->DrawDebugGeometry(false);
    // The same geometry drawn without depth testing goes to the other list, so its size must match
    // the first.
    EXPECT_EQ(debug->GetLines(false).size(), depthLines);
}

TEST_F(PhysicsWorldTest, DebugGeometryGoesToWhateverTakesDebugLinesOnTheScene)
{
    CreateFloor();
    CreateBox("Box", Vector3(0, 1, 0), 1.0f);
    world_->DrawDebugGeometry(true); // nothing on the scene takes lines yet: no effect
    // It shares no more than the line-taking interface with the real renderer, so the world has to
    // find it by that interface and not by its component type.
    auto* counter = scene_->CreateComponent<LineCounter>();
    world_->DrawDebugGeometry(true);
    EXPECT_GE(counter->depthLines_, 24u);
    EXPECT_EQ(counter->overlayLines_, 0u);
    world_->DrawDebugGeometry(false);
    EXPECT_EQ(counter->overlayLines_, counter->depthLines_);
}

// --- ray casts ---

TEST_F(PhysicsWorldTest, RaycastSingleFindsClosestBodyInMask)
{
    Node* nearBox = CreateBox("Near", Vector3(0, 0, 5), 0.0f);
    // Layers are bits that a ray's mask is tested against: layer 1 for the near box, layer 2 for
    // the far one, so mask 3 would admit both.
    nearBox->GetComponent<RigidBody>()->SetCollisionLayer(1);
    Node* farBox = CreateBox("Far", Vector3(0, 0, 10), 0.0f);
    farBox->GetComponent<RigidBody>()->SetCollisionLayer(2);
    const Ray ray(Vector3::ZERO, Vector3::FORWARD);

    struct Case
    {
        unsigned mask;
        float maxDistance;
        Node* expected;
        float distance;
    };
    // The faces towards the ray lie half a unit before the centres, at 4.5 and 9.5. Mask 2 looks
    // past the near box; a reach of 9 stops short of the far one; mask 4 matches neither; a reach
    // of 4 ends before the near face.
    const Case cases[] = {
        {M_MAX_UNSIGNED, 100.0f, nearBox, 4.5f}, {1, 100.0f, nearBox, 4.5f},       {2, 100.0f, farBox, 9.5f},
        {2, 9.0f, nullptr, M_INFINITY},          {4, 100.0f, nullptr, M_INFINITY}, {3, 4.0f, nullptr, M_INFINITY},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mask " << c.mask << " max " << c.maxDistance);
        PhysicsRaycastResult result;
        world_->RaycastSingle(result, ray, c.maxDistance, c.mask);
        EXPECT_EQ(result.body_ ? result.body_->GetNode() : nullptr, c.expected);
        if (!c.expected)
        {
            EXPECT_EQ(result.distance_, M_INFINITY);
            continue;
        }
        EXPECT_NEAR(result.distance_, c.distance, 1e-3f);
        EXPECT_NEAR(result.position_.z_, c.distance, 1e-3f);
        // The normal points back along the ray, out of the face that was hit.
        EXPECT_NEAR(result.normal_.z_, -1.0f, 1e-4f);
    }

    // A node moved just now is hit where it is now, before any step.
    nearBox->SetPosition(Vector3(0, 0, 2));
    PhysicsRaycastResult moved;
    world_->RaycastSingle(moved, ray, 100.0f, 1);
    // The box is now centred at 2, so its face is at 1.5. No update runs between the move and the
    // cast.
    EXPECT_NEAR(moved.distance_, 1.5f, 1e-3f);

    std::vector<PhysicsRaycastResult> all;
    world_->Raycast(all, ray, 100.0f);
    // Unlike the single cast, this one reports both boxes on the line, the nearer first.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_LT(all[0].distance_, all[1].distance_);
}

} // namespace Kelo::Test
