#include "samples/network/Chat.h"

#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "network/Connection.h"
#include "network/Network.h"
#include "network/NetworkEvents.h"
#include "network/NetworkProtocol.h"
#include "render/Renderer.h"
#include "render/Zone.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/LineEdit.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"

namespace Kelo
{

KELO_SAMPLE(Chat) = {
    .id = "Chat",
    .title = "Chat",
    .description = "A text chat over the network",
    .tags = {"network", "messages", "ui"},
    .factory = &MakeSample<Chat>,
    .patch = {.hidden = {"Button2", "Hat0"}},
};

namespace
{
const char* const FONT_NAME = "Fonts/Anonymous Pro.ttf";
constexpr float FONT_SIZE = 12.0f;
constexpr int BUTTON_BAR_HEIGHT = 20;

/// A line from the network or the log may hold line breaks or other control characters; shown as
/// they are they would add rows (or fake ones) to the history, so each becomes a space.
std::string OneLine(const std::string& text)
{
    std::string line = text;
    for (char& c : line)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            c = ' ';
    }
    return line;
}
/// The first maxChars characters of a UTF-8 line (the whole line when it is not longer).
std::string CutLine(const std::string& text, unsigned maxChars, bool& cut)
{
    unsigned chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Every byte that does not continue a character starts one.
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 && chars++ == maxChars)
        {
            cut = true;
            return text.substr(0, i);
        }
    }
    cut = false;
    return text;
}
} // namespace

Chat::Chat(Context* context) : Sample(context, ChatDescriptor)
{
}

void Chat::Start()
{
    SampleStart();
    if (auto* input = GetSubsystem<Input>())
        input->SetMouseVisible(true);
    CreateUI();
    SubscribeToEvents();
}

void Chat::CreateUI()
{
    SetLogoVisible(false);

    auto* ui = GetSubsystem<UI>();
    auto* cache = GetSubsystem<ResourceCache>();
    auto* graphics = GetSubsystem<Graphics>();
    if (!ui || !cache)
        return;
    UIElement* root = ui->GetRoot();
    root->SetDefaultStyle(cache->GetResource<XMLFile>("UI/DefaultStyle.xml"));
    const int width = graphics ? graphics->GetWidth() : root->GetWidth();
    const int height = graphics ? graphics->GetHeight() : root->GetHeight();

    Font* font = cache->GetResource<Font>(FONT_NAME);
    chatHistoryText = root->CreateChild<Text>();
    chatHistoryText->SetFont(font, FONT_SIZE);

    buttonContainer = root->CreateChild<UIElement>();
    buttonContainer->SetFixedSize(width, BUTTON_BAR_HEIGHT);
    buttonContainer->SetPosition(0, height - BUTTON_BAR_HEIGHT);
    buttonContainer->SetLayoutMode(LM_HORIZONTAL);

    textEdit = buttonContainer->CreateChild<LineEdit>();
    textEdit->SetStyleAuto();

    sendButton = CreateButton("Send", 70);
    connectButton = CreateButton("Connect", 90);
    disconnectButton = CreateButton("Disconnect", 100);
    startServerButton = CreateButton("Start Server", 110);

    UpdateButtons();

    // Whole rows above the button bar. Without a usable font (row height 0) or with a window too
    // low for one row there are none; the history then shows only the latest line.
    const int rowHeight = chatHistoryText->GetRowHeight();
    const int space = height - BUTTON_BAR_HEIGHT;
    const int numRows = rowHeight > 0 && space > 0 ? space / rowHeight : 0;
    chatHistory.assign(static_cast<std::size_t>(numRows), std::string());

    // No viewport: the default zone's fog colour is what fills the window.
    if (auto* renderer = GetSubsystem<Renderer>())
        renderer->GetDefaultZone()->SetFogColor(Color(0.0f, 0.0f, 0.1f));
}

void Chat::SubscribeToEvents()
{
    if (textEdit)
        SubscribeToEvent(textEdit, E_TEXTFINISHED, &Chat::HandleSend);
    if (sendButton)
        SubscribeToEvent(sendButton, E_RELEASED, &Chat::HandleSend);
    if (connectButton)
        SubscribeToEvent(connectButton, E_RELEASED, &Chat::HandleConnect);
    if (disconnectButton)
        SubscribeToEvent(disconnectButton, E_RELEASED, &Chat::HandleDisconnect);
    if (startServerButton)
        SubscribeToEvent(startServerButton, E_RELEASED, &Chat::HandleStartServer);

    SubscribeToEvent(E_LOGMESSAGE, &Chat::HandleLogMessage);
    SubscribeToEvent(E_NETWORKMESSAGE, &Chat::HandleNetworkMessage);
    SubscribeToEvent(E_SERVERCONNECTED, &Chat::HandleConnectionStatus);
    SubscribeToEvent(E_SERVERDISCONNECTED, &Chat::HandleConnectionStatus);
    SubscribeToEvent(E_CONNECTFAILED, &Chat::HandleConnectionStatus);
}

Button* Chat::CreateButton(const std::string& text, int width)
{
    Font* font = GetSubsystem<ResourceCache>()->GetResource<Font>(FONT_NAME);

    auto* button = buttonContainer->CreateChild<Button>();
    button->SetStyleAuto();
    button->SetFixedWidth(width);

    auto* buttonText = button->CreateChild<Text>();
    buttonText->SetFont(font, FONT_SIZE);
    buttonText->SetAlignment(HA_CENTER, VA_CENTER);
    buttonText->SetText(text);
    return button;
}

