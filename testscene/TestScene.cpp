/*
 * Runs the test scene application in one of three roles: standalone, server or client. Start sets
 * up the interface, or a terminal when headless, then the scene, then the event handlers and
 * finally the network, and from there events drive everything. A left click becomes a SpawnBox
 * event that is handled locally or sent to the server, where it is checked, rate-limited and
 * turned into a node. A client creates no scene content and spawns no boxes itself, because its
 * scene comes from the server. Many handlers return early when a subsystem is absent, since
 * headless runs lack some of them.
 */
#include "testscene/TestScene.h"

#include "audio/Audio.h"
#include "audio/SoundListener.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/Time.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "io/FileSystem.h"
#include "network/Connection.h"
#include "network/Network.h"
#include "network/NetworkEvents.h"
#include "physics/PhysicsEvents.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"
#include "render/DebugRenderer.h"
#include "render/Octree.h"
#include "render/RenderPath.h"
#include "render/Renderer.h"
#include "render/Viewport.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "runtime/Engine.h"
#include "runtime/EngineParameters.h"
#include "runtime/Platform.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"
#include "testscene/TestSceneEvents.h"
#include "ui/Console.h"
#include "ui/Cursor.h"
#include "ui/DebugHud.h"
#include "ui/UI.h"

namespace Kelo
{

// The server flag wins if both are set; with neither, role_ keeps its default.
TestScene::TestScene(Context* context, const NetworkArguments& arguments) : Application(context), arguments_(arguments)
{
    if (arguments_.runServer)
        role_ = Role::Server;
    else if (arguments_.runClient)
        role_ = Role::Client;
}

void TestScene::Setup(EngineParameters& params)
{
    params.windowTitle = "Kelo3D Test Scene";
}

Scene* TestScene::GetDumpScene()
{
    return testScene;
}

// Without a file system the program directory is left out and the path becomes relative to the
// working directory.
std::string TestScene::GetSaveFileName() const
{
    auto* fileSystem = GetSubsystem<FileSystem>();
    return (fileSystem ? fileSystem->GetProgramDir() : std::string()) + "Data/Scenes/KivTestScene.xml";
}

void TestScene::Start()
{
    auto* engine = GetSubsystem<Engine>();
    // Having no engine counts as headless, so no window, cursor or viewport is set up then.
    headless_ = !engine || engine->GetParameters().mode == GraphicsMode::Headless;
    if (!headless_)
    {
        InitConsole();
        InitUI();
    }
    else
        OpenConsoleWindow();

    // Built before the handlers are subscribed and before the network starts, because both use
    // testScene.
    InitScene();

    SubscribeToEvent(E_UPDATE, &TestScene::HandleUpdate);
    SubscribeToEvent(E_KEYDOWN, &TestScene::HandleKeyDown);
    SubscribeToEvent(E_MOUSEMOVE, &TestScene::HandleMouseMove);
    SubscribeToEvent(E_MOUSEBUTTONDOWN, &TestScene::HandleMouseButtonDown);
    SubscribeToEvent(E_MOUSEBUTTONUP, &TestScene::HandleMouseButtonUp);
    SubscribeToEvent(E_POSTRENDERUPDATE, &TestScene::HandlePostRenderUpdate);
    // One handler serves both the local event from a click and the remote one from a client; it
    // tells them apart by the connection in the data.
    SubscribeToEvent(E_SPAWNBOX, &TestScene::HandleSpawnBox);
    SubscribeToEvent(E_PHYSICSCOLLISION, &TestScene::HandlePhysicsCollision);

    auto* network = GetSubsystem<Network>();
    if (!network)
    {
        if (role_ != Role::Standalone)
            KELO_LOGERROR("No network: the test scene runs standalone");
        role_ = Role::Standalone;
        return;
    }
    // Registered in every role, and before a server starts or a client connects, so the event is
    // known by the time a peer can send it.
    network->RegisterRemoteEvent(E_SPAWNBOX);

    if (role_ == Role::Server)
    {
        // A failed start is logged and nothing more: the application keeps running with its own
        // scene.
        if (!network->StartServer(arguments_.serverPort))
            KELO_LOGERROR("TestScene: Could not start the server on port " + std::to_string(arguments_.serverPort));
        SubscribeToEvent(E_CLIENTCONNECTED, &TestScene::HandleClientConnected);
        SubscribeToEvent(E_CLIENTDISCONNECTED, &TestScene::HandleClientDisconnected);
        // Clients get the simulated transforms, not ones smoothed between steps.
        if (auto* world = testScene->GetComponent<PhysicsWorld>())
            world->SetInterpolation(false);
    }
    else if (role_ == Role::Client)
    {
        SubscribeToEvent(testScene, E_COMPONENTREMOVED, &TestScene::HandleComponentRemoved);
        // Sent along with the connection request; the name is empty when no "-username" was given.
        VariantMap identity;
        identity[StringHash("UserName")] = arguments_.userName;
        network->Connect(arguments_.serverAddress, arguments_.serverPort, testScene, identity);
    }
}

// Handlers that run after this find null pointers, which is one reason they test testScene and
// cameraNode before use.
void TestScene::Stop()
{
    testScene.Reset();
    cameraNode.Reset();
    camera.Reset();
}

void TestScene::InitConsole()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    XMLFile* style = cache ? cache->GetResource<XMLFile>("UI/DefaultStyle.xml") : nullptr;
    if (!ui)
        return;
    // The style is applied straight after creation, and may be null if there is no resource cache.
    if (DebugHud* debugHud = ui->CreateDebugHud())
    {
        debugHud->SetDefaultStyle(style);
        debugHud->SetMode(DEBUGHUD_SHOW_ALL);
    }
    if (Console* console = ui->CreateConsole())
        console->SetDefaultStyle(style);
}

