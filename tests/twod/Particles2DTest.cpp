// 2D particles: a particle designer file's fields and variances, gravity and radial emitters over
// fixed steps (emission rate, duration, cap, particles staying where they were born), the quads
// of one batch; and the Particles2D sample.
#include "../render/RendererTestUtils.h"
#include "harness/TestHarness.h"

#include "graphics/Graphics.h"
#include "graphics/Texture2D.h"
#include "io/MemoryBuffer.h"
#include "render/Camera.h"
#include "samples/twod/Particles2D.h"
#include "twod/ParticleEffect2D.h"
#include "twod/ParticleEmitter2D.h"
#include "twod/Renderer2D.h"
#include "twod/Sprite2D.h"
#include "twod/TwoDModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace KeloTest;

namespace
{
/// A .pex text: every field 0 unless given.
std::string Pex(const std::map<std::string, std::string>& fields, const std::string& texture = "sun.png")
{
    // The texture element is written even for an empty name, which gives name="" and lets a test
    // reach the loader's check of the name. The fields are in a map, so their elements come out
    // sorted by name and not in the order a test lists them.
    std::string text = "<particleEmitterConfig>\n<texture name=\"" + texture + "\"/>\n";
    for (const auto& [name, attributes] : fields)
        text += "<" + name + " " + attributes + "/>\n";
    return text + "</particleEmitterConfig>\n";
}

// std::to_string prints a float with six decimals, so whole-number fields reach the loader as text
// such as "321.000000" and must still read as 321.
std::string V(float value)
{
    return "value=\"" + std::to_string(value) + "\"";
}

// The tests load an effect from text made in memory, give it to an emitter on a node of this scene
// and call Update by hand, so the time passed is exactly the sum of the steps.
class Particles2DTest : public ::testing::Test
{
protected:
    Particles2DTest()
    {
        // The 2D types are registered before the scene exists, as the tests later create their
        // emitters by component type in this same context.
        TwoDModule::RegisterTypes(env_.context_);
        env_.StartHeadless(1280, 720);
        // The result is dropped: the call is made for what it sets up in the environment, ahead of
        // the scene.
        env_.GetRenderer();
        scene_ = new Scene(env_.context_);
        scene_->CreateComponent<Octree>();
    }

    // The effect comes back even when loading failed, so that a test can still read GetLoadError()
    // from it. A test that cares about success passes ok.
    SharedPtr<ParticleEffect2D> Load(const std::string& text, bool* ok = nullptr)
    {
        SharedPtr<ParticleEffect2D> effect(new ParticleEffect2D(env_.context_));
        // Named beside the generated textures, so "sun.png" resolves to Kelo2D/sun.png.
        effect->SetName("Kelo2D/test.pex");
        // The buffer is made from the string's own data and length, so the text has to outlive the
        // Load call; here the caller's reference sees to that.
        MemoryBuffer buffer(text.data(), (unsigned)text.size());
        const bool loaded = effect->Load(buffer);
        if (ok)
            *ok = loaded;
        return effect;
    }

    // The node is placed before the emitter is created, so the emitter does not see a jump from
    // the origin to the start position. The node owns the returned emitter, which is valid as long
    // as the node stays in the scene.
    ParticleEmitter2D* AddEmitter(ParticleEffect2D* effect, const Vector3& position = Vector3::ZERO)
    {
        Node* node = scene_->CreateChild("Emitter");
        node->SetPosition(position);
        auto* emitter = node->CreateComponent<ParticleEmitter2D>();
        emitter->SetEffect(effect);
        return emitter;
    }

    // Declared before scene_ because members are destroyed in reverse order: the scene is let go
    // while the context it was built with still exists.
    RenderEnv env_{"particles2d"};
    SharedPtr<Scene> scene_;
};
} // namespace

