#pragma once

#include "framework/Sample.h"

#include <vector>

namespace Kelo
{

class Button;
class Connection;
class LineEdit;
class Text;
class UIElement;

/// A networked scene with a server-authoritative simulation. The server gives every client that
/// connects a ball rolling on a tiled floor; clients send only their controls (W/S/A/D and the
/// camera yaw), the server turns them into torque and replicates the balls to everyone. Each
/// client's camera follows its own ball. Floor, lights and camera are local to every instance.
class SceneReplication : public Sample
{
    KELO_OBJECT(SceneReplication, Sample);

public:
    static constexpr unsigned short SERVER_PORT = 2345;
    static constexpr unsigned CTRL_FORWARD = 1;
    static constexpr unsigned CTRL_BACK = 2;
    static constexpr unsigned CTRL_LEFT = 4;
    static constexpr unsigned CTRL_RIGHT = 8;
    static constexpr float MOVE_TORQUE = 3.0f;
    static constexpr float MOUSE_SENSITIVITY = 0.1f;
    static constexpr float CAMERA_DISTANCE = 5.0f;

    /// A connected client and the ball made for it (server).
    struct Client
    {
        WeakPtr<Connection> connection;
        SharedPtr<Node> object;
    };

    explicit SceneReplication(Context* context);

    void Start() override;

    /// Port of "Connect" and "Start Server"; SERVER_PORT unless changed before use (tests pick a
    /// free one so that they never clash with a real server).
    void SetServerPort(unsigned short port) { serverPort_ = port; }
    unsigned short GetServerPort() const { return serverPort_; }

    const std::vector<Client>& GetClients() const { return clients; }
    unsigned GetClientObjectID() const { return clientObjectID; }
    Text* GetInstructionsText() const { return instructionsText; }
    LineEdit* GetTextEdit() const { return textEdit; }
    Button* GetConnectButton() const { return connectButton; }
    Button* GetDisconnectButton() const { return disconnectButton; }
    Button* GetStartServerButton() const { return startServerButton; }

private:
    void CreateScene();
    void CreateUI();
    void SetupViewport();
    void SubscribeToEvents();
    Button* CreateButton(const std::string& text, int width);
    void UpdateButtons();
    Node* CreateControllableObject();
    void MoveCamera();

    void HandlePhysicsPreStep(StringHash eventType, VariantMap& eventData);
    void HandlePostUpdate(StringHash eventType, VariantMap& eventData);
    void HandleConnect(StringHash eventType, VariantMap& eventData);
    void HandleDisconnect(StringHash eventType, VariantMap& eventData);
    void HandleStartServer(StringHash eventType, VariantMap& eventData);
    void HandleConnectionStatus(StringHash eventType, VariantMap& eventData);
    void HandleClientConnected(StringHash eventType, VariantMap& eventData);
    void HandleClientDisconnected(StringHash eventType, VariantMap& eventData);
    void HandleClientObjectID(StringHash eventType, VariantMap& eventData);

    std::vector<Client> clients;
    unsigned clientObjectID{};
    SharedPtr<Text> instructionsText;
    SharedPtr<UIElement> buttonContainer;
    SharedPtr<LineEdit> textEdit;
    SharedPtr<Button> connectButton;
    SharedPtr<Button> disconnectButton;
    SharedPtr<Button> startServerButton;
    unsigned short serverPort_{SERVER_PORT};
};

} // namespace Kelo
