/*
 * Builds a field of mushrooms and falling boxes and lets the player walk a physics character
 * through it. Every frame HandleUpdate turns keys, mouse and touch into the controls held by the
 * Character component, and HandlePostUpdate later reads the same yaw and pitch to aim the head and
 * place the camera. Those controls are the link between the two handlers. Loading a scene replaces
 * the character, so the node and component have to be looked up again afterwards.
 */
#include "samples/physics/CharacterDemo.h"

#include "animation/AnimatedModel.h"
#include "animation/AnimationController.h"
#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "framework/Touch.h"
#include "framework/behaviours/Character.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "math/BoundingBox.h"
#include "math/Random.h"
#include "math/Ray.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/Octree.h"
#include "render/StaticModel.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"

#include <algorithm>

namespace Kelo
{

// The on-screen buttons stand for the keys G, F and SPACE, which HandleUpdate polls; a key changed
// there has to change here too. Registering Character lets the scene create it by type, which
// loading a saved scene relies on.
KELO_SAMPLE(CharacterDemo) = {
    .id = "CharacterDemo",
    .title = "Character Demo",
    .description = "A physics character walking and jumping",
    .tags = {"physics", "character controller", "animation"},
    .factory = &MakeSample<CharacterDemo>,
    .patch = {.buttons = {{"Button3", "Gyroscope", "G", "", true},
                          {"Button0", "1st/3rd", "F", "", false},
                          {"Button1", "Jump", "SPACE", "", false}}},
    .types = {&Character::RegisterObject},
};

namespace
{
/// Scenery: the camera's rays test only this layer.
constexpr unsigned SCENERY_LAYER = 2;
/// The character's own body.
constexpr unsigned CHARACTER_LAYER = 1;
} // namespace

CharacterDemo::CharacterDemo(Context* context) : Sample(context, CharacterDemoDescriptor)
{
}

// The touch helper and the character must exist before the events are subscribed: the handlers use
// touch_ without checking it.
void CharacterDemo::Start()
{
    SampleStart();
    // Pinch zoom and tilt steering; it also keeps the follow distance while touch is off.
    touch_ = new Touch(context_, TOUCH_SENSITIVITY);
    CreateScene();
    CreateCharacter();
    CreateInstructions();
    SubscribeToEvents();
}

void CharacterDemo::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);
    scene_->CreateComponent<Octree>();
    scene_->CreateComponent<PhysicsWorld>();

    // Not a child of the scene: saving does not store it and loading does not move it.
    cameraNode = new Node(context_);
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(300.0f);
    SetupDefaultViewport();

    Node* zoneNode = scene_->CreateChild("Zone");
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.15f, 0.15f, 0.15f));
    zone->SetFogColor(Color(0.5f, 0.5f, 0.7f));
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);

    Node* lightNode = scene_->CreateChild("DirectionalLight");
    lightNode->SetDirection(Vector3(0.6f, -1.0f, 0.8f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetCastShadows(true);
    light->SetShadowBias(BiasParameters(0.00065f, 0.3f));
    light->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 200.0f, 0.0f, 0.8f));

    {
        // 200 by 200 units with its top at y = 0. Mushrooms and boxes are placed within 90 of the
        // centre, so they start at least 10 from the edge.
        Node* floorNode = scene_->CreateChild("Floor");
        floorNode->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
        floorNode->SetScale(Vector3(200.0f, 1.0f, 200.0f));
        auto* floorObject = floorNode->CreateComponent<StaticModel>();
        floorObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        floorObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
        auto* body = floorNode->CreateComponent<RigidBody>();
        body->SetCollisionLayer(SCENERY_LAYER);
        floorNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
    }

    for (int i = 0; i < NUM_MUSHROOMS; ++i)
    {
        Node* mushroomNode = scene_->CreateChild("Mushroom");
        const float x = Random(-90.0f, 90.0f);
        const float z = Random(-90.0f, 90.0f);
        mushroomNode->SetPosition(Vector3(x, 0.0f, z));
        mushroomNode->SetRotation(Quaternion(0.0f, Random(0.0f, 360.0f), 0.0f));
        // One factor for all three axes, between 2 and 7.
        mushroomNode->SetScale(2.0f + Random(0.0f, 5.0f));
        auto* mushroomObject = mushroomNode->CreateComponent<StaticModel>();
        mushroomObject->SetModel(cache->GetResource<Model>("Models/Mushroom.mdl"));
        mushroomObject->SetMaterial(cache->GetResource<Material>("Materials/Mushroom.xml"));
        mushroomObject->SetCastShadows(true);
        auto* body = mushroomNode->CreateComponent<RigidBody>();
        body->SetCollisionLayer(SCENERY_LAYER);
        // Collides with the model's own triangles rather than a simple solid, so the space under
        // the cap stays open.
        mushroomNode->CreateComponent<CollisionShape>()->SetTriangleMesh(mushroomObject->GetModel(), 0);
    }

    for (int i = 0; i < NUM_BOXES; ++i)
    {
        // Each random number has its own statement because C++ does not fix the order in which
        // function arguments are evaluated. Drawn this way, the same seed gives the same layout
        // with every compiler.
        const float scale = Random(0.5f, 2.5f);
        const float x = Random(-90.0f, 90.0f);
        // The boxes start in the air, tilted at random, and tumble to the floor.
        const float y = Random(10.0f, 20.0f);
        const float z = Random(-90.0f, 90.0f);
        const float boxPitch = Random(0.0f, 360.0f);
        const float boxYaw = Random(0.0f, 360.0f);
        const float boxRoll = Random(0.0f, 360.0f);
        Node* boxNode = scene_->CreateChild("Box");
        boxNode->SetPosition(Vector3(x, y, z));
        boxNode->SetRotation(Quaternion(boxPitch, boxYaw, boxRoll));
        boxNode->SetScale(scale);
        auto* boxObject = boxNode->CreateComponent<StaticModel>();
        boxObject->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
        boxObject->SetMaterial(cache->GetResource<Material>("Materials/Stone.xml"));
        boxObject->SetCastShadows(false);
        // The mass below runs from 1 for the smallest box to 5 for the largest. It grows with the
        // edge length, not the volume, so the character can still push big boxes around more
        // easily than their size suggests.
        auto* body = boxNode->CreateComponent<RigidBody>();
        body->SetCollisionLayer(SCENERY_LAYER);
        // Bigger boxes are heavier.
        body->SetMass(scale * 2.0f);
        boxNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
    }
}

