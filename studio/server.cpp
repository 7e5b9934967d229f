#include "studio/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <cctype>
#include <exception>
#include <limits>
#include <list>
#include <optional>
#include <string_view>
#include <utility>

namespace filigra::studio {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

// After a refusal that leaves a body unread, what the client still sends is taken and
// dropped for a moment, so that it reads the answer rather than a reset.
constexpr std::size_t kLingerBytes = 1 << 20;
constexpr std::chrono::milliseconds kLingerTime{1000};
constexpr std::size_t kScratchBytes = 4096;
// After a failed accept (no descriptors left), the next try waits this long.
constexpr std::chrono::milliseconds kAcceptPause{100};
// Beast writes an HTTP version as major times ten plus minor, so 11 is 1.1.
constexpr unsigned kHttp11 = 11;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded; in a query, '+' stands for a space.
std::string Decoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must be there, so a cut or malformed escape such as "100%" or "%zz" is kept
        // as it stands. "%2F" gives 2 * 16 + 15 = 47, the slash.
        if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            // The two digits are skipped and the result is not decoded again: "%252F" gives "%2F".
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The request target split into its decoded path and query (the first of a repeated key).
void SplitTarget(std::string_view target, HttpRequest* request) {
    const std::size_t mark = target.find('?');
    // The target is split before it is decoded, so an escaped "%3F" stays part of the path instead
    // of starting the query.
    request->path = Decoded(target.substr(0, mark), false);
    if (mark == std::string_view::npos) {
        return;
    }
    // Pairs are cut before decoding too. "a=1&&b&c=x%26y" gives a = "1", b = "" and c = "x&y": the
    // empty pair is passed over, a key without '=' gets an empty value, and the escaped '&' does
    // not split.
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (!pair.empty()) {
            request->query.emplace(
                Decoded(pair.substr(0, eq), true),
                eq == std::string_view::npos ? std::string() : Decoded(pair.substr(eq + 1), true));
        }
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
}

HttpResponse PlainAnswer(int status, const std::string& text) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = text + "\n";
    response.headers = SafetyHeaders();
    return response;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts are needed: tolower is undefined for the negative values that a plain char may
        // have.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

class Connection;

// What the connections share: the limits, the open connections, the I/O and the worker.
struct ServerState {
    explicit ServerState(const ServerLimits& l) : limits(l) {}

    ServerLimits limits;
    // The body bytes the connections hold or may yet receive, within maxBodiesInMemory.
    std::size_t bodyBytes = 0;
    // The open connections, oldest first. Declared before the I/O context, whose end
    // destroys the connections that its pending handlers still hold.
    std::list<Connection*> open;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptPause{io};
    // The journal of unsaved documents is written when due also while no request comes.
    asio::steady_timer journalBeat{io};
    std::atomic<bool> journalQueued{false};
    // Neither pointer is owned. Serve sets both before the first accept, and the API must live
    // until Serve has returned.
    StudioApi* api = nullptr;
    const RequestGuard* guard = nullptr;
    // Last, so that it ends first.
    LibraryWorker worker;

    void Accept();
    void Admit(tcp::socket socket);
    void BeatJournal();
};

// One client's connection, driven by the server's one I/O thread: it waits for a
// request, reads its head under a deadline, asks the guards, reads the body under a
// deadline and within the limit, hands the request to the worker and writes the answer.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The phase decides who may be closed to make room: Admit picks from kIdle and kHead and
    // leaves a connection alone from kBody on.
    enum class Phase { kIdle, kHead, kBody, kWorking, kWriting, kClosing };

    // The buffer cannot grow past maxHead, so a head that does not fit ends in buffer_overflow,
    // which OnHead answers just as it does header_limit.
    Connection(ServerState& server, tcp::socket socket, std::string client)
        : server_(server),
          socket_(std::move(socket)),
          timer_(server.io),
          buffer_(server.limits.maxHead),
          client_(std::move(client)) {}

    const std::string& Client() const { return client_; }
    Phase CurrentPhase() const { return phase_; }
    // Whether a request of this connection has shown the access token.
    bool Shown() const { return shown_; }
    Clock::time_point Since() const { return since_; }

    // Must be called before Wait, since Close erases this place from the list of open connections.
    void Enter(std::list<Connection*>::iterator place) { place_ = place; }

