// The studio's HTTP server: one thread serves every socket without blocking on any, the
// guards run on a request's head before its body is read, and every request that passes
// is handled by the API on the library's worker thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "studio/studio_api.h"
#include "studio/worker.h"

namespace filigra::studio {

// What one client, or all of them together, may hold of the server.
struct ServerLimits {
    std::size_t maxBody = 1 << 20;
    std::size_t maxHead = 16 * 1024;  // the request line and the headers
    // Open connections in all and from one address, those that linger after a refusal
    // included. A connection over a limit closes the oldest one that has never shown the
    // token (lingering ones first, then those that wait for a request, then those still
    // sending a head or a body); one that has shown the token is never closed for it, and
    // when there is no other the newcomer is closed instead.
    std::size_t maxConnections = 512;
    std::size_t maxConnectionsPerClient = 256;
    // The bodies held in memory at once over all connections (declared, or the largest
    // body for a chunked one, from the head until the answer): a request whose body would
    // pass it is refused at its head (503, try again).
    std::size_t maxBodiesInMemory = 32u << 20;
    // From the head's first byte to its end; from the head's end to the body's end.
    std::chrono::milliseconds headTime{10000};
    std::chrono::milliseconds bodyTime{30000};
    // A connection that waits for the first byte of a request (a new one, or one kept
    // alive after an answer).
    std::chrono::milliseconds idleTime{30000};
    // Writing an answer.
    std::chrono::milliseconds writeTime{30000};
};

class StudioServer {
public:
    explicit StudioServer(const ServerLimits& limits);
    ~StudioServer();
    StudioServer(const StudioServer&) = delete;
    StudioServer& operator=(const StudioServer&) = delete;

    // Binds the address and the port (0: a free one); the port bound, or -1.
    int Bind(const std::string& address, int port);
    // Serves until Stop, every request that the API's guards let pass on its head handled
    // by `api` on the worker; false when it could not. `api` must outlive the serving;
    // Serve returns when the worker has finished every request handed to it.
    bool Serve(StudioApi& api);
    // From any thread.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace filigra::studio