// First the getters are compared with the text, then one emitter is run to see that the variances
// reach the particles. Lengths shrink by a hundred, also inside speeds and accelerations: a speed
// of 260 becomes 2.6 and a radial acceleration of -20 becomes -0.2.
TEST_F(Particles2DTest, PexFieldsAndVariancesInWorldUnits)
{
    bool ok = false;
    SharedPtr<ParticleEffect2D> e =
        Load(Pex({
                 {"emitterType", V(1)},
                 {"sourcePosition", "x=\"160\" y=\"240\""},
                 {"sourcePositionVariance", "x=\"7\" y=\"9\""},
                 {"speed", V(260)},
                 {"speedVariance", V(10)},
                 {"particleLifeSpan", V(1.5f)},
                 // Editors write this one with a small s.
                 {"particleLifespanVariance", V(0.25f)},
                 {"angle", V(270)},
                 {"angleVariance", V(15)},
                 {"gravity", "x=\"30\" y=\"-50\""},
                 {"radialAcceleration", V(-20)},
                 {"radialAccelVariance", V(4)},
                 {"tangentialAcceleration", V(12)},
                 {"tangentialAccelVariance", V(3)},
                 {"startColor", "red=\"1\" green=\"0.5\" blue=\"0.25\" alpha=\"0.75\""},
                 {"startColorVariance", "red=\"0.1\" green=\"0.2\" blue=\"0.3\" alpha=\"0.4\""},
                 {"finishColor", "red=\"0.2\" green=\"0.3\" blue=\"0.4\" alpha=\"0\""},
                 {"finishColorVariance", "red=\"0.05\" green=\"0\" blue=\"0\" alpha=\"0\""},
                 {"maxParticles", V(321)},
                 {"startParticleSize", V(70)},
                 {"startParticleSizeVariance", V(20)},
                 {"finishParticleSize", V(10)},
                 // And this one with a capital F.
                 {"FinishParticleSizeVariance", V(5)},
                 {"duration", V(-1)},
                 {"maxRadius", V(100)},
                 {"maxRadiusVariance", V(8)},
                 {"minRadius", V(2)},
                 {"minRadiusVariance", V(1)},
                 {"rotatePerSecond", V(90)},
                 {"rotatePerSecondVariance", V(6)},
                 {"rotationStart", V(10)},
                 {"rotationStartVariance", V(11)},
                 {"rotationEnd", V(350)},
                 {"rotationEndVariance", V(12)},
                 {"blendFuncSource", V(770)},
                 {"blendFuncDestination", V(1)},
             }),
             &ok);
    // The sprite is checked for null before its texture name is read, and a failed load prints the
    // loader's own reason.
    ASSERT_TRUE(ok) << e->GetLoadError();
    ASSERT_TRUE(e->GetSprite());
    EXPECT_EQ(e->GetSprite()->GetTexture()->GetName(), "Kelo2D/sun.png");
    EXPECT_EQ(e->GetEmitterType(), EMITTER_TYPE_RADIAL);
    EXPECT_EQ(e->GetBlendMode(), BLEND_ADDALPHA);
    EXPECT_EQ(e->GetMaxParticles(), 321);
    EXPECT_FLOAT_EQ(e->GetDuration(), -1.0f);
    // Pixels become world units; times, angles and colours stay as they are.
    EXPECT_TRUE(e->GetSourcePosition().Equals(Vector2(1.6f, 2.4f)));
    EXPECT_TRUE(e->GetSourcePositionVariance().Equals(Vector2(0.07f, 0.09f)));
    EXPECT_FLOAT_EQ(e->GetSpeed(), 2.6f);
    EXPECT_FLOAT_EQ(e->GetSpeedVariance(), 0.1f);
    EXPECT_FLOAT_EQ(e->GetParticleLifeSpan(), 1.5f);
    EXPECT_FLOAT_EQ(e->GetParticleLifeSpanVariance(), 0.25f);
    EXPECT_FLOAT_EQ(e->GetAngle(), 270.0f);
    EXPECT_FLOAT_EQ(e->GetAngleVariance(), 15.0f);
    EXPECT_TRUE(e->GetGravity().Equals(Vector2(0.3f, -0.5f)));
    EXPECT_FLOAT_EQ(e->GetRadialAcceleration(), -0.2f);
    EXPECT_FLOAT_EQ(e->GetRadialAccelerationVariance(), 0.04f);
    EXPECT_FLOAT_EQ(e->GetTangentialAcceleration(), 0.12f);
    EXPECT_FLOAT_EQ(e->GetTangentialAccelerationVariance(), 0.03f);
    EXPECT_EQ(e->GetStartColor(), Color(1.0f, 0.5f, 0.25f, 0.75f));
    EXPECT_EQ(e->GetStartColorVariance(), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(e->GetFinishColor(), Color(0.2f, 0.3f, 0.4f, 0.0f));
    EXPECT_EQ(e->GetFinishColorVariance(), Color(0.05f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(e->GetStartParticleSize(), 0.7f);
    EXPECT_FLOAT_EQ(e->GetStartParticleSizeVariance(), 0.2f);
    EXPECT_FLOAT_EQ(e->GetFinishParticleSize(), 0.1f);
    EXPECT_FLOAT_EQ(e->GetFinishParticleSizeVariance(), 0.05f);
    EXPECT_FLOAT_EQ(e->GetMaxRadius(), 1.0f);
    EXPECT_FLOAT_EQ(e->GetMaxRadiusVariance(), 0.08f);
    EXPECT_FLOAT_EQ(e->GetMinRadius(), 0.02f);
    EXPECT_FLOAT_EQ(e->GetMinRadiusVariance(), 0.01f);
    EXPECT_FLOAT_EQ(e->GetRotatePerSecond(), 90.0f);
    EXPECT_FLOAT_EQ(e->GetRotatePerSecondVariance(), 6.0f);
    EXPECT_FLOAT_EQ(e->GetRotationStart(), 10.0f);
    EXPECT_FLOAT_EQ(e->GetRotationStartVariance(), 11.0f);
    EXPECT_FLOAT_EQ(e->GetRotationEnd(), 350.0f);
    EXPECT_FLOAT_EQ(e->GetRotationEndVariance(), 12.0f);

    // Every particle's values stay within value +- variance.
    ParticleEmitter2D* emitter = AddEmitter(e);
    // The rate is the maximum over the life span, 321 / 1.5 = 214 per second, so half a second
    // gives about 107 particles. The shortest life is 1.25 s, so none has died yet and the bound
    // of 50 leaves a wide margin.
    emitter->Update(0.5f);
    ASSERT_GT(emitter->GetNumParticles(), 50u);
    for (const Particle2D& p : emitter->GetParticles())
    {
        // 90 degrees per second with a variance of 6 gives 84 to 96.
        EXPECT_GE(p.emitRotationDelta_, 84.0f);
        EXPECT_LE(p.emitRotationDelta_, 96.0f);
        EXPECT_GE(p.size_, 0.0f);
        // The largest start size is 0.7 + 0.2 = 0.9 and the finish size is smaller, so no age can
        // exceed this.
        EXPECT_LE(p.size_, 0.9f);
        EXPECT_GE(p.color_.a_, 0.0f);
        // A start alpha of 0.75 with a variance of 0.4 could be drawn as high as 1.15, so this
        // bound also covers the clamping of colours.
        EXPECT_LE(p.color_.a_, 1.0f);
        // 1.5 s plus the variance of 0.25 s is the longest life a particle can be given.
        EXPECT_LE(p.timeToLive_, 1.75f);
    }
}

// The mode depends on the pair and not on one factor: source 1 leads to three different modes with
// destinations 0, 1 and 771. The last three rows match no known pair and land on the fallback,
// which is the same mode that 770 with 771 gets by a real match.
TEST_F(Particles2DTest, BlendFactorsMapToBlendModesAndUnknownOnesToAlpha)
{
    const struct
    {
        int source, destination;
        BlendMode mode;
    } cases[] = {
        {1, 0, BLEND_REPLACE},    {1, 1, BLEND_ADD},           {774, 0, BLEND_MULTIPLY},       {770, 771, BLEND_ALPHA},
        {770, 1, BLEND_ADDALPHA}, {1, 771, BLEND_PREMULALPHA}, {773, 772, BLEND_INVDESTALPHA}, {0, 0, BLEND_ALPHA},
        {768, 769, BLEND_ALPHA},  {-5, 99999, BLEND_ALPHA},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParticleEffect2D::BlendModeFromGL(c.source, c.destination), c.mode)
            << c.source << " " << c.destination;
}

// Each row breaks one thing, from text that is not closed XML to a single bad number, and the
// expected reason is a part of the message. The texture is quoted as the file wrote it, without
// the folder, and the number messages name both the element and the attribute.
TEST_F(Particles2DTest, BadFilesAreRefusedWithTheReason)
{
    const struct
    {
        std::string text;
        std::string reason;
    } cases[] = {
        {"<particleEmitterConfig>", "XML"},
        {"<other/>", "no particleEmitterConfig element"},
        {Pex({}, ""), "no texture name"},
        {Pex({}, "missing.png"), "its texture missing.png cannot be loaded"},
        {Pex({{"emitterType", V(3)}}), "emitterType 3 is neither"},
        {Pex({{"speed", "value=\"nan\""}}), "speed value is not a finite number"},
        {Pex({{"gravity", "x=\"inf\" y=\"0\""}}), "gravity x is not a finite number"},
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of what is expected, so the check below depends on Load having
        // written its result.
        bool ok = true;
        SharedPtr<ParticleEffect2D> effect = Load(c.text, &ok);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_NE(effect->GetLoadError().find(c.reason), std::string::npos) << effect->GetLoadError();
    }
    // Too many particles are clamped, not refused.
    bool ok = false;
    // 1e9 still fits a 32-bit int, so this tests the clamp itself and not what happens when a
    // number overflows on conversion.
    SharedPtr<ParticleEffect2D> greedy = Load(Pex({{"maxParticles", V(1e9f)}, {"particleLifeSpan", V(1)}}), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(greedy->GetMaxParticles(), ParticleEffect2D::MAX_PARTICLES_LIMIT);
}

// The emitter type and the angle are left out, which gives a gravity emitter shooting along +X.
// Start and finish values are equal, so size and colour do not depend on a particle's age when the
// quads are checked at the end.
TEST_F(Particles2DTest, GravityParticlesFollowTheirVelocityAndStayWhereTheyWereBorn)
{
    // One particle every 0.1 s (10 over a 1 s life), 1 unit/s to the right, gravity 1 unit/s^2 down.
    SharedPtr<ParticleEffect2D> effect = Load(Pex({{"maxParticles", V(10)},
                                                   {"particleLifeSpan", V(1.0f)},
                                                   {"speed", V(100)},
                                                   {"gravity", "x=\"0\" y=\"-100\""},
                                                   {"startParticleSize", V(10)},
                                                   {"finishParticleSize", V(10)},
                                                   {"startColor", "red=\"1\" green=\"1\" blue=\"1\" alpha=\"1\""},
                                                   {"finishColor", "red=\"1\" green=\"1\" blue=\"1\" alpha=\"1\""}}));
    ParticleEmitter2D* emitter = AddEmitter(effect, Vector3(2.0f, 1.0f, 0.0f));
    const float dt = 0.1f;
    emitter->Update(dt);
    ASSERT_EQ(emitter->GetNumParticles(), 1u);
    // The comparison is exact: a particle born at the very end of the step has not moved yet. That
    // is why the six updates in all give it five steps of motion.
    EXPECT_EQ(emitter->GetParticles()[0].position_, Vector2(2.0f, 1.0f));

    // The first particle flies on after the node moved away; it is not dragged along.
    emitter->GetNode()->SetPosition(Vector3(-3.0f, 0.0f, 0.0f));
    for (int n = 1; n <= 5; ++n)
        emitter->Update(dt);
    // Taken after the updates, since adding particles may move the vector's storage. Index 0 is
    // still the first one born, as it has used up only half of its one-second life.
    const Particle2D& first = emitter->GetParticles()[0];
    // Five steps of velocity then position: x = 5 v dt, y = -g dt^2 (1 + ... + 5).
    EXPECT_NEAR(first.position_.x_, 2.0f + 5.0f * 1.0f * dt, 1e-4f);
    // 1 - 0.01 * 15 = 0.85. The exact parabola would give 0.875, so this fixes the order of
    // integration: velocity first, then position with the new velocity.
    EXPECT_NEAR(first.position_.y_, 1.0f - 1.0f * dt * dt * 15.0f, 1e-4f);
    EXPECT_NEAR(first.velocity_.y_, -5.0f * dt, 1e-5f);

    // Particles born during the frame of the jump lie along the path, the rest at the new place.
    EXPECT_EQ(emitter->GetNumParticles(), 6u);
    // The last of the six was born well after the jump, so its origin is the node's new place.
    EXPECT_NEAR(emitter->GetParticles()[5].origin_.x_, -3.0f, 1e-4f);

    // Life span of 1 s: the rate holds at ten alive, each dying after its second.
    for (int n = 0; n < 30; ++n)
        emitter->Update(dt);
    // Births and deaths fall on the same frame edges, and the rounding of summed 0.1 s steps can
    // put one of them a frame early or late, hence nine or ten.
    EXPECT_GE(emitter->GetNumParticles(), 9u);
    EXPECT_LE(emitter->GetNumParticles(), 10u);
    for (const Particle2D& p : emitter->GetParticles())
        EXPECT_GT(p.timeToLive_, 0.0f);

    // All particles in one batch of quads: four vertices each, white, 0.1 across.
    const std::vector<SourceBatch2D>& batches = emitter->GetSourceBatches2D();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertices_.size(), emitter->GetNumParticles() * 4);
    EXPECT_EQ(batches[0].vertices_[0].color_, Color::WHITE.ToUInt());
    // Vertices 0 and 2 differ in x by the whole width of the quad: 10 pixels are 0.1 units.
    EXPECT_NEAR(batches[0].vertices_[2].position_.x_ - batches[0].vertices_[0].position_.x_, 0.1f, 1e-5f);
}

// The position is the centre minus the radius along the angle. With the centre at (1, 1) and angle
// 0 that is (0, 1); after a quarter turn at half the radius it is (1, 0.5), where adding instead
// would give (1, 1.5).
TEST_F(Particles2DTest, RadialParticlesCircleTheirBirthPointInwards)
{
    // Born on a circle of 1 unit at angle 0, turning 90 degrees per second, radius shrinking to 0 over 2 s.
    SharedPtr<ParticleEffect2D> effect = Load(Pex({{"emitterType", V(1)},
                                                   {"maxParticles", V(20)},
                                                   {"particleLifeSpan", V(2.0f)},
                                                   {"maxRadius", V(100)},
                                                   {"minRadius", V(0)},
                                                   {"rotatePerSecond", V(90)},
                                                   {"startParticleSize", V(10)}}));
    ParticleEmitter2D* emitter = AddEmitter(effect, Vector3(1.0f, 1.0f, 0.0f));
    const float dt = 0.1f;
    emitter->Update(dt);
    ASSERT_EQ(emitter->GetNumParticles(), 1u);
    // At angle 0 the particle starts on the left of its centre.
    EXPECT_NEAR(emitter->GetParticles()[0].position_.x_, 0.0f, 1e-5f);
    EXPECT_NEAR(emitter->GetParticles()[0].position_.y_, 1.0f, 1e-5f);
    // Moved far away so that a particle circling the node, not its birth point, would end near (5,
    // 4.5) and fail below.
    emitter->GetNode()->SetPosition(Vector3(5.0f, 5.0f, 0.0f));
    for (int n = 0; n < 10; ++n)
        emitter->Update(dt);
    // After 1 s: turned 90 degrees, half the radius left, still about its own birth point.
    const Particle2D& first = emitter->GetParticles()[0];
    EXPECT_NEAR(first.emitRadius_, 0.5f, 1e-4f);
    EXPECT_NEAR(first.position_.x_, 1.0f, 1e-4f);
    EXPECT_NEAR(first.position_.y_, 0.5f, 1e-4f);
}

// 10 particles per 0.5 s make one every 0.05 s, the same as the step, so the duration of 0.25 s
// holds exactly five births.
TEST_F(Particles2DTest, DurationEndsEmissionAndTheLastParticlesDie)
{
    SharedPtr<ParticleEffect2D> effect = Load(Pex({{"maxParticles", V(10)},
                                                   {"particleLifeSpan", V(0.5f)},
                                                   {"duration", V(0.25f)},
                                                   {"startParticleSize", V(10)}}));
    ParticleEmitter2D* emitter = AddEmitter(effect);
    for (int n = 0; n < 5; ++n)
        emitter->Update(0.05f);
    EXPECT_FALSE(emitter->IsEmitting());
    EXPECT_EQ(emitter->GetNumParticles(), 5u);
    // One more second is twice the life span, so all five have died by the end.
    for (int n = 0; n < 20; ++n)
        emitter->Update(0.05f);
    EXPECT_EQ(emitter->GetNumParticles(), 0u);
    // With no particles left there is no batch at all, not one batch without vertices.
    EXPECT_TRUE(emitter->GetSourceBatches2D().empty());

    // A cap below the effect's own maximum holds, and sets the rate (3 per life span of 0.5 s).
    // Without a duration the effect emits for ever.
    SharedPtr<ParticleEffect2D> endless =
        Load(Pex({{"maxParticles", V(10)}, {"particleLifeSpan", V(0.5f)}, {"startParticleSize", V(10)}}));
    // A new effect sets an emitter going again after its duration had ended it. The cap is set
    // after the effect here and again below.
    emitter->SetEffect(endless);
    emitter->SetMaxParticles(3);
    for (int n = 0; n < 4; ++n)
        emitter->Update(0.05f);
    // Three per 0.5 s make one birth every 0.167 s, so 0.2 s gives one. At the effect's own
    // maximum of 10 there would be four by now.
    EXPECT_EQ(emitter->GetNumParticles(), 1u);
    emitter->Update(0.15f);
    // 0.35 s in total is just past the second birth at 0.333 s.
    EXPECT_EQ(emitter->GetNumParticles(), 2u);
    EXPECT_TRUE(emitter->IsEmitting());
    // A long frame fills up to the cap, and owes nothing afterwards: the next particle comes a
    // whole interval later.
    emitter->SetEffect(endless);
    emitter->SetMaxParticles(3);
    emitter->Update(0.49f);
    // The counts begin from nothing again after the effect is set anew: births at 0.167 and 0.333
    // s fall in this frame, while the third at 0.5 s is just out of reach.
    EXPECT_EQ(emitter->GetNumParticles(), 2u);
    emitter->Update(0.2f);
    // The birth due at 0.5 s falls in this step, which ends at 0.69 s, and brings the count to the
    // cap.
    EXPECT_EQ(emitter->GetNumParticles(), 3u);
    for (const Particle2D& p : emitter->GetParticles())
        EXPECT_GT(p.timeToLive_, 0.0f);
    emitter->Update(0.01f);
    EXPECT_LE(emitter->GetNumParticles(), 3u);
    // A zero life span emits nothing rather than dividing by zero.
    SharedPtr<ParticleEffect2D> still = Load(Pex({{"maxParticles", V(10)}, {"particleLifeSpan", V(0)}}));
    ParticleEmitter2D* stillEmitter = AddEmitter(still);
    stillEmitter->Update(1.0f);
    // The rate would be 10 / 0, so even a whole second must leave the emitter empty.
    EXPECT_EQ(stillEmitter->GetNumParticles(), 0u);
}

// Runs the sample itself through the harness. The script's frame numbers count from the start of
// the run, so after ten steps the events at 11 and 13 fall within the next five.
TEST(Particles2D, SunFollowsThePointerAndTheSpiralStaysInTheMiddle)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Particles2D"));
    auto* app = static_cast<Particles2D*>(h.GetApplication());
    ASSERT_TRUE(app->GetParticleNode() && app->GetGreenSpiralNode());
    EXPECT_EQ(app->GetGreenSpiralNode()->GetName(), "GreenSpiral");
    auto* camera = app->cameraNode->GetComponent<Camera>();
    EXPECT_EQ(app->cameraNode->GetPosition(), Vector3(0.0f, 0.0f, -10.0f));
    // The view is 7.2 units high before zoom, one hundredth of a unit for each pixel of the
    // 720-pixel window.
    EXPECT_FLOAT_EQ(camera->GetOrthoSize(), 720.0f * PIXEL_SIZE);
    // 1.2 x min(1280 / 1280, 720 / 800).
    EXPECT_FLOAT_EQ(camera->GetZoom(), 1.2f * 0.9f);
    EXPECT_EQ(app->GetParticleNode()->GetComponent<ParticleEmitter2D>()->GetEffect()->GetName(), "Kelo2D/sun.pex");
    EXPECT_EQ(app->GetGreenSpiralNode()->GetComponent<ParticleEmitter2D>()->GetEffect()->GetName(),
              "Kelo2D/greenspiral.pex");

    h.Step(10);
    // Before any pointer motion both sit at the origin.
    EXPECT_EQ(app->GetParticleNode()->GetPosition(), Vector3::ZERO);
    EXPECT_EQ(app->GetGreenSpiralNode()->GetPosition(), Vector3::ZERO);
    EXPECT_GT(app->GetParticleNode()->GetComponent<ParticleEmitter2D>()->GetNumParticles(), 0u);
    EXPECT_GT(app->GetGreenSpiralNode()->GetComponent<ParticleEmitter2D>()->GetNumParticles(), 0u);
    // Two effects of two textures: two batches.
    EXPECT_EQ(app->scene_->GetComponent<Renderer2D>()->GetNumBatches2D(), 2u);

    // The pointer 108 pixels right of and 54 above the centre: 1 and 0.5 world units at zoom 1.08.
    h.Script("11 mousepos 748 306\n13 touchmove 0 100 100\n");
    // The touch event comes after the mouse event and touch is off here. Had it been followed, the
    // sun would sit near x = -5, because 100 is 540 pixels left of the centre.
    h.Step(5);
    const Vector3 p = app->GetParticleNode()->GetPosition();
    EXPECT_NEAR(p.x_, 1.0f, 1e-4f);
    // Screen y grows downwards and world y upwards: 306 is 54 pixels above the middle row at 360,
    // so y is positive.
    EXPECT_NEAR(p.y_, 0.5f, 1e-4f);
    EXPECT_NEAR(p.z_, 0.0f, 1e-4f);
    EXPECT_EQ(app->GetGreenSpiralNode()->GetPosition(), Vector3::ZERO);
}

TEST(Particles2D, TouchMotionMovesTheSunOnlyWithTouchEnabled)
{
    TestHarness h;
    // Set before Start, since the sample reads its options as it starts.
    h.SetOptions({"--touch-emulation"});
    ASSERT_TRUE(h.Start("Particles2D"));
    auto* app = static_cast<Particles2D*>(h.GetApplication());
    ASSERT_TRUE(app->touchEnabled);
    h.Script("2 touchbegin 0 640 360\n3 touchmove 0 748 306\n");
    // Five steps cover both the touch at frame 2 and its move at frame 3. The move ends at the
    // same pixel as the mouse in the test above, so the sun's x is again 108 * 0.01 / 1.08 = 1.
    h.Step(5);
    EXPECT_NEAR(app->GetParticleNode()->GetPosition().x_, 1.0f, 1e-4f);
}
