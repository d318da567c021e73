// The chat sample driven through its UI, against a server or client made in the test on loopback.
#include "samples/network/Chat.h"
#include "harness/TestHarness.h"

#include "core/Context.h"
#include "core/Log.h"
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
#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/LineEdit.h"
#include "ui/Sprite.h"
#include "ui/Text.h"
#include "ui/UI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Kelo;

namespace
{

// Gives TestPeer an Object to subscribe with, since TestPeer is a plain struct and not an Object
// itself.
class Listener : public Object
{
    KELO_OBJECT(Listener, Object);

public:
    using Object::Object;
};

/// The other end of the chat: its own context and Network, pumped by the test. As a server it can
/// relay chat lines the way the sample does, so the sample's client side sees real traffic.
struct TestPeer
{
    struct Line
    {
        // Weak, so that a recorded line doesn't keep a closed connection alive.
        WeakPtr<Connection> from;
        std::string text;
    };

    // Members are initialised in the order they are declared, and the context must come first
    // because the other two are built from it. The handlers capture `this`, so a peer must stay
    // where it was constructed: a copy would leave them writing to the original.
    TestPeer() : context(new Context()), network(new Network(context)), listener(new Listener(context))
    {
        context->RegisterSubsystem(network);
        listener->SubscribeToEvent(E_NETWORKMESSAGE,
                                   [this](StringHash, VariantMap& data)
                                   {
                                       auto* from =
                                           static_cast<Connection*>(data[NetworkMessage::P_CONNECTION].GetPtr());
                                       const int id = data[NetworkMessage::P_MESSAGEID].GetInt();
                                       MemoryBuffer source(data[NetworkMessage::P_DATA].GetBuffer());
                                       std::string text;
                                       // The id is tested first, so only chat messages are parsed.
                                       // A chat message whose string can't be read is counted
                                       // along with the foreign ids and is neither recorded nor
                                       // relayed.
                                       if (id != MSG_CHAT || !NetworkProtocol::ReadString(source, text))
                                       {
                                           ++otherMessages;
                                           return;
                                       }
                                       lines.push_back({WeakPtr<Connection>(from), text});
                                       // Relaying makes sense only in the server role. A peer that
                                       // is a client records the line and stops here.
                                       if (relay && network->IsServerRunning() && from)
                                       {
                                           VectorBuffer msg;
                                           msg.WriteString(from->ToString() + " " + text);
                                           network->BroadcastMessage(MSG_CHAT, true, true, msg);
                                       }
                                   });
        // These four only count. Tests poll the counters through RunUntil(), because the events
        // arrive some frames after the call that caused them.
        listener->SubscribeToEvent(E_CLIENTCONNECTED, [this](StringHash, VariantMap&) { ++clientsConnected; });
        listener->SubscribeToEvent(E_CLIENTDISCONNECTED, [this](StringHash, VariantMap&) { ++clientsDisconnected; });
        listener->SubscribeToEvent(E_SERVERCONNECTED, [this](StringHash, VariantMap&) { ++serverConnected; });
        listener->SubscribeToEvent(E_SERVERDISCONNECTED, [this](StringHash, VariantMap&) { ++serverDisconnected; });
    }

    // One network frame of a nominal 1/60 s. The peer has no frame loop of its own, so a test that
    // waits for it has to keep calling this.
    void Pump()
    {
        network->Update(1.0f / 60.0f);
        network->PostUpdate(1.0f / 60.0f);
    }

    // Sends the text as a single string, under another id if the test wants the receiver to ignore
    // it. Returns false when there is no server connection or the send is refused.
    bool SendChat(const std::string& text, int id = MSG_CHAT)
    {
        VectorBuffer msg;
        msg.WriteString(text);
        Connection* server = network->GetServerConnection();
        return server && server->SendMessage(id, true, true, msg);
    }

