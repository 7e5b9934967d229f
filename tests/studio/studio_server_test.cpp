// The studio's HTTP server over real sockets, tried as another program on the same
// machine would: bodies that are refused before they are read, bodies at the limit,
// clients that send nothing or send slowly, and more connections than it takes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/toolbox.h"
#include "studio/server.h"
#include "studio/studio_api.h"
#include "studio/web_files.h"
#include "tools/studio_services.h"

namespace filigra::studio {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kToken(64, 'c');
constexpr std::size_t kMaxBody = 4096;
// How long a test waits for an answer or a close that must come: far longer than any
// of them takes, so that only a server that holds them back fails.
constexpr int kWaitMs = 8000;

// A client socket to the loopback server, optionally from another loopback address.
class Client {
public:
    explicit Client(int port, const char* from = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from != nullptr) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return connected_; }

    // False when the server has closed or reset the connection.
    bool Send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The status of the next answer (its head and a body of Content-Length bytes read),
    // or 0 when none comes in time or the connection ends first.
    int Status(int waitMs = kWaitMs) {
        std::size_t end;
        while ((end = received_.find("\r\n\r\n")) == std::string::npos) {
            if (!Receive(waitMs)) {
                return 0;
            }
        }
        const std::string head = received_.substr(0, end + 4);
        std::size_t length = 0;
        const std::size_t at = head.find("Content-Length: ");
        if (at != std::string::npos) {
            length = std::stoul(head.substr(at + 16));
        }
        while (received_.size() < end + 4 + length) {
            if (!Receive(waitMs)) {
                return 0;
            }
        }
        lastBody_ = received_.substr(end + 4, length);
        received_.erase(0, end + 4 + length);
        return head.compare(0, 9, "HTTP/1.1 ") == 0 ? std::stoi(head.substr(9, 3)) : -1;
    }

    const std::string& LastBody() const { return lastBody_; }

    // Whether the server closes the connection (end of stream or reset) within the time;
    // what it sends before is dropped.
    bool Closes(int waitMs = kWaitMs) {
        char scratch[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0) {
                return false;
            }
            const ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
            if (n <= 0) {
                return true;
            }
        }
    }

    // Whether the connection is still open now: nothing to read, no end of stream.
    bool StillOpen() {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

private:
    bool Receive(int waitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) {
            return false;
        }
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string received_;
    std::string lastBody_;
};

class StudioServerTest : public ::testing::Test {
protected:
    void TearDown() override { StopServer(); }

