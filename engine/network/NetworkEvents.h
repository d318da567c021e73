#pragma once

#include "core/Object.h"

namespace Kelo
{

// Every event below is delivered on the main thread from Network::Update (receiving) or
// Network::PostUpdate (the network update). P_CONNECTION holds the Connection (weakly).

/// Client side: the connection to the server is established.
KELO_EVENT(E_SERVERCONNECTED, ServerConnected)
{
    KELO_PARAM(P_CONNECTION, Connection); // Connection*
}

/// Client side: the connection to the server ended (either side closed it or it timed out).
KELO_EVENT(E_SERVERDISCONNECTED, ServerDisconnected)
{
    KELO_PARAM(P_CONNECTION, Connection); // Connection*
}

/// Client side: a connection attempt failed (name not resolved, refused or timed out).
KELO_EVENT(E_CONNECTFAILED, ConnectFailed)
{
    KELO_PARAM(P_CONNECTION, Connection); // Connection*
}

/// Server side: a client connected.
KELO_EVENT(E_CLIENTCONNECTED, ClientConnected)
{
    KELO_PARAM(P_CONNECTION, Connection); // Connection*
}

/// Server side: a client disconnected, timed out or was dropped.
KELO_EVENT(E_CLIENTDISCONNECTED, ClientDisconnected)
{
    KELO_PARAM(P_CONNECTION, Connection); // Connection*
}

/// Server side: a client sent its identity. Set P_ALLOW to false to refuse the client.
KELO_EVENT(E_CLIENTIDENTITY, ClientIdentity)
{
    KELO_PARAM(P_CONNECTION, Connection); // Connection*
    KELO_PARAM(P_ALLOW, Allow);           // bool
}

/// Server side: a client's controls record arrived (the connection's GetControls() has it).
KELO_EVENT(E_NETWORKCONTROLS, NetworkControls)
{
    KELO_PARAM(P_CONNECTION, Connection); // Connection*
}

/// A custom message arrived. Sent by the connection it came on.
KELO_EVENT(E_NETWORKMESSAGE, NetworkMessage)
{
    KELO_PARAM(P_CONNECTION, Connection); // Connection*
    KELO_PARAM(P_MESSAGEID, MessageID);   // int
    KELO_PARAM(P_DATA, Data);             // VariantBuffer
}

/// The network update is about to be sent (at the update rate): set controls here.
KELO_EVENT(E_NETWORKUPDATE, NetworkUpdate)
{
}

/// The network update was sent.
KELO_EVENT(E_NETWORKUPDATESENT, NetworkUpdateSent)
{
}

/// Key that a received remote event's data carries in addition to what the sender put in.
KELO_EVENT(E_REMOTEEVENTDATA, RemoteEventData)
{
    KELO_PARAM(P_CONNECTION, Connection); // Connection*: where the remote event came from
}

} // namespace Kelo