void TestScene::InitUI()
{
    auto* cache = GetSubsystem<ResourceCache>();
    auto* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    SharedPtr<Cursor> cursor(new Cursor(context_));
    ui->GetRoot()->AddChild(cursor);
    cursor->SetStyleAuto(cache ? cache->GetResource<XMLFile>("UI/DefaultStyle.xml") : nullptr);
    ui->SetCursor(cursor);
    if (auto* graphics = GetSubsystem<Graphics>())
        cursor->SetPosition(graphics->GetWidth() / 2, graphics->GetHeight() / 2);
    // Touch platforms have no mouse pointer to show, so the cursor exists there but starts hidden.
    const std::string platform = GetPlatform();
    if (platform == "Android" || platform == "iOS")
        cursor->SetVisible(false);
}

void TestScene::InitScene()
{
    // The scene and the camera must both exist before SetupView, which hands them to the viewport.
    testScene = new Scene(context_);
    // Outside the scene: saving does not store it, loading does not move it.
    cameraNode = new Node(context_);
    camera = cameraNode->CreateComponent<Camera>();
    cameraNode->SetPosition(Vector3(0.0f, 2.0f, 0.0f));

    if (!headless_)
        SetupView();
    // A client's scene arrives from the server.
    if (role_ == Role::Client)
        return;
    CreateSceneContent();
}

void TestScene::SetupView()
{
    auto* renderer = GetSubsystem<Renderer>();
    auto* cache = GetSubsystem<ResourceCache>();
    if (!renderer)
        return;
    SharedPtr<Viewport> viewport(new Viewport(context_, testScene, camera));
    renderer->SetViewport(0, viewport);

    // A copy, so that the path other views share stays as it is.
    if (RenderPath* base = viewport->GetRenderPath())
    {
        SharedPtr<RenderPath> effects = base->Clone();
        if (cache)
        {
            // Both effects are appended once and switched off right away. The B and F keys later
            // toggle them by these same names, so the names must match the tags in the XML files.
            effects->Append(cache->GetResource<XMLFile>("PostProcess/Bloom.xml"));
            effects->Append(cache->GetResource<XMLFile>("PostProcess/EdgeFilter.xml"));
        }
        effects->SetEnabled("Bloom", false);
        effects->SetEnabled("EdgeFilter", false);
        viewport->SetRenderPath(effects);
    }

    // The listener sits on the camera node, so sound is heard from wherever the view is.
    auto* listener = cameraNode->CreateComponent<SoundListener>();
    if (auto* audio = GetSubsystem<Audio>())
        audio->SetListener(listener);
}

