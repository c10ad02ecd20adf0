#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A small HTTP server on 127.0.0.1 for the network tests: one connection at a time, each
// request answered by the test's handler with raw bytes (headers and body exactly as given,
// then the connection closes; all at once or trickled) or held open without an answer until
// released. It listens on a
// free port of its own and stops when destroyed, or by itself after half a minute.
namespace loopback
{
struct Request
{
    juce::String method, path, contentType;
    std::string body;
};

struct Response
{
    std::string raw;      // sent as is, then the connection is closed
    bool hang = false;    // read the request, answer nothing until release() or the end
    int trickleMs = 0;    // > 0: send `raw` one byte at a time, this long apart
};

inline std::string httpResponse (const std::string& body, bool declareLength = true, int status = 200)
{
    std::string head = "HTTP/1.1 " + std::to_string (status) + (status == 200 ? " OK" : " Error") + "\r\n";
    head += "Content-Type: application/json\r\nConnection: close\r\n";

    if (declareLength)
        head += "Content-Length: " + std::to_string (body.size()) + "\r\n";

    return head + "\r\n" + body;
}

class Server : private juce::Thread
{
public:
    using Handler = std::function<Response (const Request&)>;

    explicit Server (Handler h) : juce::Thread ("loopback http"), handler (std::move (h))
    {
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~Server() override
    {
        release();
        stopThread (5000);
        listener.close();
    }

    int port() const { return listener.getBoundPort(); }
    juce::String url() const { return "http://127.0.0.1:" + juce::String (port()); }

    std::vector<Request> requests() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return seen;
    }

    size_t requestCount() const { return requests().size(); }

    // Waits until the server has read the given number of requests.
    bool waitForRequests (size_t count, int timeoutMs) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (requestCount() < count)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    // Lets connections held open by `hang` close without an answer.
    void release() { released.signal(); }

private:
    void run() override
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        while (! threadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
        {
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection != nullptr)
                serve (*connection);
        }
    }

    // Reads up to `count` bytes; false when the peer went away or the server stops.
    bool readSome (juce::StreamingSocket& s, std::string& into)
    {
        while (! threadShouldExit())
        {
            const auto ready = s.waitUntilReady (true, 20);

            if (ready < 0)
                return false;

            if (ready == 0)
                continue;

            char chunk[4096];
            const auto n = s.read (chunk, (int) sizeof (chunk), false);

            if (n <= 0)
                return false;

            into.append (chunk, (size_t) n);
            return true;
        }

        return false;
    }

    void serve (juce::StreamingSocket& s)
    {
        std::string data;
        size_t headerEnd;

        while ((headerEnd = data.find ("\r\n\r\n")) == std::string::npos)
            if (! readSome (s, data))
                return;

        Request request;
        const auto lines = juce::StringArray::fromLines (juce::String (data.substr (0, headerEnd)));
        const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
        request.method = requestLine[0];
        request.path = requestLine[1];
        size_t contentLength = 0;

        for (int i = 1; i < lines.size(); ++i)
        {
            const auto name = lines[i].upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
            const auto value = lines[i].fromFirstOccurrenceOf (":", false, false).trim();

            if (name == "content-length")
                contentLength = (size_t) value.getLargeIntValue();
            else if (name == "content-type")
                request.contentType = value;
        }

        while (data.size() < headerEnd + 4 + contentLength)
            if (! readSome (s, data))
                return;

        request.body = data.substr (headerEnd + 4, contentLength);
        const auto response = handler (request);

        {
            const std::lock_guard<std::mutex> l (lock);
            seen.push_back (request);
        }

        if (response.hang)
        {
            while (! threadShouldExit() && ! released.wait (20)) {}
            return;
        }

        if (response.trickleMs > 0)
        {
            for (const char c : response.raw)
                if (s.write (&c, 1) != 1 || released.wait (response.trickleMs) || threadShouldExit())
                    return;
            return;
        }

        s.write (response.raw.data(), (int) response.raw.size());
    }

    Handler handler;
    juce::StreamingSocket listener;
    juce::WaitableEvent released { true };
    mutable std::mutex lock;
    std::vector<Request> seen;
};

// A loopback port with nothing listening: connections to it are refused at once.
inline int closedPort()
{
    juce::StreamingSocket s;
    s.createListener (0, "127.0.0.1");
    const auto port = s.getBoundPort();
    s.close();
    return port;
}

inline juce::String closedSite (const char* scheme = "http")
{
    return juce::String (scheme) + "://127.0.0.1:" + juce::String (closedPort());
}

// Runs the message loop until the condition holds or the time is up.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}
} // namespace loopback
