/*
 * Runs one program as either the server or a client of a shared ball game; Start only builds the
 * local world, and the buttons choose the role later. Before each physics step a client hands its
 * held keys and camera yaw to the server connection, while a server turns each client's latest
 * controls into torque on that client's ball. When a client connects, the server makes the ball
 * and sends its node id back as a remote event. The client keeps that id in clientObjectID, and
 * after each update the camera follows the node it names.
 */
#include "samples/network/SceneReplication.h"

#include "core/CoreEvents.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "math/BoundingBox.h"
#include "math/Random.h"
#include "network/Connection.h"
#include "network/Controls.h"
#include "network/Network.h"
#include "network/NetworkEvents.h"
#include "physics/CollisionShape.h"
#include "physics/PhysicsEvents.h"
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
#include "resource/XMLFile.h"
#include "ui/Button.h"
#include "ui/Cursor.h"
#include "ui/Font.h"
#include "ui/LineEdit.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"

namespace Kelo
{

KELO_SAMPLE(SceneReplication) = {
    .id = "SceneReplication",
    .title = "Scene Replication",
    .description = "Server-authoritative replicated balls",
    .tags = {"network", "replication", "physics"},
    .factory = &MakeSample<SceneReplication>,
    .patch = {.hidden = {"Hat0"}},
};

namespace
{
const char* const FONT_NAME = "Fonts/Anonymous Pro.ttf";
/// The remote event that tells a client which ball is its own.
const StringHash E_CLIENTOBJECTID("ClientObjectID");
// The key for the ball's node id in that event; HandleClientConnected writes it and
// HandleClientObjectID reads it, so both must keep using the same one.
const StringHash P_ID("ID");
} // namespace

SceneReplication::SceneReplication(Context* context) : Sample(context, SceneReplicationDescriptor)
{
}

// CreateUI has to run before SubscribeToEvents, which connects the button handlers only if the
// buttons exist by then.
void SceneReplication::Start()
{
    SampleStart();
    CreateScene();
    CreateUI();
    SetupViewport();
    SubscribeToEvents();
}

void SceneReplication::CreateScene()
{
    auto* cache = GetSubsystem<ResourceCache>();
    scene_ = new Scene(context_);

    // Everything here is local: replication never sends, changes or removes it, so every
    // instance has its own floor, light and camera.
    scene_->CreateComponent<Octree>(LOCAL);
    scene_->CreateComponent<PhysicsWorld>(LOCAL);

    Node* zoneNode = scene_->CreateChild("Zone", LOCAL);
    auto* zone = zoneNode->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f)));
    zone->SetAmbientColor(Color(0.1f, 0.1f, 0.1f));
    zone->SetFogStart(100.0f);
    zone->SetFogEnd(300.0f);

    Node* lightNode = scene_->CreateChild("DirectionalLight", LOCAL);
    lightNode->SetDirection(Vector3(0.5f, -1.0f, 0.5f));
    auto* light = lightNode->CreateComponent<Light>();
    light->SetLightType(LIGHT_DIRECTIONAL);
    light->SetColor(Color(0.2f, 0.2f, 0.2f));
    light->SetSpecularIntensity(1.0f);

    // Looked up once and shared by all the tiles. Without a cache both stay null, but the tiles
    // still get their bodies and shapes, so there is a floor to roll on.
    Model* box = cache ? cache->GetResource<Model>("Models/Box.mdl") : nullptr;
    Material* stone = cache ? cache->GetResource<Material>("Materials/Stone.xml") : nullptr;
    // 41 rows of 41 tiles. Centres are 20.2 apart and tiles 20 wide, which leaves a gap of 0.2
    // between neighbours; the outermost centres lie at 20 * 20.2 = 404 from the origin.
    for (int y = -20; y <= 20; ++y)
    {
        for (int x = -20; x <= 20; ++x)
        {
            Node* floorNode = scene_->CreateChild("FloorTile", LOCAL);
            // A height of 1 centred at -0.5 puts the top of the unit box at y = 0.
            floorNode->SetPosition(Vector3(static_cast<float>(x) * 20.2f, -0.5f, static_cast<float>(y) * 20.2f));
            floorNode->SetScale(Vector3(20.0f, 1.0f, 20.0f));
            auto* floorObject = floorNode->CreateComponent<StaticModel>();
            floorObject->SetModel(box);
            floorObject->SetMaterial(stone);
            auto* body = floorNode->CreateComponent<RigidBody>();
            // Torque moves a ball along only through its grip on the floor, so tiles and balls
            // both set their friction to 1; with little friction the balls would spin on the spot.
            body->SetFriction(1.0f);
            floorNode->CreateComponent<CollisionShape>()->SetBox(Vector3::ONE);
        }
    }

    cameraNode = scene_->CreateChild("Camera", LOCAL);
    auto* camera = cameraNode->CreateComponent<Camera>();
    // The same distance as the fog end, so tiles are already fully fogged where they get cut off.
    camera->SetFarClip(300.0f);
    cameraNode->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
}