    // Keep the context declared before network and listener, which are constructed from it.
    SharedPtr<Context> context;
    Network* network;
    SharedPtr<Listener> listener;
    // Off by default: the peer then records what it receives but sends nothing back.
    bool relay{false};
    std::vector<Line> lines;
    int otherMessages{0};
    int clientsConnected{0}, clientsDisconnected{0}, serverConnected{0}, serverDisconnected{0};
};

/// A UDP port that was free a moment ago (for the sample's server).
unsigned short FreePort()
{
    TestPeer probe;
    // Port 0 lets the system choose an unused port. If the server can't start, 0 is returned, and
    // callers check for that before using the number.
    if (!probe.network->StartServer(0))
        return 0;
    const unsigned short port = probe.network->GetServerPort();
    // The port has to be released for the sample to take it. Until then another program could grab
    // it, so it is likely to be free but not reserved.
    probe.network->StopServer();
    return port;
}

/// Runs frames of the sample (and pumps the peer) until done() holds or about 5 s of wall time
/// pass; loopback traffic needs real time, not frame time.
bool RunUntil(TestHarness& h, TestPeer* peer, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end)
    {
        // The sample runs first, then the peer, then the condition is tested, so done() sees the
        // results of this very pass.
        h.Step(1);
        if (peer)
            peer->Pump();
        if (done())
            return true;
        // The short sleep gives loopback packets time to arrive; without it the loop would burn
        // through thousands of frames while waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A last look after the deadline, in case the condition came true during the final sleep.
    // done() may pump peers itself, so it isn't always a plain test.
    return done();
}

/// Runs a few frames with the peer pumped, for "nothing happens" checks.
void Settle(TestHarness& h, TestPeer* peer, int frames = 30)
{
    // Unlike RunUntil() this has no condition to end it early. The default 30 frames sleep for at
    // least 60 ms, time enough for an unwanted message to show up.
    for (int i = 0; i < frames; ++i)
    {
        h.Step(1);
        if (peer)
            peer->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// An element spanning 0 to 1080 across and 700 to 720 down gives (540, 710).
IntVector2 Centre(UIElement* element)
{
    const IntRect r = element->GetScreenRect();
    return IntVector2((r.left_ + r.right_) / 2, (r.top_ + r.bottom_) / 2);
}

// Goes through scripted mouse input, not a direct call, so the button has to be visible and laid
// out. The pointer moves in frame f and clicks in frame f + 1; three steps cover both and leave
// one frame for the result to settle.
void Click(TestHarness& h, UIElement* element)
{
    const IntVector2 at = Centre(element);
    const unsigned f = h.GetFrameIndex();
    h.Script(std::to_string(f) + " mousepos " + std::to_string(at.x_) + " " + std::to_string(at.y_) + "\n" +
             std::to_string(f + 1) + " click LEFT\n");
    h.Step(3);
}

/// Clicks into the text edit, types the text (if any) and presses Enter.
void TypeAndEnter(TestHarness& h, Chat* app, const std::string& text)
{
    // The click gives the edit the keyboard focus, without which the text and the Return key would
    // go elsewhere.
    Click(h, app->GetTextEdit());
    const unsigned f = h.GetFrameIndex();
    std::string script;
    // With empty text no text command is scripted and Return alone is pressed, which is how the
    // tests try to send an empty line.
    if (!text.empty())
        script += std::to_string(f) + " text " + text + "\n";
    script += std::to_string(f + 1) + " key RETURN\n";
    h.Script(script);
    h.Step(3);
}

/// "S" send, "C" connect, "D" disconnect, "T" start server: the visible buttons.
std::string VisibleButtons(Chat* app)
{
    // Letters are added in the order of the bar, so each state has one spelling: "CT" when idle,
    // "SD" as a client and "D" as a server.
    std::string s;
    s += app->GetSendButton()->IsVisible() ? "S" : "";
    s += app->GetConnectButton()->IsVisible() ? "C" : "";
    s += app->GetDisconnectButton()->IsVisible() ? "D" : "";
    s += app->GetStartServerButton()->IsVisible() ? "T" : "";
    return s;
}

bool HistoryHas(Chat* app, const std::string& row)
{
    const auto& history = app->GetChatHistory();
    return std::find(history.begin(), history.end(), row) != history.end();
}

// Used where a row must appear exactly once, since HistoryHas() can't tell one copy from two.
int HistoryCount(Chat* app, const std::string& row)
{
    const auto& history = app->GetChatHistory();
    return static_cast<int>(std::count(history.begin(), history.end(), row));
}

// The sample's own Network, which lives in a different context from that of any TestPeer.
Network* NetworkOf(TestHarness& h)
{
    return h.GetContext()->GetSubsystem<Network>();
}

/// Starts the sample; with a peer given, the sample's port is the peer server's or a free one.
Chat* StartChat(TestHarness& h, unsigned short port)
{
    // Null means the sample didn't start; callers assert on the result before using it.
    if (!h.Start("Chat"))
        return nullptr;
    auto* app = static_cast<Chat*>(h.GetApplication());
    // Set before any button is clicked, because both connecting and starting a server use this
    // port.
    app->SetChatPort(port);
    h.Step(2); // layouts settle
    return app;
}

} // namespace

TEST(Chat, BuildsTheHistoryAndTheButtonBar)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("Chat"));
    auto* app = static_cast<Chat*>(h.GetApplication());
    h.Step(2);
    ASSERT_TRUE(NetworkOf(h)) << "the samples' engine sets up networking";
    EXPECT_TRUE(h.GetInput()->IsMouseVisible());
    ASSERT_TRUE(app->GetLogoSprite());
    EXPECT_FALSE(app->GetLogoSprite()->IsVisible());
    EXPECT_EQ(h.GetContext()->GetSubsystem<Renderer>()->GetDefaultZone()->GetFogColor(), Color(0.0f, 0.0f, 0.1f));