    void StartServer(ServerLimits limits) {
        root_ = fs::temp_directory_path() /
                ("studio-server-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::copy(fs::path(FILIGRA_SOURCE_DIR) / "examples" / "patterns", root_ / "patterns");
        limits.maxBody = kMaxBody;
        server_ = std::make_unique<StudioServer>(limits);
        port_ = server_->Bind("127.0.0.1", 0);
        ASSERT_GT(port_, 0);
        StudioConfig config;
        config.folder = (root_ / "patterns").string() + "/";
        config.token = kToken;
        config.bindAddress = "127.0.0.1";
        config.port = port_;
        config.tempFolder = MakePrivateFolder();
        config.webFiles = BuiltInWebFiles();
        config.maxBody = kMaxBody;
        temp_ = config.tempFolder;
        api_ = std::make_unique<StudioApi>(config, tools::ToolStudioServices());
        serving_ = std::thread([this] { server_->Serve(*api_); });
    }

    void StopServer() {
        if (server_) {
            server_->Stop();
            serving_.join();
            server_.reset();
            api_.reset();
            RemoveFolder(temp_);
            fs::remove_all(root_);
        }
    }

    // A request's head; `token` shows the access token in its Authorization header.
    std::string Head(const std::string& method, const std::string& path, bool token,
                     const std::string& more = "") const {
        return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
               "\r\n" + (token ? "Authorization: Bearer " + kToken + "\r\n" : "") + more +
               "\r\n";
    }

    // A whole request that the studio answers with 200.
    std::string RealRequest() const {
        const std::string body = OpenBody(0);
        return Head("POST", "/api/pattern/open", true,
                    "Content-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n") +
               body;
    }

    // The opening of a pattern, padded with spaces to `size` bytes (0: unpadded).
    static std::string OpenBody(std::size_t size) {
        std::string body =
            R"({"name":"zigzag.KSP","view":{"originX":50,"originY":50,"scaleX":380,"scaleY":380}})";
        if (body.size() < size) {
            body.append(size - body.size(), ' ');
        }
        return body;
    }

    ToolBox toolbox_;
    fs::path root_;
    std::string temp_;
    int port_ = 0;
    std::unique_ptr<StudioServer> server_;
    std::unique_ptr<StudioApi> api_;
    std::thread serving_;
};

std::string Hex(std::size_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%zx", n);
    return text;
}

// Every refusal comes as soon as the head (or the chunk size that goes over the limit)
// has arrived: the client sends nothing more, and still gets its answer, and the
// connection closes.
TEST_F(StudioServerTest, RefusalsComeBeforeTheBodyIsReadAndCloseTheConnection) {
    StartServer({});
    const std::string json = "Content-Type: application/json\r\n";
    const std::string chunked = "Transfer-Encoding: chunked\r\n";
    struct Case {
        const char* what;
        std::string request;  // all that the client sends
        int status;
    };
    const Case cases[] = {
        {"a chunked body without the token", Head("POST", "/api/pattern/open", false, json + chunked),
         403},
        {"a declared gigabyte without the token",
         Head("POST", "/api/pattern/open", false, json + "Content-Length: 1073741824\r\n"), 403},
        {"a chunked body from another site",
         Head("POST", "/api/pattern/open", true, json + chunked + "Origin: http://localhost:1\r\n"),
         403},
        {"a chunked body that is not JSON", Head("POST", "/api/pattern/open", true, chunked), 415},
        {"a chunked body by PUT", Head("PUT", "/api/pattern/open", true, json + chunked), 405},
        {"a declared length one over the limit",
         Head("POST", "/api/pattern/open", true,
              json + "Content-Length: " + std::to_string(kMaxBody + 1) + "\r\n"),
         413},
        {"a chunk one over the limit, announced",
         Head("POST", "/api/pattern/open", true, json + chunked) + Hex(kMaxBody + 1) + "\r\n", 413},
        {"chunks that go one over the limit",
         Head("POST", "/api/pattern/open", true, json + chunked) + Hex(kMaxBody) + "\r\n" +
             std::string(kMaxBody, ' ') + "\r\n1\r\n",
         413},
    };
    for (const Case& c : cases) {
        Client client(port_);
        ASSERT_TRUE(client.Send(c.request)) << c.what;
        EXPECT_EQ(client.Status(), c.status) << c.what;
        EXPECT_TRUE(client.Closes()) << c.what;
    }
}

// The body at the limit is taken, chunked or not; one byte more is refused.
TEST_F(StudioServerTest, ABodyOfExactlyTheLimitIsTakenAndOneByteMoreIsNot) {
    StartServer({});
    for (const bool chunked : {false, true}) {
        for (const std::size_t size : {kMaxBody, kMaxBody + 1}) {
            const std::string body = OpenBody(size);
            const std::string framing =
                chunked ? "Transfer-Encoding: chunked\r\n"
                        : "Content-Length: " + std::to_string(body.size()) + "\r\n";
            // In two chunks, so that the sum is what counts.
            const std::string sent =
                chunked ? Hex(body.size() - 10) + "\r\n" + body.substr(0, body.size() - 10) +
                              "\r\n" + Hex(10) + "\r\n" + body.substr(body.size() - 10) + "\r\n0\r\n\r\n"
                        : body;
            Client client(port_);
            client.Send(Head("POST", "/api/pattern/open", true,
                             "Content-Type: application/json\r\n" + framing) +
                        sent);
            EXPECT_EQ(client.Status(), size == kMaxBody ? 200 : 413)
                << (chunked ? "chunked, " : "with a length, ") << size << " bytes";
        }
    }
}

// Sixty-four mebibytes of an unauthorised chunked body: the server answers and closes
// long before it could have taken them.
TEST_F(StudioServerTest, AFloodOfUnauthorisedBodyIsNotTaken) {
    StartServer({});
    Client client(port_);
    ASSERT_TRUE(client.Send(Head("POST", "/api/pattern/open", false,
                                 "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n")));
    const std::size_t kFlood = 64u << 20;
    const std::string chunk = Hex(1 << 20) + "\r\n" + std::string(1 << 20, '{') + "\r\n";
    std::atomic<std::size_t> sent{0};
    std::thread writer([&] {
        while (sent < kFlood && client.Send(chunk)) {
            sent += chunk.size();
        }
    });
    EXPECT_EQ(client.Status(), 403);
    writer.join();
    EXPECT_LT(sent.load(), kFlood) << "the server took the whole body";
}

// 128 connections that send nothing, then 128 that have sent part of a head: a real
// request on another connection is answered while they stay open.
TEST_F(StudioServerTest, IdleAndSlowClientsDoNotHoldBackARealRequest) {
    ServerLimits limits;
    limits.headTime = milliseconds(60000);
    limits.idleTime = milliseconds(60000);
    StartServer(limits);
    constexpr int kCrowd = 128;
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < kCrowd; ++i) {
        idle.push_back(std::make_unique<Client>(port_));
        ASSERT_TRUE(idle.back()->Connected());
    }
    {
        Client real(port_);
        real.Send(RealRequest());
        EXPECT_EQ(real.Status(), 200) << "beside " << kCrowd << " idle connections";
    }
    std::vector<std::unique_ptr<Client>> slow;
    for (int i = 0; i < kCrowd; ++i) {
        slow.push_back(std::make_unique<Client>(port_));
        slow.back()->Send("POST /api/pattern/open HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(port_) + "\r\n");
    }
    Client real(port_);
    real.Send(RealRequest());
    EXPECT_EQ(real.Status(), 200) << "beside " << kCrowd << " slow connections";
    EXPECT_TRUE(idle.back()->StillOpen());
    EXPECT_TRUE(slow.back()->StillOpen());
}

// Deadlines for the whole head, the body and a kept-alive connection's wait: a client
// that sends a header line every 100 ms, or part of a body, is closed all the same.
TEST_F(StudioServerTest, SlowHeadsBodiesAndIdleConnectionsAreClosedAtTheirDeadlines) {
    ServerLimits limits;
    limits.headTime = milliseconds(400);
    limits.bodyTime = milliseconds(400);
    limits.idleTime = milliseconds(400);
    StartServer(limits);
    // The head, one line every 100 ms for up to ten seconds.
    {
        Client client(port_);
        bool closed = false;
        client.Send("POST /api/pattern/open HTTP/1.1\r\n");
        for (int line = 0; line < 100 && !closed; ++line) {
            std::this_thread::sleep_for(milliseconds(100));
            closed = !client.Send("X-Slow-" + std::to_string(line) + ": 1\r\n") || client.Closes(0);
        }
        EXPECT_TRUE(closed || client.Closes()) << "a head sent line by line";
    }
    // Half a body, then nothing.
    {
        Client client(port_);
        client.Send(Head("POST", "/api/pattern/open", true,
                         "Content-Type: application/json\r\nContent-Length: 100\r\n") +
                    "{\"name\":");
        EXPECT_TRUE(client.Closes()) << "a body that stops";
    }
    // A new connection that sends nothing; one kept alive after its answer.
    {
        Client silent(port_);
        EXPECT_TRUE(silent.Closes()) << "a connection that sends nothing";
        Client kept(port_);
        kept.Send(RealRequest());
        EXPECT_EQ(kept.Status(), 200);
        EXPECT_TRUE(kept.Closes()) << "a kept-alive connection";
    }
}

// Over a limit of connections the oldest one that waits goes first, from the same client
// when that client's own limit is reached, from anyone when the total is.
TEST_F(StudioServerTest, OverTheConnectionLimitsTheOldestIdleConnectionGoes) {
    ServerLimits limits;
    limits.maxConnections = 6;
    limits.maxConnectionsPerClient = 3;
    limits.headTime = milliseconds(60000);
    limits.idleTime = milliseconds(60000);
    StartServer(limits);
    auto settle = [] { std::this_thread::sleep_for(milliseconds(200)); };
    // One from 127.0.0.1 that has sent part of a head, one idle from 127.0.0.3, then
    // three from 127.0.0.2.
    Client partial(port_);
    partial.Send("GET / HTTP/1.1\r\n");
    settle();
    Client early(port_, "127.0.0.3");
    settle();
    std::vector<std::unique_ptr<Client>> other;
    for (int i = 0; i < 3; ++i) {
        other.push_back(std::make_unique<Client>(port_, "127.0.0.2"));
        settle();
    }
    // A fourth from 127.0.0.2: its own oldest goes, not an older one of another client.
    Client fourth(port_, "127.0.0.2");
    EXPECT_TRUE(other[0]->Closes()) << "the client's oldest idle connection";
    EXPECT_TRUE(other[1]->StillOpen());
    EXPECT_TRUE(early.StillOpen()) << "another client's idle connection";
    EXPECT_TRUE(partial.StillOpen()) << "another client's connection";
    // One more from 127.0.0.1 fills the total; the next takes the oldest idle connection
    // of anyone's, before any that has begun its head.
    Client a(port_);
    settle();
    Client real(port_);
    real.Send(RealRequest());
    EXPECT_EQ(real.Status(), 200);
    EXPECT_TRUE(early.Closes()) << "the oldest idle connection of all";
    EXPECT_TRUE(partial.StillOpen()) << "a connection that has begun its head goes after";
    EXPECT_TRUE(other[1]->StillOpen());
}

// The bodies held at once over all connections are bounded: two bodies that fill the room
// exactly are taken, one byte more for a third is refused at its head (503), and once the
// room is free again the third is taken. "100 Continue" tells that a head was taken.
TEST_F(StudioServerTest, TheBodiesInMemoryOverAllConnectionsAreBounded) {
    ServerLimits limits;
    limits.maxBodiesInMemory = 2 * kMaxBody;
    StartServer(limits);
    const std::string body = OpenBody(kMaxBody);
    auto head = [this](std::size_t length) {
        return Head("POST", "/api/pattern/open", true,
                    "Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
                        std::to_string(length) + "\r\n");
    };
    Client first(port_);
    Client second(port_);
    ASSERT_TRUE(first.Send(head(body.size())));
    EXPECT_EQ(first.Status(), 100);
    ASSERT_TRUE(second.Send(head(body.size())));
    EXPECT_EQ(second.Status(), 100) << "the two fill the room exactly";
    Client third(port_);
    ASSERT_TRUE(third.Send(head(1)));
    EXPECT_EQ(third.Status(), 503);
    EXPECT_NE(third.LastBody().find("busy"), std::string::npos) << third.LastBody();
    ASSERT_TRUE(first.Send(body));
    EXPECT_EQ(first.Status(), 200);
    Client fourth(port_);
    ASSERT_TRUE(fourth.Send(RealRequest()));
    EXPECT_EQ(fourth.Status(), 200) << "the first body's room is free again";
    ASSERT_TRUE(second.Send(body));
    EXPECT_EQ(second.Status(), 200);
}

// A tokenless flood never closes a connection that has shown the token: over the limit the
// connections that linger after a refusal go first, then idle ones without the token; the
// page's kept-alive connection stays and keeps being answered.
TEST_F(StudioServerTest, AConnectionThatShowedTheTokenIsNeverClosedForOneThatHasNot) {
    ServerLimits limits;
    limits.maxConnections = 4;
    limits.idleTime = milliseconds(60000);
    StartServer(limits);
    Client page(port_);
    ASSERT_TRUE(page.Send(RealRequest()));
    ASSERT_EQ(page.Status(), 200);  // kept alive, idle, has shown the token
    // Refused requests that linger with their bodies unread, then more: each newcomer
    // over the limit closes one of them, never the page's.
    std::vector<std::unique_ptr<Client>> flood;
    for (int i = 0; i < 12; ++i) {
        flood.push_back(std::make_unique<Client>(port_));
        ASSERT_TRUE(flood.back()->Send(
            Head("POST", "/api/pattern/open", false,
                 "Content-Type: application/json\r\nContent-Length: 100\r\n")));
        EXPECT_EQ(flood.back()->Status(), 403) << i;
    }
    // And idle ones without the token, each answered once (the page's own file).
    for (int i = 0; i < 6; ++i) {
        flood.push_back(std::make_unique<Client>(port_));
        ASSERT_TRUE(flood.back()->Send(Head("GET", "/web/main.js", false)));
        EXPECT_EQ(flood.back()->Status(), 200) << i;
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(page.Send(RealRequest())) << i;
        EXPECT_EQ(page.Status(), 200) << "the page's connection, request " << i;
    }
}

}  // namespace
}  // namespace filigra::studio
