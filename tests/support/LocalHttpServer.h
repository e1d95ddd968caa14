#pragma once
// A tiny HTTP server on 127.0.0.1 for tests of code that downloads: one thread, one connection at a time, one
// fixed answer per server. No test ever reaches outside the machine.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace corvanta::test
{
class LocalHttpServer
{
public:
    enum class Mode
    {
        Serve,    // 200 with the body
        NotFound, // 404
        Redirect, // 302 to the body's text
        Hang      // reads the request, then answers nothing until stopped
    };

    LocalHttpServer(Mode mode, std::string body);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string address(const std::string& path = "/Changelog_Corvanta.zip") const;
    // The same place under another scheme, for clients that must never come here.
    std::string address(const std::string& scheme, const std::string& path) const;
    int requests() const { return m_requests.load(); }
    // Every connection accepted, whatever was said on it: a client of another protocol sends no HTTP request.
    int connections() const { return m_connections.load(); }
    // Closes the listening socket and every connection; later connections are refused.
    void stop();

private:
    void serve();
    void answer(int connection);

    Mode m_mode;
    std::string m_body;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::thread m_thread;
};
} // namespace corvanta::test
