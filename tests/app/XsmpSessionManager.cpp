// xsmp-session-manager: a session manager of the X session management protocol, as small as a
// check of the dialog needs. It takes clients on local sockets only and, on each SIGUSR1, does
// what a desktop session does when the person logs out: asks every client to save itself before
// a shutdown, with interaction allowed, and grants each request to interact.
//
// It prints "SESSION_MANAGER=<ids>" once it listens (for the client's environment), and for
// each request, once every client has answered: "refused" when a client cancelled the shutdown
// (the clients are then told it was cancelled), "accepted" otherwise (the clients are then told
// to end). SIGTERM ends it.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <sys/signalfd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The local transports only: a check has no business on the network.
extern "C" int _IceTransNoListen(const char* protocol);

namespace
{

struct Client
{
    SmsConn sms = nullptr;
    bool asked = false;     // a save before a shutdown was asked and is not answered yet
    bool cancelled = false; // the client cancelled that shutdown
};

std::vector<Client*> g_clients;

Bool AnyLocalHost(char* /*hostName*/)
{
    return True; // only local sockets listen
}

Status RegisterClient(SmsConn sms, SmPointer /*data*/, char* previousId)
{
    std::free(previousId);
    char* id = SmsGenerateClientID(sms);
    const Status status = SmsRegisterClientReply(sms, id);
    std::free(id);
    return status;
}

void InteractRequest(SmsConn sms, SmPointer /*data*/, int /*dialogType*/)
{
    SmsInteract(sms);
}

void InteractDone(SmsConn /*sms*/, SmPointer data, Bool cancelShutdown)
{
    static_cast<Client*>(data)->cancelled |= cancelShutdown != False;
}

void SaveYourselfRequest(SmsConn /*sms*/, SmPointer /*data*/, int /*saveType*/, Bool /*shutdown*/,
                         int /*interactStyle*/, Bool /*fast*/, Bool /*global*/)
{
}

void SaveYourselfPhase2Request(SmsConn sms, SmPointer /*data*/)
{
    SmsSaveYourselfPhase2(sms);
}

void ReportWhenAllAnswered()
{
    bool cancelled = false;
    for (const Client* client : g_clients)
    {
        if (client->asked)
        {
            return;
        }
        cancelled |= client->cancelled;
    }
    std::puts(cancelled ? "refused" : "accepted");
    std::fflush(stdout);
    for (Client* client : g_clients)
    {
        if (cancelled)
        {
            SmsShutdownCancelled(client->sms);
        }
        else
        {
            SmsDie(client->sms);
        }
        client->cancelled = false;
    }
}

void SaveYourselfDone(SmsConn /*sms*/, SmPointer data, Bool /*success*/)
{
    auto* client = static_cast<Client*>(data);
    if (client->asked)
    {
        client->asked = false;
        ReportWhenAllAnswered();
    }
}

void CloseConnection(SmsConn sms, SmPointer data, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    // The connection itself goes when the client closes it (the main loop sees that).
    auto* client = static_cast<Client*>(data);
    std::erase(g_clients, client);
    SmsCleanUp(sms);
    delete client;
}

void SetProperties(SmsConn /*sms*/, SmPointer /*data*/, int count, SmProp** properties)
{
    for (int i = 0; i < count; ++i)
    {
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void DeleteProperties(SmsConn /*sms*/, SmPointer /*data*/, int count, char** names)
{
    for (int i = 0; i < count; ++i)
    {
        std::free(names[i]);
    }
    std::free(names);
}

void GetProperties(SmsConn sms, SmPointer /*data*/)
{
    SmsReturnProperties(sms, 0, nullptr);
}

Status NewClient(SmsConn sms, SmPointer /*data*/, unsigned long* mask, SmsCallbacks* callbacks,
                 char** /*failureReason*/)
{
    auto* client = new Client;
    client->sms = sms;
    g_clients.push_back(client);
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    callbacks->register_client = {RegisterClient, client};
    callbacks->interact_request = {InteractRequest, client};
    callbacks->interact_done = {InteractDone, client};
    callbacks->save_yourself_request = {SaveYourselfRequest, client};
    callbacks->save_yourself_phase2_request = {SaveYourselfPhase2Request, client};
    callbacks->save_yourself_done = {SaveYourselfDone, client};
    callbacks->close_connection = {CloseConnection, client};
    callbacks->set_properties = {SetProperties, client};
    callbacks->delete_properties = {DeleteProperties, client};
    callbacks->get_properties = {GetProperties, client};
    return 1;
}

} // namespace

void KeepGoing(IceConn /*connection*/)
{
    // A client that went away: the main loop closes its connection (the default ends the
    // program).
}

int main()
{
    IceSetIOErrorHandler(KeepGoing);
    char error[256] = "";
    if (SmsInitialize("lumo-check", "1.0", NewClient, nullptr, AnyLocalHost, sizeof(error),
                      error) == 0)
    {
        std::fprintf(stderr, "xsmp-session-manager: %s\n", error);
        return 1;
    }
    for (const char* network : {"tcp", "inet", "inet6"})
    {
        _IceTransNoListen(network);
    }
    int listeners = 0;
    IceListenObj* listening = nullptr;
    if (IceListenForConnections(&listeners, &listening, sizeof(error), error) == 0)
    {
        std::fprintf(stderr, "xsmp-session-manager: %s\n", error);
        return 1;
    }
    for (int i = 0; i < listeners; ++i)
    {
        IceSetHostBasedAuthProc(listening[i], AnyLocalHost);
    }
    char* ids = IceComposeNetworkIdList(listeners, listening);
    std::printf("SESSION_MANAGER=%s\n", ids);
    std::fflush(stdout);
    std::free(ids);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    std::vector<IceConn> connections;
    for (;;)
    {
        std::vector<pollfd> watched{{signalFd, POLLIN, 0}};
        for (int i = 0; i < listeners; ++i)
        {
            watched.push_back({IceGetListenConnectionNumber(listening[i]), POLLIN, 0});
        }
        for (IceConn connection : connections)
        {
            watched.push_back({IceConnectionNumber(connection), POLLIN, 0});
        }
        if (poll(watched.data(), watched.size(), -1) < 0)
        {
            continue;
        }
        if (watched[0].revents != 0)
        {
            signalfd_siginfo info{};
            if (read(signalFd, &info, sizeof(info)) == sizeof(info) && info.ssi_signo == SIGTERM)
            {
                return 0;
            }
            for (Client* client : g_clients)
            {
                client->asked = true;
                SmsSaveYourself(client->sms, SmSaveBoth, True, SmInteractStyleAny, False);
            }
        }
        for (int i = 0; i < listeners; ++i)
        {
            if (watched[1 + i].revents != 0)
            {
                IceAcceptStatus status = IceAcceptSuccess;
                IceConn connection = IceAcceptConnection(listening[i], &status);
                if (connection != nullptr)
                {
                    connections.push_back(connection);
                }
            }
        }
        std::vector<IceConn> broken;
        std::vector<IceConn> closed;
        for (std::size_t i = 0; i < connections.size(); ++i)
        {
            if (watched[1 + listeners + i].revents == 0)
            {
                continue;
            }
            switch (IceProcessMessages(connections[i], nullptr, nullptr))
            {
            case IceProcessMessagesSuccess:
                break;
            case IceProcessMessagesIOError:
                broken.push_back(connections[i]);
                break;
            case IceProcessMessagesConnectionClosed: // already freed by ICE
                closed.push_back(connections[i]);
                break;
            }
        }
        for (IceConn connection : closed)
        {
            std::erase(connections, connection);
        }
        for (IceConn connection : broken)
        {
            std::erase(connections, connection);
            IceSetShutdownNegotiation(connection, False);
            IceCloseConnection(connection);
        }
    }
}