void Chat::ShowChatText(const std::string& row)
{
    // With no room for a row the list is empty and simply takes the latest line.
    if (!chatHistory.empty())
        chatHistory.erase(chatHistory.begin());
    chatHistory.push_back(OneLine(row));

    std::string allRows;
    for (const std::string& r : chatHistory)
    {
        allRows += r;
        allRows += '\n';
    }
    if (chatHistoryText)
        chatHistoryText->SetText(allRows);
}

void Chat::UpdateButtons()
{
    if (!sendButton)
        return;
    auto* network = GetSubsystem<Network>();
    // A pending attempt counts as a connection, so that "Disconnect" can cancel it.
    const bool serverConnection = network && network->GetServerConnection();
    const bool serverRunning = network && network->IsServerRunning();

    sendButton->SetVisible(serverConnection);
    connectButton->SetVisible(!serverConnection && !serverRunning);
    disconnectButton->SetVisible(serverConnection || serverRunning);
    startServerButton->SetVisible(!serverConnection && !serverRunning);
}

void Chat::HandleSend(StringHash, VariantMap&)
{
    if (!textEdit)
        return;
    const std::string text = textEdit->GetText();
    if (text.empty())
        return;

    auto* network = GetSubsystem<Network>();
    Connection* serverConnection = network ? network->GetServerConnection() : nullptr;
    if (!serverConnection)
        return;

    VectorBuffer msg;
    msg.WriteString(text);
    if (!serverConnection->SendMessage(MSG_CHAT, true, true, msg))
        return; // the line stays in the edit; the network layer logged why
    // Queued until the attempt succeeds; kept here so that a failed attempt does not lose it.
    if (serverConnection->IsConnectPending())
        unsentLines_.push_back(text);
    textEdit->SetText(std::string());
}

void Chat::HandleConnect(StringHash, VariantMap&)
{
    auto* network = GetSubsystem<Network>();
    std::string address = Trim(textEdit->GetText());
    if (address.empty())
        address = "localhost";
    textEdit->SetText(std::string());

    if (network)
        network->Connect(address, chatPort_, nullptr);
    else
        KELO_LOGERROR("Cannot connect: networking is not available");
    UpdateButtons();
}

void Chat::HandleDisconnect(StringHash, VariantMap&)
{
    if (auto* network = GetSubsystem<Network>())
    {
        if (network->GetServerConnection())
            network->Disconnect();
        else if (network->IsServerRunning())
            network->StopServer();
    }
    UpdateButtons();
}

void Chat::HandleStartServer(StringHash, VariantMap&)
{
    if (auto* network = GetSubsystem<Network>())
        network->StartServer(chatPort_);
    else
        KELO_LOGERROR("Cannot start the server: networking is not available");
    UpdateButtons();
}

void Chat::HandleLogMessage(StringHash, VariantMap& eventData)
{
    ShowChatText(eventData[LogMessage::P_MESSAGE].GetString());
}

void Chat::HandleNetworkMessage(StringHash, VariantMap& eventData)
{
    if (eventData[NetworkMessage::P_MESSAGEID].GetInt() != MSG_CHAT)
        return;
    auto* network = GetSubsystem<Network>();
    if (!network)
        return;
    auto* sender = static_cast<Connection*>(eventData[NetworkMessage::P_CONNECTION].GetPtr());

    const std::vector<unsigned char>& data = eventData[NetworkMessage::P_DATA].GetBuffer();
    MemoryBuffer source(data);
    std::string text;
    // The payload is the peer's to get right: anything but exactly one UTF-8 string is dropped.
    if (!NetworkProtocol::ReadString(source, text) || !source.IsEof())
    {
        // A peer repeating bad messages must not flood the log (and with it the history).
        if (sender)
            sender->LogPeerWarning("Ignored a malformed chat message from " + sender->ToString());
        else
            KELO_LOGWARNING("Ignored a malformed chat message");
        return;
    }

    if (network->IsServerRunning())
    {
        if (!sender)
            return;
        // Cut before relaying: the prefix and a line at the cap always fit in one message, and
        // every client's history stays cheap to show.
        bool cut = false;
        text = CutLine(text, MAX_CHAT_LINE_CHARS, cut);
        if (cut)
        {
            VectorBuffer notice;
            notice.WriteString(ToString("Your line was cut to %u characters", MAX_CHAT_LINE_CHARS));
            sender->SendMessage(MSG_CHAT, true, true, notice);
        }
        // Relayed as one line, so that no client can fake extra rows in the others' histories.
        text = sender->ToString() + " " + OneLine(text);
        VectorBuffer msg;
        msg.WriteString(text);
        network->BroadcastMessage(MSG_CHAT, true, true, msg);
    }

    ShowChatText(text);
}

void Chat::HandleConnectionStatus(StringHash eventType, VariantMap&)
{
    if (eventType == E_CONNECTFAILED && !unsentLines_.empty())
    {
        for (const std::string& line : unsentLines_)
            ShowChatText("Not sent (the connection failed): " + line);
        // The latest one goes back into an empty edit, ready to be sent again.
        if (textEdit && textEdit->GetText().empty())
            textEdit->SetText(unsentLines_.back());
    }
    unsentLines_.clear();
    UpdateButtons();
}

} // namespace Kelo