void CharacterDemo::CreateCharacter()
{
    auto* cache = GetSubsystem<ResourceCache>();
    // HandleUpdate finds the character by this name after a load, so the two must match.
    Node* objectNode = scene_->CreateChild("Jack");
    objectNode->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
    characterNode = objectNode;

    auto* object = objectNode->CreateComponent<AnimatedModel>();
    object->SetModel(cache->GetResource<Model>("Models/Jack.mdl"));
    object->SetMaterial(cache->GetResource<Material>("Materials/Jack.xml"));
    object->SetCastShadows(true);
    objectNode->CreateComponent<AnimationController>();
    // Code turns the head every frame; the scene file keeps the flag across a load.
    if (Bone* head = object->GetSkeleton().GetBone("Bip01_Head"))
        head->animated_ = false;

    // The capsule added below is 1.8 tall and centred at 0.9, so it reaches from the feet at 0 up
    // to 1.8. The node starts at y = 1 and drops onto the floor.
    auto* body = objectNode->CreateComponent<RigidBody>();
    // A layer of its own keeps the camera's ray, which starts at the character, from hitting the
    // character's own capsule.
    body->SetCollisionLayer(CHARACTER_LAYER);
    body->SetMass(1.0f);
    // The yaw is set by code; physics never turns the character.
    body->SetAngularFactor(Vector3::ZERO);
    // Resting contacts keep being reported, so that standing counts as on the ground.
    body->SetCollisionEventMode(COLLISION_ALWAYS);
    // The model's origin is at its feet.
    objectNode->CreateComponent<CollisionShape>()->SetCapsule(0.7f, 1.8f, Vector3(0.0f, 0.9f, 0.0f));

    objectNode->CreateComponent<Character>();
}