    UIElement* root = h.GetContext()->GetSubsystem<UI>()->GetRoot();
    Text* history = app->GetChatHistoryText();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->GetParent(), root);
    EXPECT_EQ(history->GetPosition(), IntVector2(0, 0));
    ASSERT_TRUE(history->GetFont());
    EXPECT_EQ(history->GetFont()->GetName(), "Fonts/Anonymous Pro.ttf");
    EXPECT_FLOAT_EQ(history->GetFontSize(), 12.0f);
    ASSERT_GT(history->GetRowHeight(), 0);
    // The window is 720 high and the bar takes 20, so 700 pixels are shared out in whole rows. A
    // row height of 14, for example, would give 50. The history is filled with empty rows from the
    // start.
    EXPECT_EQ(app->GetChatHistory().size(), static_cast<std::size_t>((720 - 20) / history->GetRowHeight()));
    for (const std::string& row : app->GetChatHistory())
        EXPECT_EQ(row, "");

    UIElement* bar = app->GetButtonContainer();
    EXPECT_EQ(bar->GetParent(), root);
    EXPECT_EQ(bar->GetSize(), IntVector2(1280, 20));
    EXPECT_EQ(bar->GetPosition(), IntVector2(0, 700));
    EXPECT_EQ(bar->GetLayoutMode(), LM_HORIZONTAL);
    ASSERT_EQ(bar->GetNumChildren(), 5u);
    EXPECT_EQ(bar->GetChild(0u), app->GetTextEdit());

    struct Expected
    {
        Button* button;
        const char* label;
        int width;
    };
    const Expected buttons[] = {{app->GetSendButton(), "Send", 70},
                                {app->GetConnectButton(), "Connect", 90},
                                {app->GetDisconnectButton(), "Disconnect", 100},
                                {app->GetStartServerButton(), "Start Server", 110}};
    // Child 0 of the bar is the text edit, so button i is child i + 1.
    for (unsigned i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(buttons[i].label);
        EXPECT_EQ(bar->GetChild(i + 1), buttons[i].button);
        // Equal minimum and maximum widths pin the button, which leaves the edit as the part of
        // the bar that stretches.
        EXPECT_EQ(buttons[i].button->GetMinSize().x_, buttons[i].width);
        EXPECT_EQ(buttons[i].button->GetMaxSize().x_, buttons[i].width);
        ASSERT_EQ(buttons[i].button->GetNumChildren(), 1u);
        auto* label = static_cast<Text*>(buttons[i].button->GetChild(0u));
        EXPECT_EQ(label->GetText(), buttons[i].label);
        EXPECT_EQ(label->GetHorizontalAlignment(), HA_CENTER);
        EXPECT_EQ(label->GetVerticalAlignment(), VA_CENTER);
        ASSERT_TRUE(label->GetFont());
        EXPECT_EQ(label->GetFont()->GetName(), "Fonts/Anonymous Pro.ttf");
        EXPECT_FLOAT_EQ(label->GetFontSize(), 12.0f);
    }
    // Idle: the edit takes what the two visible buttons leave.
    EXPECT_EQ(VisibleButtons(app), "CT");
    EXPECT_TRUE(app->GetTextEdit()->IsVisible());
    // Hidden buttons must take no room: 1280 - 90 - 110 leaves 1080 for the edit.
    EXPECT_EQ(app->GetTextEdit()->GetWidth(), 1280 - 90 - 110);
}