// Without a UI or a cache this returns before any widget is made. The buttons then stay null,
// which UpdateButtons and SubscribeToEvents check for.
void SceneReplication::CreateUI()
{
    SetLogoVisible(false);
    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    if (!ui || !cache)
        return;
    UIElement* root = ui->GetRoot();
    XMLFile* style = cache->GetResource<XMLFile>("UI/DefaultStyle.xml");
    root->SetDefaultStyle(style);

    // A UI cursor rather than the system's, so that it can be hidden while the view turns.
    SharedPtr<Cursor> cursor(new Cursor(context_));
    root->AddChild(cursor);
    cursor->SetStyleAuto(style);
    ui->SetCursor(cursor);
    if (auto* graphics = GetSubsystem<Graphics>())
        cursor->SetPosition(graphics->GetWidth() / 2, graphics->GetHeight() / 2);

    // Hidden until there is a ball to steer; MoveCamera switches it every frame.
    instructionsText = CreateInstructionText("Use WASD keys to move and RMB to rotate view");
    if (instructionsText)
        instructionsText->SetVisible(false);

    buttonContainer = root->CreateChild<UIElement>();
    // The three buttons take fixed widths of 90 + 100 + 110 = 300 out of these 500; the address
    // field sets no width of its own.
    buttonContainer->SetFixedSize(500, 20);
    buttonContainer->SetPosition(20, 20);
    buttonContainer->SetLayoutMode(LM_HORIZONTAL);

    textEdit = buttonContainer->CreateChild<LineEdit>();
    textEdit->SetStyleAuto();

    connectButton = CreateButton("Connect", 90);
    disconnectButton = CreateButton("Disconnect", 100);
    startServerButton = CreateButton("Start Server", 110);

    UpdateButtons();
}

void SceneReplication::SetupViewport()
{
    // Headless, nothing is shown: without a viewport a dedicated server does not cull, light and
    // batch its 1,681 floor tiles every frame for a picture nobody sees (as the test scene).
    auto* graphics = GetSubsystem<Graphics>();
    if (graphics && graphics->IsHeadless())
        return;
    SetupDefaultViewport();
}

void SceneReplication::SubscribeToEvents()
{
    SubscribeToEvent(E_PHYSICSPRESTEP, &SceneReplication::HandlePhysicsPreStep);
    SubscribeToEvent(E_POSTUPDATE, &SceneReplication::HandlePostUpdate);
    // One check covers all the widgets, because CreateUI makes either all of them or none.
    if (connectButton)
    {
        SubscribeToEvent(connectButton, E_RELEASED, &SceneReplication::HandleConnect);
        SubscribeToEvent(disconnectButton, E_RELEASED, &SceneReplication::HandleDisconnect);
        SubscribeToEvent(startServerButton, E_RELEASED, &SceneReplication::HandleStartServer);
    }
    // These three share a handler because each of them only calls for the buttons to be refreshed.
    SubscribeToEvent(E_SERVERCONNECTED, &SceneReplication::HandleConnectionStatus);
    SubscribeToEvent(E_SERVERDISCONNECTED, &SceneReplication::HandleConnectionStatus);
    SubscribeToEvent(E_CONNECTFAILED, &SceneReplication::HandleConnectionStatus);
    SubscribeToEvent(E_CLIENTCONNECTED, &SceneReplication::HandleClientConnected);
    SubscribeToEvent(E_CLIENTDISCONNECTED, &SceneReplication::HandleClientDisconnected);
    SubscribeToEvent(E_CLIENTOBJECTID, &SceneReplication::HandleClientObjectID);
    // Which ball is whose is the server's word: a client must not be able to tell the server (or,
    // through it, anyone) that it owns something.
    if (auto* network = GetSubsystem<Network>())
        network->RegisterRemoteEvent(E_CLIENTOBJECTID, REMOTE_FROM_SERVER);
}