void CharacterDemo::CreateInstructions()
{
    CreateInstructionText("Use WASD keys and mouse to move\n"
                          "Space to jump, F to toggle 1st/3rd person\n"
                          "F5 to save scene, F7 to load");
}

void CharacterDemo::SubscribeToEvents()
{
    SubscribeToEvent(E_UPDATE, &CharacterDemo::HandleUpdate);
    SubscribeToEvent(E_POSTUPDATE, &CharacterDemo::HandlePostUpdate);
    // The camera is placed here, after physics, not by the touch camera rotation.
    UnsubscribeFromSceneUpdate();
}

// Saving and loading both ask here, so they always use the same file.
std::string CharacterDemo::GetSaveFileName() const
{
    return GetProgramDataPath("Scenes/CharacterDemo.xml");
}

// Looks the component up on every call instead of caching it, since a load replaces it. Returns
// null when there is no character node, and both handlers then skip the frame.
Character* CharacterDemo::GetCharacter() const
{
    return characterNode ? characterNode->GetComponent<Character>() : nullptr;
}

// Clears the movement bits, lets touch fill them first, then adds keys and view angles, and
// finally turns the node to the new yaw. While a UI element has the focus, keys and mouse are
// ignored but the facing is still applied.
void CharacterDemo::HandleUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    Character* character = GetCharacter();
    if (!character)
        return;
    auto* input = GetSubsystem<Input>();
    if (!input)
        return;

    // The bits are refilled every frame; the angles accumulate.
    character->controls.Set(CTRL_FORWARD | CTRL_BACK | CTRL_LEFT | CTRL_RIGHT | CTRL_JUMP, false);
    if (touchEnabled)
        touch_->UpdateTouches(character->controls);

    if (!IsUIFocused())
    {
        // Set also writes false for keys that are up, so running these lines during tilt steering
        // would wipe the directions that touch has just set.
        if (!touchEnabled || !touch_->useGyroscope)
        {
            character->controls.Set(CTRL_FORWARD, input->GetKeyDown(KEY_W));
            character->controls.Set(CTRL_BACK, input->GetKeyDown(KEY_S));
            character->controls.Set(CTRL_LEFT, input->GetKeyDown(KEY_A));
            character->controls.Set(CTRL_RIGHT, input->GetKeyDown(KEY_D));
        }
        character->controls.Set(CTRL_JUMP, input->GetKeyDown(KEY_SPACE));

        if (touchEnabled)
        {
            auto* graphics = GetSubsystem<Graphics>();
            auto* camera = cameraNode->GetComponent<Camera>();
            for (unsigned i = 0; graphics && camera && i < input->GetNumTouches(); ++i)
            {
                const TouchState* state = input->GetTouch(i);
                // A finger on a UI element, such as an on-screen button, is operating that element
                // and must not turn the view.
                if (state->GetTouchedElement())
                    continue;
                // Scales the drag to the screen: a finger moved by the full screen height turns
                // the view by TOUCH_SENSITIVITY times the field of view, whatever the resolution.
                const float factor = TOUCH_SENSITIVITY * camera->GetFov() / static_cast<float>(graphics->GetHeight());
                character->controls.yaw_ += factor * static_cast<float>(state->delta_.x_);
                character->controls.pitch_ += factor * static_cast<float>(state->delta_.y_);
            }
        }
        else
        {
            character->controls.yaw_ += static_cast<float>(input->GetMouseMoveX()) * YAW_SENSITIVITY;
            character->controls.pitch_ += static_cast<float>(input->GetMouseMoveY()) * YAW_SENSITIVITY;
        }
        // Applies to touch and mouse alike and stops the view from tipping over. The yaw needs no
        // limit because it may wrap around freely.
        character->controls.pitch_ = std::clamp(character->controls.pitch_, -MAX_PITCH, MAX_PITCH);

        // The toggles use GetKeyPress, which reports a key once when it goes down; with GetKeyDown
        // they would flip on every frame the key is held.
        if (input->GetKeyPress(KEY_F))
            firstPerson = !firstPerson;
        if (input->GetKeyPress(KEY_G))
            touch_->useGyroscope = !touch_->useGyroscope;

        if (input->GetKeyPress(KEY_F5))
            scene_->SaveXML(GetSaveFileName());
        if (input->GetKeyPress(KEY_F7))
        {
            scene_->LoadXML(GetSaveFileName());
            // The load made a new node and behaviour, with the saved angles.
            characterNode = scene_->GetChild("Jack", true);
            // The local pointer still refers to the component that the load replaced, and the
            // rotation below reads it, so it must be fetched again. If the loaded scene has no
            // such character, the frame ends here.
            character = GetCharacter();
            if (!character)
                return;
        }
    }

    // Every rendered frame, so the facing stays smooth between physics steps.
    characterNode->SetRotation(Quaternion(character->controls.yaw_, Vector3::UP));
}