TEST(Chat, TheHistoryKeepsItsRowCountForEveryWindowHeight)
{
    // The row height of the history font, measured once.
    int rowHeight = 0;
    {
        // This harness lives in its own block, so that it is gone before the cases start theirs.
        TestHarness h;
        ASSERT_TRUE(h.Start("Chat"));
        rowHeight = static_cast<Chat*>(h.GetApplication())->GetChatHistoryText()->GetRowHeight();
    }
    ASSERT_GT(rowHeight, 0);

    struct Case
    {
        int height;
        std::size_t rows;
    };
    // Heights are built from the measured row height so that they hit the limits exactly. With a
    // row of 14 they are 62, 75, 33 and 10, which leave 42, 55, 13 and less than nothing above the
    // bar, hence 3, 3, 0 and 0 rows.
    const Case cases[] = {
        {20 + 3 * rowHeight, 3},
        {20 + 3 * rowHeight + rowHeight - 1, 3}, // a partial row does not count
        {20 + rowHeight - 1, 0},                 // no whole row above the bar
        {10, 0},                                 // lower than the bar itself
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("height " + std::to_string(c.height));
        TestHarness h(1.0f / 60.0f, GraphicsMode::Headless, 640, c.height);
        ASSERT_TRUE(h.Start("Chat"));
        auto* app = static_cast<Chat*>(h.GetApplication());
        h.Step(1);
        ASSERT_EQ(app->GetChatHistory().size(), c.rows);

        // Five lines are more than any case has rows for, so the oldest must drop out.
        for (int i = 1; i <= 5; ++i)
            app->ShowChatText("line " + std::to_string(i));
        std::string expected;
        if (c.rows == 0)
            expected = "line 5\n"; // only the latest line
        else
            for (int i = 5 - static_cast<int>(c.rows) + 1; i <= 5; ++i)
                expected += "line " + std::to_string(i) + "\n";
        EXPECT_EQ(app->GetChatHistoryText()->GetText(), expected);
        EXPECT_EQ(app->GetChatHistory().size(), std::max<std::size_t>(c.rows, 1));
    }
}

TEST(Chat, EveryLogLineLandsInTheHistoryOnOneRow)
{
    TestHarness h;
    Chat* app = StartChat(h, CHAT_SERVER_PORT);
    ASSERT_TRUE(app);
    const std::size_t rows = app->GetChatHistory().size();
    KELO_LOGINFO("first line");
    KELO_LOGWARNING("two\nparts");
    const auto& history = app->GetChatHistory();
    ASSERT_EQ(history.size(), rows);
    // New rows come in at the bottom, so the two messages are the last two. They are searched for,
    // not compared whole, because the log may add text of its own around them.
    EXPECT_NE(history[rows - 2].find("first line"), std::string::npos);
    // The line break inside the message has become a space.
    EXPECT_NE(history[rows - 1].find("two parts"), std::string::npos);
    // Exactly one newline per row: a line break inside a message adds no row.
    const std::string text = app->GetChatHistoryText()->GetText();
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), rows);
}

TEST(Chat, ConnectWithAnEmptyEditGoesToLocalhostOnTheChatPort)
{
    TestHarness h;
    Chat* app = StartChat(h, CHAT_SERVER_PORT);
    ASSERT_TRUE(app);
    Network* network = NetworkOf(h);
    // Nothing needs to listen: the attempt itself names the address and port.
    network->SetConnectTimeout(60000);
    Click(h, app->GetConnectButton());
    Connection* server = network->GetServerConnection();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->GetAddress(), "127.0.0.1");
    EXPECT_EQ(server->GetPort(), CHAT_SERVER_PORT);
    // Chat uses only messages, so the connection carries neither a scene nor identity data.
    EXPECT_EQ(server->GetScene(), nullptr);
    EXPECT_TRUE(server->GetIdentity().empty());
    // The attempt in progress counts as a connection, so that it can be cancelled.
    EXPECT_EQ(VisibleButtons(app), "SD");
    Click(h, app->GetDisconnectButton());
    EXPECT_FALSE(network->GetServerConnection());
    EXPECT_EQ(VisibleButtons(app), "CT");
}