// Needs the cache and buttonContainer, so it may be called only from CreateUI once both are known
// to exist.
Button* SceneReplication::CreateButton(const std::string& text, int width)
{
    Font* font = GetSubsystem<ResourceCache>()->GetResource<Font>(FONT_NAME);
    auto* button = buttonContainer->CreateChild<Button>();
    button->SetStyleAuto();
    button->SetFixedWidth(width);
    auto* buttonText = button->CreateChild<Text>();
    buttonText->SetFont(font, 12);
    buttonText->SetAlignment(HA_CENTER, VA_CENTER);
    buttonText->SetText(text);
    return button;
}

// Derives visibility from the network's current state instead of tracking it, so it can be called
// at any time and repeatedly. When idle, the address field, Connect and Start Server show; with a
// server connection or a running server, only Disconnect does.
void SceneReplication::UpdateButtons()
{
    if (!connectButton)
        return;
    auto* network = GetSubsystem<Network>();
    const bool serverConnection = network && network->GetServerConnection();
    const bool serverRunning = network && network->IsServerRunning();
    connectButton->SetVisible(!serverConnection && !serverRunning);
    disconnectButton->SetVisible(serverConnection || serverRunning);
    startServerButton->SetVisible(!serverConnection && !serverRunning);
    textEdit->SetVisible(!serverConnection && !serverRunning);
}

// Called on the server for each client that connects. The caller keeps the node and sends its id
// to the client.
Node* SceneReplication::CreateControllableObject()
{
    auto* cache = GetSubsystem<ResourceCache>();
    // Replicated: every client gets it with the server's id.
    Node* ballNode = scene_->CreateChild("Ball");
    // Drops the ball from a height of 5 at a random spot in a 40 by 40 square around the origin.
    const float x = Random(-20.0f, 20.0f);
    const float z = Random(-20.0f, 20.0f);
    ballNode->SetPosition(Vector3(x, 5.0f, z));
    ballNode->SetScale(0.5f);
    auto* ballObject = ballNode->CreateComponent<StaticModel>();
    ballObject->SetModel(cache->GetResource<Model>("Models/Sphere.mdl"));
    ballObject->SetMaterial(cache->GetResource<Material>("Materials/StoneSmall.xml"));

    auto* body = ballNode->CreateComponent<RigidBody>();
    body->SetMass(1.0f);
    body->SetFriction(1.0f);
    // Damping brings a ball to rest once the keys are released and limits the speed that a steady
    // torque can build up.
    body->SetLinearDamping(0.5f);
    body->SetAngularDamping(0.5f);
    ballNode->CreateComponent<CollisionShape>()->SetSphere(1.0f);

    // Each channel 0.5 or 1.0 with equal chance, so that the balls can be told apart.
    auto* light = ballNode->CreateComponent<Light>();
    light->SetRange(3.0f);
    // Two values in three channels give eight colours, from grey (0.5, 0.5, 0.5) to white.
    const float r = RandomInt(2) ? 1.0f : 0.5f;
    const float g = RandomInt(2) ? 1.0f : 0.5f;
    const float b = RandomInt(2) ? 1.0f : 0.5f;
    light->SetColor(Color(r, g, b));
    return ballNode;
}