bool TestScene::IsUIFocused() const
{
    auto* ui = GetSubsystem<UI>();
    return ui && ui->GetFocusElement();
}

bool TestScene::IsCursorOverUI() const
{
    auto* ui = GetSubsystem<UI>();
    return ui && ui->GetElementAt(ui->GetCursorPosition(), true);
}

void TestScene::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    // Terminal commands are polled once per frame, and only without a window; with one, the
    // in-game console takes commands.
    if (headless_)
        HandleConsoleInput();
    // Placed before the early return, so hits are still applied while the UI has focus or there is
    // no input.
    ApplyPendingHits();
    auto* input = GetSubsystem<Input>();
    // While an element has focus the letter keys are typing, so they must not move the camera as
    // well.
    if (!input || !cameraNode || IsUIFocused())
        return;

    float multiplier = 1.0f;
    if (input->GetKeyDown(KEY_LSHIFT))
        multiplier = FAST_MULTIPLIER;
    // Tested after Shift, so Ctrl wins when both are held.
    if (input->GetKeyDown(KEY_LCTRL))
        multiplier = SLOW_MULTIPLIER;
    // Scaled by the frame time, so the speed does not depend on the frame rate: at multiplier 1,
    // 60 frames of 1/60 s add up to MOVE_SPEED. The keys are tested separately, so W with S
    // cancels out and W with D moves diagonally.
    const float step = eventData[Update::P_TIMESTEP].GetFloat() * multiplier * MOVE_SPEED;
    if (input->GetKeyDown(KEY_W))
        cameraNode->Translate(Vector3(0.0f, 0.0f, step));
    if (input->GetKeyDown(KEY_S))
        cameraNode->Translate(Vector3(0.0f, 0.0f, -step));
    if (input->GetKeyDown(KEY_A))
        cameraNode->Translate(Vector3(-step, 0.0f, 0.0f));
    if (input->GetKeyDown(KEY_D))
        cameraNode->Translate(Vector3(step, 0.0f, 0.0f));
}

void TestScene::HandleConsoleInput()
{
    // A headless server is driven from its terminal: the log goes out, commands come in.
    for (std::string line = GetConsoleInput(); !line.empty(); line = GetConsoleInput())
    {
        // Exit is requested here, but the loop goes on and handles any lines still waiting.
        if (line == "exit" || line == "quit")
        {
            if (auto* engine = GetSubsystem<Engine>())
                engine->Exit();
        }
        else if (line == "stats")
        {
            auto* network = GetSubsystem<Network>();
            if (!network || network->GetClientConnections().empty())
                KELO_LOGINFO("TestScene: No clients");
            else
                for (const auto& connection : network->GetClientConnections())
                    KELO_LOGINFO("TestScene: " + connection->ToString() + " " + connection->GetStatisticsText());
        }
        else
            KELO_LOGINFO("TestScene: Unknown command '" + line + "' (exit, quit, stats)");
    }
}

void TestScene::HandleMouseMove(StringHash /*eventType*/, VariantMap& eventData)
{
    // Only a drag with the right button alone turns the camera.
    if (eventData[MouseMove::P_BUTTONS].GetInt() != MOUSEB_RIGHT || !cameraNode)
        return;
    // Yaw may grow without limit, as a full turn leads back to the same rotation.
    yaw += static_cast<float>(eventData[MouseMove::P_DX].GetInt()) / MOUSE_PIXELS_PER_DEGREE;
    pitch += static_cast<float>(eventData[MouseMove::P_DY].GetInt()) / MOUSE_PIXELS_PER_DEGREE;
    // The stored angle itself is clamped, so after dragging past straight up or down the view
    // turns back at once instead of first undoing the excess.
    pitch = Clamp(pitch, -90.0f, 90.0f);
    // Rebuilt from the two angles rather than turned step by step, so no roll can creep in.
    cameraNode->SetRotation(Quaternion(pitch, yaw, 0.0f));
}