TEST(Chat, StartServerListensOnTheChatPort)
{
    // Another program may hold the gallery's port; then there is nothing to check here.
    {
        // The probe goes away at the end of this block and frees the port for the sample, which
        // needs the same one.
        TestPeer probe;
        if (!probe.network->StartServer(CHAT_SERVER_PORT))
            GTEST_SKIP() << "port " << CHAT_SERVER_PORT << " is in use on this machine";
    }
    TestHarness h;
    Chat* app = StartChat(h, CHAT_SERVER_PORT);
    ASSERT_TRUE(app);
    Click(h, app->GetStartServerButton());
    EXPECT_TRUE(NetworkOf(h)->IsServerRunning());
    EXPECT_EQ(NetworkOf(h)->GetServerPort(), CHAT_SERVER_PORT);
    EXPECT_EQ(VisibleButtons(app), "D");
}

TEST(Chat, TheServerRelaysEachLineWithTheSendersAddressToEveryClient)
{
    const unsigned short port = FreePort();
    ASSERT_NE(port, 0);
    TestHarness h;
    Chat* app = StartChat(h, port);
    ASSERT_TRUE(app);
    Click(h, app->GetStartServerButton());
    ASSERT_TRUE(NetworkOf(h)->IsServerRunning());
    EXPECT_EQ(NetworkOf(h)->GetServerPort(), port);
    EXPECT_EQ(VisibleButtons(app), "D"); // the server never shows "Send"

    TestPeer alice, bob;
    ASSERT_TRUE(alice.network->Connect("127.0.0.1", port, nullptr));
    ASSERT_TRUE(bob.network->Connect("127.0.0.1", port, nullptr));
    // RunUntil() pumps one peer at most. With two clients it is given none, and the condition
    // pumps both before it looks at the counters.
    ASSERT_TRUE(RunUntil(h, nullptr,
                         [&]
                         {
                             alice.Pump();
                             bob.Pump();
                             return alice.serverConnected == 1 && bob.serverConnected == 1;
                         }));

    ASSERT_TRUE(alice.SendChat("hi"));
    // On loopback the port the server sees for a client is the client's own local port, so the
    // prefix can be built on this side.
    const std::string prefix =
        "127.0.0.1:" + std::to_string(alice.network->GetServerConnection()->GetLocalPort()) + " ";
    ASSERT_TRUE(RunUntil(h, nullptr,
                         [&]
                         {
                             alice.Pump();
                             bob.Pump();
                             return alice.lines.size() == 1 && bob.lines.size() == 1;
                         }));
    // The sender gets its own line back, as does every other client, and the server shows it once.
    EXPECT_EQ(alice.lines[0].text, prefix + "hi");
    EXPECT_EQ(bob.lines[0].text, prefix + "hi");
    EXPECT_EQ(HistoryCount(app, prefix + "hi"), 1);
    EXPECT_EQ(app->GetChatHistory().back(), prefix + "hi");

    // Other ids are ignored; a chat payload that is not exactly one UTF-8 string is dropped; a line
    // break cannot smuggle a second row into the clients' histories.
    ASSERT_TRUE(alice.SendChat("not chat", MSG_CHAT + 1));
    // One valid string followed by one byte too many. Reading the string alone would succeed, so
    // the server has to check that nothing is left over.
    VectorBuffer bad;
    bad.WriteString("ok");
    bad.WriteUByte(0xff); // trailing byte
    ASSERT_TRUE(alice.network->GetServerConnection()->SendMessage(MSG_CHAT, true, true, bad));
    VectorBuffer badUtf8;
    // The string is put together by hand, a length of 2 and then the two bytes, so that its length
    // is right and only the encoding is wrong.
    badUtf8.WriteUInt(2);
    badUtf8.WriteUByte(0xc0); // overlong form
    badUtf8.WriteUByte(0x80);
    ASSERT_TRUE(alice.network->GetServerConnection()->SendMessage(MSG_CHAT, true, true, badUtf8));
    // Sent last on purpose: once this line has come back, the server has already dealt with the
    // messages before it.
    ASSERT_TRUE(alice.SendChat("one\nrow"));
    ASSERT_TRUE(RunUntil(h, nullptr,
                         [&]
                         {
                             alice.Pump();
                             bob.Pump();
                             // "At least 2" and not "exactly 2", so that a line relayed by mistake
                             // ends the wait and is then caught by the size check below.
                             return bob.lines.size() >= 2;
                         }));
    // Leaves time for a stray relay to arrive. Settle() is given no peer here, so both clients are
    // pumped once by hand afterwards.
    Settle(h, nullptr, 20);
    alice.Pump();
    bob.Pump();
    ASSERT_EQ(bob.lines.size(), 2u);
    EXPECT_EQ(bob.lines[1].text, prefix + "one row");
    EXPECT_FALSE(HistoryHas(app, "not chat"));
    EXPECT_FALSE(HistoryHas(app, prefix + "not chat"));
    EXPECT_FALSE(HistoryHas(app, prefix + "ok"));
    // Nothing was relayed to the other client under a different id or in a form it couldn't read.
    EXPECT_EQ(bob.otherMessages, 0);
    // The server kept serving the client that sent the odd messages.
    EXPECT_TRUE(alice.network->GetServerConnection() && alice.network->GetServerConnection()->IsConnected());

    // "Disconnect" on the server stops it; the clients see it go and the history stays.
    const std::vector<std::string> before = app->GetChatHistory();
    Click(h, app->GetDisconnectButton());
    EXPECT_FALSE(NetworkOf(h)->IsServerRunning());
    EXPECT_EQ(VisibleButtons(app), "CT");
    EXPECT_TRUE(HistoryHas(app, prefix + "hi"));
    // The clients learn of the stop only through network traffic, so this is polled, while the
    // sample's own state was checked right after the click.
    ASSERT_TRUE(RunUntil(h, nullptr,
                         [&]
                         {
                             alice.Pump();
                             bob.Pump();
                             return alice.serverDisconnected == 1 && bob.serverDisconnected == 1;
                         }));
}