    // Waits for the first byte of a request.
    void Wait() {
        Begin(Phase::kIdle);
        // Bytes of a next request that came along with the last one are already in the buffer and
        // will not make the socket readable again. Waiting for them could run into the idle
        // deadline, so the head is read at once.
        if (buffer_.size() > 0) {
            ReadHead();
            return;
        }
        Deadline(server_.limits.idleTime);
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            if (!ec && self->phase_ == Phase::kIdle) {
                self->ReadHead();
            }
        });
    }

    void Close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        phase_ = Phase::kClosing;
        ReleaseBody();
        ++generation_;
        timer_.cancel();
        error_code ignored;
        socket_.close(ignored);
        server_.open.erase(place_);
    }

private:
    // since_ starts again with each phase, so Admit compares how long connections have been in
    // their phase, not how old they are.
    void Begin(Phase phase) {
        phase_ = phase;
        since_ = Clock::now();
    }

    // The connection closes when the time runs out in the current phase.
    void Deadline(std::chrono::milliseconds time) {
        // One timer serves all phases, and a wait that has already run out may have its handler
        // queued, beyond the reach of a cancel. Each deadline therefore carries its own number: if
        // deadline 4 is queued when deadline 5 is set, 4 no longer matches generation_ and does
        // nothing.
        const unsigned generation = ++generation_;
        timer_.expires_after(time);
        timer_.async_wait([self = shared_from_this(), generation](error_code ec) {
            if (!ec && generation == self->generation_ && !self->closed_) {
                self->Close();
            }
        });
    }

    void ReadHead() {
        Begin(Phase::kHead);
        // A parser takes one message only, so each request on a kept connection gets a new one.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits.maxHead));
        // The declared length is the guards' to judge (and then this connection's); the
        // limit is set on the body when they have passed.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        Deadline(server_.limits.headTime);
        http::async_read_header(socket_, buffer_, *parser_,
                                [self = shared_from_this()](error_code ec, std::size_t) {
                                    self->OnHead(ec);
                                });
    }

    void OnHead(error_code ec) {
        if (closed_) {
            return;
        }
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            Refuse(431, "the request's head is longer than " +
                            std::to_string(server_.limits.maxHead) + " bytes");
            return;
        }
        if (ec) {
            if (ec == http::error::end_of_stream || ec == asio::error::eof ||
                ec == asio::error::connection_reset || ec == asio::error::operation_aborted) {
                Close();
            } else {
                Refuse(400, "malformed request: " + ec.message());
            }
            return;
        }
        const auto& head = parser_->get();
        request_ = HttpRequest();
        request_.method = std::string(head.method_string());
        SplitTarget(std::string_view(head.target().data(), head.target().size()), &request_);
        for (const auto& field : head) {
            std::string name(field.name_string());
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            // A header given twice is marked so for the guards.
            auto [it, added] = request_.headers.emplace(name, std::string(field.value()));
            if (!added) {
                it->second = kRepeatedHeader;
            }
        }
        const std::uint64_t declared = parser_->content_length().value_or(0);
        const GuardVerdict verdict =
            server_.guard->Check(request_.method, request_.path, request_.headers, declared);
        if (verdict.status != 0) {
            Refuse(verdict.status, verdict.reason);
            return;
        }
        shown_ = shown_ || verdict.shown;
        if (parser_->is_done()) {
            Dispatch();
            return;
        }
        if (declared > server_.limits.maxBody) {
            Refuse(413, "the request body is larger than " +
                            std::to_string(server_.limits.maxBody) + " bytes");
            return;
        }
        // Room for the body among all the bodies held at once, before any of it is read.
        const std::size_t body = declared > 0 ? static_cast<std::size_t>(declared)
                                              : server_.limits.maxBody;
        if (server_.bodyBytes + body > server_.limits.maxBodiesInMemory) {
            Refuse(503, "busy: the bodies of other requests fill the room the studio keeps for "
                        "them; try again");
            return;
        }
        server_.bodyBytes += body;
        reserved_ = body;
        parser_->body_limit(server_.limits.maxBody);
        Begin(Phase::kBody);
        Deadline(server_.limits.bodyTime);
        const auto expect = head.find(http::field::expect);
        if (expect != head.end() &&
            EqualsIgnoringCase(std::string_view(expect->value().data(), expect->value().size()),
                               "100-continue")) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(socket_, asio::buffer(kContinue, sizeof kContinue - 1),
                              [self = shared_from_this()](error_code e, std::size_t) {
                                  if (e) {
                                      self->Close();
                                  } else {
                                      self->ReadBody();
                                  }
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        http::async_read(socket_, buffer_, *parser_,
                         [self = shared_from_this()](error_code ec, std::size_t) {
                             self->OnBody(ec);
                         });
    }

    void OnBody(error_code ec) {
        if (closed_) {
            return;
        }
        if (ec == http::error::body_limit) {
            Refuse(413, "the request body is larger than " +
                            std::to_string(server_.limits.maxBody) + " bytes");
        } else if (ec == http::error::end_of_stream || ec == asio::error::eof ||
                   ec == asio::error::connection_reset || ec == asio::error::operation_aborted) {
            Close();
        } else if (ec) {
            Refuse(400, "malformed request body: " + ec.message());
        } else {
            Dispatch();
        }
    }

    // The request to the worker; the answer comes back to this thread.
    void Dispatch() {
        Begin(Phase::kWorking);
        // No deadline runs while the worker has the request, however long it takes. The new
        // generation also disarms a deadline whose handler is already queued.
        ++generation_;
        timer_.cancel();
        // Taken now, because the parser is dropped and the request moved away below, while Answer
        // still needs both facts.
        keepAlive_ = parser_->keep_alive();
        headOnly_ = request_.method == "HEAD";
        request_.body = std::move(parser_->get().body());
        parser_.reset();
        ServerState& server = server_;
        // The job owns the request and merely holds the connection, without reading its members,
        // which belong to the I/O thread.
        server.worker.Post([self = shared_from_this(), request = std::move(request_),
                            &server]() mutable {
            HttpResponse response;
            // A standard exception must not leave the job: it becomes a 500 answer, and the
            // connection goes on as after any other.
            try {
                response = server.api->Handle(request);
            } catch (const std::exception& e) {
                response = PlainAnswer(500, std::string("internal error: ") + e.what());
            }
            // The last hold on the connection goes back with the answer, so that it ends
            // on the I/O thread.
            asio::post(server.io, [self = std::move(self), response = std::move(response)]() mutable {
                self->Answer(std::move(response), self->keepAlive_);
            });
        });
    }

    void Answer(HttpResponse response, bool keepAlive) {
        if (closed_) {
            return;
        }
        ReleaseBody();
        Begin(Phase::kWriting);
        auto message = std::make_shared<http::response<http::string_body>>();
        message->version(kHttp11);
        message->result(static_cast<unsigned>(response.status));
        message->set(http::field::content_type, response.contentType);
        for (const auto& [key, value] : response.headers) {
            message->insert(key, value);
        }
        message->keep_alive(keepAlive);
        if (headOnly_) {
            message->content_length(response.body.size());
        } else {
            message->body() = std::move(response.body);
            message->prepare_payload();
        }
        Deadline(server_.limits.writeTime);
        http::async_write(socket_, *message,
                          [self = shared_from_this(), message, keepAlive](error_code ec, std::size_t) {
                              if (self->closed_) {
                                  return;
                              }
                              if (ec) {
                                  self->Close();
                              } else if (keepAlive) {
                                  self->Wait();
                              } else {
                                  self->Linger();
                              }
                          });
    }

    void ReleaseBody() {
        server_.bodyBytes -= reserved_;
        reserved_ = 0;
    }

    // A refusal closes the connection: what is left of the request is never read.
    void Refuse(int status, const std::string& reason) {
        parser_.reset();
        // The flag may still be set from an earlier HEAD request on this connection and would
        // strip the refusal of its text.
        headOnly_ = false;
        Answer(PlainAnswer(status, reason), false);
    }

    void Linger() {
        Begin(Phase::kClosing);
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        // Set once for the whole linger and not renewed by Drop, so a client that sends a byte now
        // and then is still cut off after kLingerTime.
        Deadline(kLingerTime);
        lingered_ = 0;
        Drop();
    }

    void Drop() {
        socket_.async_read_some(asio::buffer(scratch_),
                                [self = shared_from_this()](error_code ec, std::size_t n) {
                                    if (self->closed_) {
                                        return;
                                    }
                                    self->lingered_ += n;
                                    // The client's own closing arrives as an error and ends the
                                    // loop. Otherwise the count does: 256 full reads of 4096 bytes
                                    // make exactly 1 << 20, and the next byte closes the
                                    // connection.
                                    if (ec || self->lingered_ > kLingerBytes) {
                                        self->Close();
                                    } else {
                                        self->Drop();
                                    }
                                });
    }

    ServerState& server_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpRequest request_;
    std::string client_;
    std::list<Connection*>::iterator place_;
    Phase phase_ = Phase::kIdle;
    Clock::time_point since_ = Clock::now();
    unsigned generation_ = 0;
    bool closed_ = false;
    bool keepAlive_ = false;
    bool headOnly_ = false;  // a HEAD request: the answer's head alone
    bool shown_ = false;     // a request of it showed the token
    std::size_t reserved_ = 0;  // of ServerState::bodyBytes
    std::size_t lingered_ = 0;
    std::array<char, kScratchBytes> scratch_{};
};