void TestScene::HandleMouseButtonDown(StringHash /*eventType*/, VariantMap& eventData)
{
    const int button = eventData[MouseButtonDown::P_BUTTON].GetInt();
    auto* ui = GetSubsystem<UI>();
    // The right button hides the cursor for the length of a camera drag, and does so even over the
    // UI; releasing it brings the cursor back.
    if (button == MOUSEB_RIGHT)
    {
        if (ui && ui->GetCursor())
            ui->GetCursor()->SetVisible(false);
        return;
    }
    // A click on a widget, or one made while an element has focus, belongs to the UI and must not
    // also spawn a box in the scene behind it.
    if (button != MOUSEB_LEFT || IsCursorOverUI() || IsUIFocused())
        return;
    auto* input = GetSubsystem<Input>();
    if (input && input->GetQualifierDown(QUAL_SHIFT))
        PaintDecal();
    else
        RequestSpawnBox();
}

void TestScene::HandleMouseButtonUp(StringHash /*eventType*/, VariantMap& eventData)
{
    if (eventData[MouseButtonUp::P_BUTTON].GetInt() != MOUSEB_RIGHT)
        return;
    auto* ui = GetSubsystem<UI>();
    if (ui && ui->GetCursor())
        ui->GetCursor()->SetVisible(true);
}

void TestScene::RequestSpawnBox()
{
    if (!cameraNode)
        return;
    VariantMap eventData;
    // The camera node has no parent, so its local position and rotation are also its world ones.
    eventData[SpawnBox::P_POS] = cameraNode->GetPosition();
    eventData[SpawnBox::P_ROT] = cameraNode->GetRotation();
    if (role_ == Role::Client)
    {
        auto* network = GetSubsystem<Network>();
        // Until a server connection exists, a client's click does nothing.
        if (Connection* server = network ? network->GetServerConnection() : nullptr)
            server->SendRemoteEvent(E_SPAWNBOX, true, eventData);
        return;
    }
    // Sent to ourselves as an event rather than called directly, so a local box passes the same
    // checks as a remote one.
    SendEvent(E_SPAWNBOX, eventData);
}

void TestScene::HandleSpawnBox(StringHash /*eventType*/, VariantMap& eventData)
{
    if (!testScene)
        return;
    // Stays null for a local click, whose data has no connection. A null sender skips the rate
    // limit and the cap on live boxes.
    Connection* sender = nullptr;
    const auto from = eventData.find(RemoteEventData::P_CONNECTION);
    if (from != eventData.end())
        sender = from->second.GetPtr<Connection>();

    // The server owns the scene: a client spawns nothing itself, whoever asks.
    if (role_ == Role::Client)
    {
        if (sender)
            sender->LogPeerWarning("Ignored SpawnBox from the server " + sender->ToString() +
                                   ": boxes are spawned by the server alone");
        return;
    }

    // A cube reaching 1000 units from the origin along each axis; a request from outside it is
    // refused.
    BoundingBox allowed(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f));
    SpawnBoxRequest request;
    std::string reason;
    // Checked before the limiter is asked, so a malformed request is refused without costing the
    // sender a token.
    if (!ReadSpawnBox(eventData, allowed, request, &reason))
    {
        if (sender)
            sender->LogPeerWarning("Refused SpawnBox from " + sender->ToString() + ": " + reason);
        else
            KELO_LOGWARNING("Refused SpawnBox: " + reason);
        return;
    }
    auto* time = GetSubsystem<Time>();
    // Without a Time subsystem the clock stays at 0, so a sender gets its initial burst and no
    // refill.
    if (sender && !spawnLimiter_.Allow(sender, time ? time->GetElapsedTime() : 0.0f))
    {
        // The rate is cut to a whole number for the message: 2.5 would be shown as 2.
        sender->LogPeerWarning("Refused SpawnBox from " + sender->ToString() + ": more than " +
                               std::to_string(static_cast<int>(spawnLimiter_.GetLimits().ratePerSecond)) +
                               " boxes per second");
        return;
    }

    Node* box = CreateSpawnedBox(request.position, request.rotation);
    // The new box is recorded first, and the sender's oldest ones beyond the cap are then removed.
    // The returned references keep those nodes alive until Remove has run.
    if (sender)
        for (const SharedPtr<Node>& old : spawnLimiter_.Add(sender, box))
            if (old)
                old->Remove();
}