TEST(Chat, AClientSendsTypedLinesAndShowsThemOnlyWhenRelayed)
{
    TestPeer server;
    server.relay = true;
    ASSERT_TRUE(server.network->StartServer(0));
    TestHarness h;
    Chat* app = StartChat(h, server.network->GetServerPort());
    ASSERT_TRUE(app);
    Network* network = NetworkOf(h);

    // Idle: typed text is not sent and stays in the edit.
    TypeAndEnter(h, app, "early");
    EXPECT_EQ(app->GetTextEdit()->GetText(), "early");
    // Connect takes the address from this edit, so the leftover "early" would be used as a host
    // name. Empty means localhost.
    app->GetTextEdit()->SetText("");

    Click(h, app->GetConnectButton());
    // The two ends finish connecting in different frames, so both are waited for before the
    // buttons are checked.
    ASSERT_TRUE(RunUntil(h, &server,
                         [&]
                         {
                             return server.clientsConnected == 1 && network->GetServerConnection() &&
                                    network->GetServerConnection()->IsConnected();
                         }));
    EXPECT_EQ(VisibleButtons(app), "SD");
    // The sample's connection holds the server's address and its own local port. Both ends are on
    // the same loopback address, so together they form the prefix the server puts in front of this
    // client's lines.
    const std::string prefix = network->GetServerConnection()->GetAddress() + ":" +
                               std::to_string(network->GetServerConnection()->GetLocalPort()) + " ";

    // Enter sends, exactly the typed line, and empties the edit.
    TypeAndEnter(h, app, "hello there");
    EXPECT_EQ(app->GetTextEdit()->GetText(), "");
    ASSERT_TRUE(RunUntil(h, &server, [&] { return HistoryHas(app, prefix + "hello there"); }));
    // A single line also shows that "early", typed while idle, was not queued and sent after
    // connecting.
    ASSERT_EQ(server.lines.size(), 1u);
    EXPECT_EQ(server.lines[0].text, "hello there");
    EXPECT_FALSE(HistoryHas(app, "hello there")) << "the own line shows only as relayed";

    // "Send" does the same.
    Click(h, app->GetTextEdit());
    // Only text is scripted here, without Return, so that the button is what sends the line.
    h.Script(std::to_string(h.GetFrameIndex()) + " text via button\n");
    h.Step(2);
    Click(h, app->GetSendButton());
    EXPECT_EQ(app->GetTextEdit()->GetText(), "");
    ASSERT_TRUE(RunUntil(h, &server, [&] { return HistoryHas(app, prefix + "via button"); }));

    // Empty lines go nowhere.
    TypeAndEnter(h, app, "");
    Click(h, app->GetSendButton());
    Settle(h, &server);
    EXPECT_EQ(server.lines.size(), 2u);

    // Lines from others arrive as the server wrote them; other ids are ignored.
    VectorBuffer other;
    // The address in the text is made up by the test. The client must show the row unchanged, with
    // no prefix of its own.
    other.WriteString("10.0.0.9:999 from elsewhere");
    server.network->BroadcastMessage(MSG_CHAT, true, true, other);
    // Same payload under another id. If the client took it for chat, the row would be in the
    // history twice.
    server.network->BroadcastMessage(MSG_CHAT + 5, true, true, other);
    ASSERT_TRUE(RunUntil(h, &server, [&] { return HistoryHas(app, "10.0.0.9:999 from elsewhere"); }));
    Settle(h, &server, 10);
    EXPECT_EQ(HistoryCount(app, "10.0.0.9:999 from elsewhere"), 1);

    // "Disconnect": the server sees the client leave; the sample is idle and keeps its history.
    Click(h, app->GetDisconnectButton());
    EXPECT_FALSE(network->GetServerConnection());
    EXPECT_EQ(VisibleButtons(app), "CT");
    ASSERT_TRUE(RunUntil(h, &server, [&] { return server.clientsDisconnected == 1; }));
    EXPECT_TRUE(HistoryHas(app, prefix + "hello there"));
}