// A quarter of the journal's interval: a change is journalled at most about this long after
// it is due.
constexpr std::chrono::milliseconds kJournalBeat{250};

void ServerState::BeatJournal() {
    journalBeat.expires_after(kJournalBeat);
    journalBeat.async_wait([this](const error_code& error) {
        if (error) {
            return;
        }
        if (!journalQueued.exchange(true)) {
            worker.Post([this] {
                journalQueued.store(false);
                try {
                    api->WriteJournal(false);
                } catch (...) {
                }
            });
        }
        BeatJournal();
    });
}

void ServerState::Accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        // An aborted accept or a closed acceptor ends the accepting for good; no further accept is
        // set up.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (ec) {
            acceptPause.expires_after(kAcceptPause);
            acceptPause.async_wait([this](error_code e) {
                if (!e) {
                    Accept();
                }
            });
            return;
        }
        Admit(std::move(socket));
        Accept();
    });
}

void ServerState::Admit(tcp::socket socket) {
    error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) {
        return;
    }
    socket.set_option(tcp::no_delay(true), ec);
    const std::string client = peer.address().to_string();
    std::size_t fromClient = 0;
    for (const Connection* c : open) {
        fromClient += c->Client() == client ? 1 : 0;
    }
    const bool clientFull = fromClient >= limits.maxConnectionsPerClient;
    if (clientFull || open.size() >= limits.maxConnections) {
        // The oldest connection that has never shown the token goes: one lingering after a
        // refusal, else one that waits for a request, else one still sending its head or
        // its body. One that has shown the token is never closed for a newcomer, which
        // has not shown it yet.
        Connection* victim = nullptr;
        for (const Connection::Phase phase :
             {Connection::Phase::kClosing, Connection::Phase::kIdle, Connection::Phase::kHead,
              Connection::Phase::kBody, Connection::Phase::kWriting}) {
            for (Connection* c : open) {
                if (!c->Shown() && c->CurrentPhase() == phase &&
                    (!clientFull || c->Client() == client) &&
                    (victim == nullptr || c->Since() < victim->Since())) {
                    victim = c;
                }
            }
            if (victim != nullptr) {
                break;
            }
        }
        if (victim == nullptr) {
            socket.close(ec);
            return;
        }
        victim->Close();
    }
    auto connection = std::make_shared<Connection>(*this, std::move(socket), client);
    connection->Enter(open.insert(open.end(), connection.get()));
    connection->Wait();
}