void TestScene::HandleClientConnected(StringHash /*eventType*/, VariantMap& eventData)
{
    auto* connection = eventData[ClientConnected::P_CONNECTION].GetPtr<Connection>();
    if (!connection)
        return;
    // Assigning the scene is what ties the client to it; until then the connection has no scene to
    // replicate.
    connection->SetScene(testScene);
    connection->SetLogStatistics(true);
}

void TestScene::HandleClientDisconnected(StringHash /*eventType*/, VariantMap& eventData)
{
    // Its boxes stay; a later client that gets the same address starts afresh.
    spawnLimiter_.Forget(eventData[ClientDisconnected::P_CONNECTION].GetPtr<Connection>());
}

// The order of the tests matters: key repeats are dropped first, then Escape and F1 work even
// while the UI has focus, and the remaining shortcuts apply only without focus, so typing in the
// console does not trigger them.
void TestScene::HandleKeyDown(StringHash /*eventType*/, VariantMap& eventData)
{
    // A held key would otherwise flip its setting back and forth with each repeat.
    if (eventData[KeyDown::P_REPEAT].GetBool())
        return;
    const int key = eventData[KeyDown::P_KEY].GetInt();
    auto* console = GetSubsystem<Console>();

    // Escape has two meanings: with a focused element it closes the console, otherwise it ends the
    // application.
    if (key == KEY_ESCAPE)
    {
        if (!IsUIFocused())
        {
            if (auto* engine = GetSubsystem<Engine>())
                engine->Exit();
        }
        else if (console)
            console->SetVisible(false);
        return;
    }
    if (key == KEY_F1)
    {
        if (console)
            console->Toggle();
        return;
    }
    if (IsUIFocused())
        return;

    // Any of these may be null, for example when headless, so each case tests the one it uses.
    auto* renderer = GetSubsystem<Renderer>();
    Viewport* viewport = renderer ? renderer->GetViewport(0) : nullptr;
    RenderPath* path = viewport ? viewport->GetRenderPath() : nullptr;
    switch (key)
    {
    case KEY_1:
        if (renderer)
        {
            // Steps up one level per press and wraps from the highest back to the lowest.
            const int quality = renderer->GetTextureQuality() + 1;
            renderer->SetTextureQuality(static_cast<MaterialQuality>(quality > QUALITY_HIGH ? QUALITY_LOW : quality));
        }
        break;
    case KEY_2:
        if (renderer)
        {
            const int quality = renderer->GetMaterialQuality() + 1;
            renderer->SetMaterialQuality(static_cast<MaterialQuality>(quality > QUALITY_HIGH ? QUALITY_LOW : quality));
        }
        break;
    case KEY_3:
        if (renderer)
            renderer->SetSpecularLighting(!renderer->GetSpecularLighting());
        break;
    case KEY_4:
        if (renderer)
            renderer->SetDrawShadows(!renderer->GetDrawShadows());
        break;
    case KEY_5:
        if (renderer)
        {
            // Doubles on each press: 512, 1024, 2048, then back to 512.
            const int size = renderer->GetShadowMapSize() * 2;
            renderer->SetShadowMapSize(size > 2048 ? 512 : size);
        }
        break;
    case KEY_6:
        // At the highest quality it stays there.
        if (renderer && renderer->GetShadowQuality() < SHADOWQUALITY_PCF_24BIT)
            renderer->SetShadowQuality(static_cast<ShadowQuality>(renderer->GetShadowQuality() + 1));
        break;
    case KEY_7:
        // Toggles between no occluder triangles at all, which leaves software occlusion nothing to
        // draw, and a budget of 5000.
        if (renderer)
            renderer->SetMaxOccluderTriangles(renderer->GetMaxOccluderTriangles() > 0 ? 0 : 5000);
        break;
    case KEY_8:
        if (renderer)
            renderer->SetDynamicInstancing(!renderer->GetDynamicInstancing());
        break;
    case KEY_SPACE:
        // Cycles through 0 for no debug drawing, 1 for the renderer's geometry and 2 for the
        // physics world's; HandlePostRenderUpdate reads the value.
        drawDebug = (drawDebug + 1) % 3;
        break;
    case KEY_B:
        if (path)
            path->ToggleEnabled("Bloom");
        break;
    case KEY_F:
        if (path)
            path->ToggleEnabled("EdgeFilter");
        break;
    case KEY_O:
        if (camera)
            camera->SetOrthographic(!camera->IsOrthographic());
        break;
    case KEY_T:
        if (auto* debugHud = GetSubsystem<DebugHud>())
            debugHud->Toggle(DEBUGHUD_SHOW_PROFILER);
        break;
    case KEY_F5:
        SaveScene();
        break;
    case KEY_F7:
        LoadScene();
        break;
    default:
        break;
    }
}