// Turns the view while the right button is held, then places the camera relative to the client's
// ball. With no ball the camera can still turn but stays where it is.
void SceneReplication::MoveCamera()
{
    auto* input = GetSubsystem<Input>();
    auto* ui = GetSubsystem<UI>();
    if (!input || !cameraNode)
        return;
    const bool looking = input->GetMouseButtonDown(MOUSEB_RIGHT);
    if (ui && ui->GetCursor())
        ui->GetCursor()->SetVisible(!looking);
    // With a cursor its visibility decides, otherwise the button itself does, so turning also
    // works without a UI.
    const bool cursorHidden = ui && ui->GetCursor() ? !ui->GetCursor()->IsVisible() : looking;
    if (cursorHidden)
    {
        const IntVector2 mouseMove = input->GetMouseMove();
        // 50 pixels of mouse movement turn the view by 50 * 0.1 = 5 degrees.
        yaw += MOUSE_SENSITIVITY * static_cast<float>(mouseMove.x_);
        pitch += MOUSE_SENSITIVITY * static_cast<float>(mouseMove.y_);
        // Between almost level and straight down, so the camera stays above the ball's centre. At
        // a pitch of 30 and a distance of 5 it sits 2.5 above the ball and about 4.3 behind it.
        pitch = Clamp(pitch, 1.0f, 90.0f);
    }
    cameraNode->SetRotation(Quaternion(pitch, yaw, 0.0f));

    // Zero means that no ball has been assigned. A known id can also find nothing while the node
    // itself is not in the scene, and that is treated the same way.
    Node* ballNode = clientObjectID ? scene_->GetNode(clientObjectID) : nullptr;
    if (ballNode)
        cameraNode->SetPosition(ballNode->GetPosition() + cameraNode->GetRotation() * Vector3::BACK * CAMERA_DISTANCE);
    if (instructionsText)
        instructionsText->SetVisible(ballNode != nullptr);
}

void SceneReplication::HandlePostUpdate(StringHash, VariantMap&)
{
    MoveCamera();
}

// Works per physics step rather than per frame, so the push on a ball does not depend on the frame
// rate. A server connection takes precedence: an instance that has one never steers balls itself.
void SceneReplication::HandlePhysicsPreStep(StringHash, VariantMap&)
{
    auto* network = GetSubsystem<Network>();
    if (!network)
        return;
    if (Connection* serverConnection = network->GetServerConnection())
    {
        auto* input = GetSubsystem<Input>();
        // Built anew for every step, so a released key or a focused line edit leaves its bits
        // clear and the ball is no longer pushed. The yaw is passed on in either case.
        Controls controls;
        controls.yaw_ = yaw;
        // Keys held while a line edit has the focus are typing, not steering.
        if (input && !IsUIFocused())
        {
            controls.Set(CTRL_FORWARD, input->GetKeyDown(KEY_W));
            controls.Set(CTRL_BACK, input->GetKeyDown(KEY_S));
            controls.Set(CTRL_LEFT, input->GetKeyDown(KEY_A));
            controls.Set(CTRL_RIGHT, input->GetKeyDown(KEY_D));
        }
        serverConnection->SetControls(controls);
        if (cameraNode)
            serverConnection->SetPosition(cameraNode->GetPosition());
    }
    else if (network->IsServerRunning())
    {
        for (const Client& client : clients)
        {
            // The record holds the connection weakly, so it may be gone by now; such a client, or
            // one whose ball has no body, is skipped.
            Connection* connection = client.connection.Get();
            auto* body = client.object ? client.object->GetComponent<RigidBody>() : nullptr;
            if (!connection || !body)
                continue;
            const Controls& controls = connection->GetControls();
            // Torque rolls the ball: it can not be steered in the air.
            const Quaternion rotation(0.0f, controls.yaw_, 0.0f);
            // The torque axis lies across the direction of travel: turning about the right axis
            // rolls the ball forward. At a yaw of 90 that axis points along -Z and the ball rolls
            // towards +X, where the camera looks. Opposite keys cancel out, while W and D together
            // add up to about 4.2.
            if (controls.IsDown(CTRL_FORWARD))
                body->ApplyTorque(rotation * Vector3::RIGHT * MOVE_TORQUE);
            if (controls.IsDown(CTRL_BACK))
                body->ApplyTorque(rotation * Vector3::LEFT * MOVE_TORQUE);
            if (controls.IsDown(CTRL_LEFT))
                body->ApplyTorque(rotation * Vector3::FORWARD * MOVE_TORQUE);
            if (controls.IsDown(CTRL_RIGHT))
                body->ApplyTorque(rotation * Vector3::BACK * MOVE_TORQUE);
        }
    }
}