struct StudioServer::Impl : ServerState {
    using ServerState::ServerState;
};

StudioServer::StudioServer(const ServerLimits& limits) : impl_(std::make_unique<Impl>(limits)) {}

// Stop only asks the loop to end. Serve must have returned before the server is destroyed, since
// it still uses impl_ after the loop.
StudioServer::~StudioServer() { Stop(); }

int StudioServer::Bind(const std::string& address, int port) {
    // The throwing forms of the calls are used, so a failure at any step reaches the one handler
    // below.
    try {
        tcp::resolver resolver(impl_->io);
        const auto found = resolver.resolve(address, std::to_string(port),
                                            tcp::resolver::numeric_service);
        if (found.empty()) {
            return -1;
        }
        const tcp::endpoint endpoint = found.begin()->endpoint();
        tcp::acceptor& acceptor = impl_->acceptor;
        acceptor.open(endpoint.protocol());
        // Lets the address be bound again while connections of an earlier run are still in
        // TIME_WAIT.
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(asio::socket_base::max_listen_connections);
        // The socket is asked for its port because port 0 lets the system choose one.
        return acceptor.local_endpoint().port();
    } catch (const boost::system::system_error&) {
        error_code ignored;
        // With the acceptor closed, Serve returns false and a later Bind can open it anew.
        impl_->acceptor.close(ignored);
        return -1;
    }
}

bool StudioServer::Serve(StudioApi& api) {
    if (!impl_->acceptor.is_open()) {
        return false;
    }
    impl_->api = &api;
    impl_->guard = &api.Guard();
    bool served = true;
    try {
        impl_->Accept();
        impl_->BeatJournal();
        impl_->io.run();
    } catch (const std::exception&) {
        served = false;
    }
    // What was handed to the worker is done before the API may go; then every change not
    // yet journalled is.
    impl_->worker.Run([&api] { api.WriteJournal(true); });
    return served;
}

// May be called from another thread. Open sockets are left as they are and end with the I/O
// context.
void StudioServer::Stop() { impl_->io.stop(); }

}  // namespace filigra::studio