// Runs after the scene update, so head and camera use the position the character has reached in
// this frame.
void CharacterDemo::HandlePostUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    Character* character = GetCharacter();
    if (!character)
        return;

    const Quaternion& rot = characterNode->GetRotation();
    // The node carries only the yaw. The pitch is applied inside that turned frame, so the view
    // tilts about the character's own right axis.
    const Quaternion dir = rot * Quaternion(character->controls.pitch_, Vector3::RIGHT);

    // The head follows the view, within what a neck allows.
    if (Node* headNode = characterNode->GetChild("Bip01_Head", true))
    {
        // Only the head uses this limited copy; the camera keeps the full pitch and can look
        // further up or down than the head turns.
        const float limitPitch = std::clamp(character->controls.pitch_, -MAX_HEAD_PITCH, MAX_HEAD_PITCH);
        const Vector3 headDir = rot * Quaternion(limitPitch, Vector3::RIGHT) * Vector3::FORWARD;
        headNode->LookAt(headNode->GetWorldPosition() + headDir, Vector3::UP);
        // The bone's forward axis is its Y axis, not Z.
        headNode->Rotate(Quaternion(0.0f, 90.0f, 90.0f));
    }

    if (firstPerson)
    {
        Node* headNode = characterNode->GetChild("Bip01_Head", true);
        const Vector3 eye = headNode ? headNode->GetWorldPosition() : characterNode->GetWorldPosition();
        // The offset, 0.15 up and 0.2 forward, turns with the yaw alone, so looking up or down
        // does not swing the eye point around.
        cameraNode->SetPosition(eye + rot * Vector3(0.0f, 0.15f, 0.2f));
        cameraNode->SetRotation(dir);
        return;
    }

    // Back from a point above the character; scenery in between pulls the camera in.
    const Vector3 aimPoint = characterNode->GetPosition() + rot * Vector3(0.0f, AIM_HEIGHT, 0.0f);
    const Vector3 rayDir = dir * Vector3::BACK;
    // The player's chosen distance is the starting value and also the upper limit. Without a
    // physics world, or with nothing in the way, it stays as it is.
    float rayDistance = touch_->cameraDistance;
    PhysicsRaycastResult result;
    if (auto* world = scene_->GetComponent<PhysicsWorld>())
        world->RaycastSingle(result, Ray(aimPoint, rayDir), rayDistance, SCENERY_LAYER);
    if (result.body_)
        rayDistance = std::min(rayDistance, result.distance_);
    // With a chosen distance of 5, a wall at 3 puts the camera at 3, while a hit closer than
    // CAMERA_MIN_DIST still leaves it at that minimum. The clamp requires cameraDistance never to
    // be below CAMERA_MIN_DIST.
    rayDistance = std::clamp(rayDistance, Touch::CAMERA_MIN_DIST, touch_->cameraDistance);

    // Placed along the same ray that was tested, so the distance found there applies exactly.
    cameraNode->SetPosition(aimPoint + rayDir * rayDistance);
    cameraNode->SetRotation(dir);
}

} // namespace Kelo
