/*
 * Runs a loopback HTTP server on a background thread. The constructor binds a kernel-chosen port
 * and starts serve. Serve polls the listener, accepts one connection at a time and hands it to
 * answer, which reads to the end of the headers and replies as the mode says. Both loops poll with
 * a 20 ms timeout so they notice m_stopping promptly. Stop sets that flag, wakes a Hang answer
 * through the condition variable, joins the thread and only then closes the listener.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace corvanta::test
{
namespace
{
constexpr int kPollMillis = 20;

void sendAll(int connection, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // MSG_NOSIGNAL makes a peer that has closed produce an error return rather than a SIGPIPE
        // to the test process. A partial send is resumed from the bytes already sent.
        const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}
} // namespace

LocalHttpServer::LocalHttpServer(Mode mode, std::string body) : m_mode(mode), m_body(std::move(body))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and getsockname then reads the chosen one back into
    // m_port.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    // The thread starts last, once m_listener and m_port hold their final values.
    m_thread = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    stop();
}

std::string LocalHttpServer::address(const std::string& path) const
{
    return address("http", path);
}

std::string LocalHttpServer::address(const std::string& scheme, const std::string& path) const
{
    return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}

void LocalHttpServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the mutex so that a Hang answer cannot test it and then miss the
        // notify that follows.
        m_stopping = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // The listener is closed only after the join, so serve never polls a closed descriptor.
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

void LocalHttpServer::serve()
{
    while (!m_stopping)
    {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMillis) <= 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // The count is taken before anything is read, so a client that never sends HTTP still
        // shows up here.
        ++m_connections;
        answer(connection);
        ::close(connection);
    }
}

void LocalHttpServer::answer(int connection)
{
    std::string request;
    char buffer[1024];
    // Reading stops at the blank line that ends the headers, so any request body is never read.
    while (request.find("\r\n\r\n") == std::string::npos && !m_stopping)
    {
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMillis) <= 0)
            continue;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        // A connection that closes or fails before the headers end gets no answer and is not
        // counted as a request.
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    ++m_requests;
    switch (m_mode)
    {
    case Mode::Serve:
        sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                                std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
        return;
    case Mode::NotFound:
        sendAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    case Mode::Redirect:
        sendAll(connection, "HTTP/1.1 302 Found\r\nLocation: " + m_body +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    case Mode::Hang:
    {
        std::unique_lock lock(m_mutex);
        // The connection stays open without a reply until stop. No other connection is accepted
        // meanwhile, because serve is blocked here.
        m_stopped.wait(lock, [this] { return m_stopping.load(); });
        return;
    }
    }
}
} // namespace corvanta::test