void TestScene::SaveScene()
{
    if (!testScene)
        return;
    const std::string fileName = GetSaveFileName();
    if (!testScene->SaveXML(fileName))
        KELO_LOGERROR("TestScene: Could not save the scene to " + fileName);
}

void TestScene::LoadScene()
{
    if (!testScene)
        return;
    // The server owns a client's scene: a load here would be undone (or fought) by replication.
    if (role_ == Role::Client)
    {
        KELO_LOGWARNING("TestScene: Not loading the scene: a client's scene comes from the server");
        return;
    }
    // The same path that SaveScene writes, so F7 brings back what F5 stored last.
    const std::string fileName = GetSaveFileName();
    if (!testScene->LoadXML(fileName))
        KELO_LOGERROR("TestScene: Could not load the scene from " + fileName);
    // A load brings back the saved physics world, interpolation and all.
    if (role_ == Role::Server)
        if (auto* world = testScene->GetComponent<PhysicsWorld>())
            world->SetInterpolation(false);
}

bool TestScene::RaycastCursor(Drawable*& hitDrawable, Vector3& hitPosition) const
{
    // Cleared up front, so every failing return leaves a null drawable; hitPosition is written
    // only on success.
    hitDrawable = nullptr;
    auto* ui = GetSubsystem<UI>();
    auto* graphics = GetSubsystem<Graphics>();
    if (!ui || !graphics || !testScene || !camera || IsCursorOverUI())
        return false;
    auto* octree = testScene->GetComponent<Octree>();
    // A zero width or height would make the divisions below meaningless.
    if (!octree || graphics->GetWidth() <= 0 || graphics->GetHeight() <= 0)
        return false;
    const IntVector2 pos = ui->GetCursorPosition();
    // The ray takes screen coordinates as fractions of the window: a cursor at (640, 360) in
    // 1280x720 becomes (0.5, 0.5), the centre of the view.
    const Ray ray = camera->GetScreenRay(static_cast<float>(pos.x_) / static_cast<float>(graphics->GetWidth()),
                                         static_cast<float>(pos.y_) / static_cast<float>(graphics->GetHeight()));
    std::vector<RayQueryResult> results;
    // Tests against actual triangles rather than bounding boxes, so the hit point lies on the
    // visible surface.
    RayOctreeQuery query(results, ray, RAY_TRIANGLE, RAY_DISTANCE, DRAWABLE_GEOMETRY);
    octree->RaycastSingle(query);
    if (results.empty() || !results[0].drawable_)
        return false;
    hitDrawable = results[0].drawable_;
    // The distance is measured along the ray, so this gives the hit in world space.
    hitPosition = ray.origin_ + ray.direction_ * results[0].distance_;
    return true;
}

void TestScene::HandlePostRenderUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (headless_ || !testScene)
        return;
    if (drawDebug == 1)
    {
        if (auto* renderer = GetSubsystem<Renderer>())
            renderer->DrawDebugGeometry(false);
    }
    else if (drawDebug == 2)
    {
        if (auto* world = testScene->GetComponent<PhysicsWorld>())
            world->DrawDebugGeometry(false);
    }

    // Marks the point under the cursor.
    Drawable* hitDrawable = nullptr;
    Vector3 hitPoint;
    auto* debug = testScene->GetComponent<DebugRenderer>();
    if (debug && RaycastCursor(hitDrawable, hitPoint))
    {
        // Half the size of the marker: the box is 0.02 units along each edge and centred on the
        // hit point.
        const Vector3 half(0.01f, 0.01f, 0.01f);
        debug->AddBoundingBox(BoundingBox(hitPoint - half, hitPoint + half), Color(1.0f, 1.0f, 1.0f), true);
    }
}

} // namespace Kelo