TEST(Chat, TheServerGoingAwayReturnsTheClientToIdle)
{
    TestPeer server;
    ASSERT_TRUE(server.network->StartServer(0));
    TestHarness h;
    Chat* app = StartChat(h, server.network->GetServerPort());
    ASSERT_TRUE(app);
    Click(h, app->GetConnectButton());
    ASSERT_TRUE(RunUntil(
        h, &server,
        [&] { return NetworkOf(h)->GetServerConnection() && NetworkOf(h)->GetServerConnection()->IsConnected(); }));
    EXPECT_EQ(VisibleButtons(app), "SD");

    server.network->StopServer();
    // The sample finds out on its own while frames run; no button is pressed on its side.
    ASSERT_TRUE(RunUntil(h, &server, [&] { return !NetworkOf(h)->GetServerConnection(); }));
    EXPECT_EQ(VisibleButtons(app), "CT");

    // Typing now neither sends nor clears.
    TypeAndEnter(h, app, "anyone");
    EXPECT_EQ(app->GetTextEdit()->GetText(), "anyone");
}

TEST(Chat, AFailedAttemptReturnsToIdleAndIsReportedInTheHistory)
{
    // Nothing listens on a port that was just freed.
    const unsigned short port = FreePort();
    ASSERT_NE(port, 0);
    TestHarness h;
    Chat* app = StartChat(h, port);
    ASSERT_TRUE(app);
    // Short enough for the attempt to fail well within the 5 s that RunUntil() waits.
    NetworkOf(h)->SetConnectTimeout(300);
    app->GetTextEdit()->SetText("127.0.0.1");
    Click(h, app->GetConnectButton());
    // Connecting uses up the address, so the edit is ready for chat text.
    EXPECT_EQ(app->GetTextEdit()->GetText(), "");
    ASSERT_TRUE(RunUntil(h, nullptr, [&] { return !NetworkOf(h)->GetServerConnection(); }));
    EXPECT_EQ(VisibleButtons(app), "CT");
    const auto& history = app->GetChatHistory();
    // Searched for as part of a row, because the message reaches the history through the log,
    // which may add its own text.
    EXPECT_TRUE(std::any_of(history.begin(), history.end(),
                            [&](const std::string& row) {
                                return row.find("Failed to connect to server 127.0.0.1:" + std::to_string(port)) !=
                                       std::string::npos;
                            }));
}