void SceneReplication::HandleConnect(StringHash, VariantMap&)
{
    auto* network = GetSubsystem<Network>();
    std::string address = textEdit ? textEdit->GetText() : std::string();
    if (address.empty())
        address = "localhost";
    // An id from an earlier session could name a different node in the new one, so it is forgotten
    // before connecting.
    clientObjectID = 0;
    // The network layer empties the scene's replicated part and fills it from the server; the
    // local floor, light and camera stay.
    if (network)
        network->Connect(address, serverPort_, scene_);
    UpdateButtons();
}

// One button ends either role. In both cases the replicated nodes are removed and the state of
// that role is reset, which leaves the local world ready for the next Connect or Start Server.
void SceneReplication::HandleDisconnect(StringHash, VariantMap&)
{
    auto* network = GetSubsystem<Network>();
    if (!network)
        return;
    if (Connection* serverConnection = network->GetServerConnection())
    {
        serverConnection->Disconnect();
        scene_->RemoveReplicated();
        clientObjectID = 0;
    }
    else if (network->IsServerRunning())
    {
        network->StopServer();
        scene_->RemoveReplicated();
        // The records own their balls through shared pointers, so clearing them lets go of nodes
        // already taken out of the scene.
        clients.clear();
    }
    UpdateButtons();
}

void SceneReplication::HandleStartServer(StringHash, VariantMap&)
{
    if (auto* network = GetSubsystem<Network>())
        network->StartServer(serverPort_);
    UpdateButtons();
}

void SceneReplication::HandleConnectionStatus(StringHash, VariantMap&)
{
    UpdateButtons();
}

// Gives the new connection the scene to replicate, makes its ball in that scene and then tells the
// client the ball's id.
void SceneReplication::HandleClientConnected(StringHash, VariantMap& eventData)
{
    auto* connection = static_cast<Connection*>(eventData[ClientConnected::P_CONNECTION].GetPtr());
    if (!connection)
        return;
    connection->SetScene(scene_);
    Node* ball = CreateControllableObject();
    // The weak pointer does not keep a closed connection alive; the shared one keeps the ball
    // valid until the record is erased.
    clients.push_back({WeakPtr<Connection>(connection), SharedPtr<Node>(ball)});

    VariantMap remoteEventData;
    remoteEventData[P_ID] = static_cast<int>(ball->GetID());
    connection->SendRemoteEvent(E_CLIENTOBJECTID, true, remoteEventData);
}

// Finds the client's record by its connection and removes the ball from the scene along with it.
void SceneReplication::HandleClientDisconnected(StringHash, VariantMap& eventData)
{
    auto* connection = static_cast<Connection*>(eventData[ClientConnected::P_CONNECTION].GetPtr());
    for (auto it = clients.begin(); it != clients.end(); ++it)
    {
        if (it->connection.Get() != connection)
            continue;
        if (it->object)
            it->object->Remove();
        // Erasing invalidates the iterator, so the loop must end right here. One match is enough,
        // since each connect event adds one record.
        clients.erase(it);
        break;
    }
}

void SceneReplication::HandleClientObjectID(StringHash, VariantMap& eventData)
{
    // Only the server this client is connected to may name its ball, and only a replicated one.
    auto* network = GetSubsystem<Network>();
    Connection* from = static_cast<Connection*>(eventData[RemoteEventData::P_CONNECTION].GetPtr());
    // A server has no server connection of its own, so there this comparison rejects the event
    // whoever sent it.
    if (!network || !from || from != network->GetServerConnection())
        return;
    const unsigned id = eventData[P_ID].GetUInt();
    // Local nodes such as the floor tiles have ids from FIRST_LOCAL_ID up; accepting one would
    // make the camera follow scenery.
    if (id < FIRST_LOCAL_ID)
        clientObjectID = id;
}

} // namespace Kelo
