#pragma once

#include "framework/Sample.h"

#include <string>
#include <vector>

namespace Kelo
{

class Button;
class LineEdit;
class Text;
class UIElement;

/// Network message id of a chat line (one string), in both directions.
constexpr int MSG_CHAT = 32;
/// UDP port the chat server listens on and clients connect to.
constexpr unsigned short CHAT_SERVER_PORT = 2345;
/// Longest line the server relays, in characters; longer ones are cut and the sender is told.
constexpr unsigned MAX_CHAT_LINE_CHARS = 1000;

/// A text chat: the same program becomes a server or a client from its buttons. Clients send typed
/// lines; the server prefixes each with the sender's address and relays it to every client. Every
/// log line also lands in the history, so connection progress shows up there.
class Chat : public Sample
{
    KELO_OBJECT(Chat, Sample);

public:
    explicit Chat(Context* context);

    void Start() override;

    /// Port used by "Connect" and "Start Server"; CHAT_SERVER_PORT unless changed before use
    /// (tests run on a free port so that they never clash with a real chat).
    void SetChatPort(unsigned short port) { chatPort_ = port; }
    unsigned short GetChatPort() const { return chatPort_; }

    const std::vector<std::string>& GetChatHistory() const { return chatHistory; }
    Text* GetChatHistoryText() const { return chatHistoryText; }
    UIElement* GetButtonContainer() const { return buttonContainer; }
    LineEdit* GetTextEdit() const { return textEdit; }
    Button* GetSendButton() const { return sendButton; }
    Button* GetConnectButton() const { return connectButton; }
    Button* GetDisconnectButton() const { return disconnectButton; }
    Button* GetStartServerButton() const { return startServerButton; }

    /// Appends one row to the history, dropping the oldest so the row count stays fixed.
    void ShowChatText(const std::string& row);

private:
    void CreateUI();
    void SubscribeToEvents();
    Button* CreateButton(const std::string& text, int width);
    void UpdateButtons();

    void HandleSend(StringHash eventType, VariantMap& eventData);
    void HandleConnect(StringHash eventType, VariantMap& eventData);
    void HandleDisconnect(StringHash eventType, VariantMap& eventData);
    void HandleStartServer(StringHash eventType, VariantMap& eventData);
    void HandleLogMessage(StringHash eventType, VariantMap& eventData);
    void HandleNetworkMessage(StringHash eventType, VariantMap& eventData);
    void HandleConnectionStatus(StringHash eventType, VariantMap& eventData);

    /// Lines sent while the connection attempt was still pending: if it fails they never left.
    std::vector<std::string> unsentLines_;
    std::vector<std::string> chatHistory;
    SharedPtr<Text> chatHistoryText;
    SharedPtr<UIElement> buttonContainer;
    SharedPtr<LineEdit> textEdit;
    SharedPtr<Button> sendButton;
    SharedPtr<Button> connectButton;
    SharedPtr<Button> disconnectButton;
    SharedPtr<Button> startServerButton;
    unsigned short chatPort_{CHAT_SERVER_PORT};
};

} // namespace Kelo