TEST(Chat, ALineOverTheCapIsCutBeforeRelayAndTheSenderIsTold)
{
    const unsigned short port = FreePort();
    ASSERT_NE(port, 0);
    TestHarness h;
    Chat* app = StartChat(h, port);
    ASSERT_TRUE(app);
    Click(h, app->GetStartServerButton());
    ASSERT_TRUE(NetworkOf(h)->IsServerRunning());
    TestPeer alice, bob;
    ASSERT_TRUE(alice.network->Connect("127.0.0.1", port, nullptr));
    ASSERT_TRUE(bob.network->Connect("127.0.0.1", port, nullptr));
    ASSERT_TRUE(RunUntil(h, nullptr,
                         [&]
                         {
                             alice.Pump();
                             bob.Pump();
                             return alice.serverConnected == 1 && bob.serverConnected == 1;
                         }));
    const std::string prefix =
        "127.0.0.1:" + std::to_string(alice.network->GetServerConnection()->GetLocalPort()) + " ";
    // Repeats whole units, so a character of several bytes is never split, which a std::string
    // filled with a single char couldn't do.
    auto repeat = [](const std::string& unit, unsigned times)
    {
        std::string s;
        for (unsigned i = 0; i < times; ++i)
            s += unit;
        return s;
    };
    struct Case
    {
        const char* what;
        std::string sent;
        std::string relayed;
        // True when the sender should get the notice as well as its shortened line.
        bool cut;
    };
    const std::string notice = "Your line was cut to " + std::to_string(MAX_CHAT_LINE_CHARS) + " characters";
    // The cap counts characters, not bytes. MAX_CHAT_LINE_CHARS two-byte characters take twice as
    // many bytes and still pass whole, while one three-byte character too many is cut off cleanly.
    // In the last row the 4 bytes subtracted make room for the string's length field, so the
    // message is exactly as large as allowed.
    const Case cases[] = {
        {"1500 ASCII characters", std::string(1500, 'a'), std::string(MAX_CHAT_LINE_CHARS, 'a'), true},
        {"exactly the cap in two-byte characters", repeat("\xc3\xa9", MAX_CHAT_LINE_CHARS),
         repeat("\xc3\xa9", MAX_CHAT_LINE_CHARS), false},
        {"one three-byte character over", repeat("\xe2\x82\xac", MAX_CHAT_LINE_CHARS + 1),
         repeat("\xe2\x82\xac", MAX_CHAT_LINE_CHARS), true},
        // The address prefix can no longer push a relayed line past the message limit.
        {"a line as long as a message may be", std::string(NetworkProtocol::MAX_PAYLOAD_SIZE - 4, 'b'),
         std::string(MAX_CHAT_LINE_CHARS, 'b'), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that the counts below cover this line only.
        alice.lines.clear();
        bob.lines.clear();
        ASSERT_TRUE(alice.SendChat(c.sent));
        // A cut line brings the sender two messages, the notice and then the relayed line;
        // otherwise just the relayed one.
        const std::size_t aliceExpects = c.cut ? 2 : 1;
        ASSERT_TRUE(RunUntil(h, nullptr,
                             [&]
                             {
                                 alice.Pump();
                                 bob.Pump();
                                 return alice.lines.size() == aliceExpects && bob.lines.size() == 1;
                             }));
        // Only the sender hears about the cut, before its line comes back.
        if (c.cut)
            EXPECT_EQ(alice.lines[0].text, notice);
        // back() is the relayed line whether or not a notice came before it.
        EXPECT_EQ(alice.lines.back().text, prefix + c.relayed);
        EXPECT_EQ(bob.lines[0].text, prefix + c.relayed);
        // The server's own history ends with the shortened line too, and the notice to the sender
        // doesn't appear after it.
        EXPECT_EQ(app->GetChatHistory().back(), prefix + c.relayed);
    }
}

TEST(Chat, ALineSentWhileTheAttemptIsPendingIsKeptWhenItFails)
{
    const unsigned short port = FreePort(); // nothing answers there
    ASSERT_NE(port, 0);
    TestHarness h;
    Chat* app = StartChat(h, port);
    ASSERT_TRUE(app);
    // Long enough to type a line while the attempt is still pending, and short enough to fail
    // before RunUntil() gives up.
    NetworkOf(h)->SetConnectTimeout(1000);
    app->GetTextEdit()->SetText("127.0.0.1");
    Click(h, app->GetConnectButton());
    // The rest of the test depends on this state: the line has to be entered after the attempt
    // starts and before it fails.
    ASSERT_TRUE(NetworkOf(h)->GetServerConnection() && NetworkOf(h)->GetServerConnection()->IsConnectPending());
    TypeAndEnter(h, app, "hello");
    EXPECT_EQ(app->GetTextEdit()->GetText(), ""); // queued for when the attempt succeeds
    ASSERT_TRUE(RunUntil(h, nullptr, [&] { return !NetworkOf(h)->GetServerConnection(); }));
    // After the failure the text is back in the edit, ready to be sent again, and the history says
    // that it didn't go out.
    EXPECT_EQ(app->GetTextEdit()->GetText(), "hello");
    EXPECT_TRUE(HistoryHas(app, "Not sent (the connection failed): hello"));
}
