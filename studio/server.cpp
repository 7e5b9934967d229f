#include "studio/server.h"

#include <httplib.h>

#include <cctype>

namespace filigra::studio {

namespace {
constexpr std::size_t kKeepAliveRequests = 10000;
}  // namespace

struct StudioServer::Impl {
    StudioApi* api = nullptr;
    LibraryWorker worker;
    httplib::Server server;

    void Answer(const httplib::Request& in, httplib::Response& out) {
        HttpRequest request;
        request.method = in.method;
        request.path = in.path;
        for (const auto& [key, value] : in.params) {
            request.query.emplace(key, value);
        }
        for (const auto& [key, value] : in.headers) {
            std::string name = key;
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            // A header given twice counts as not matching any value the guards accept.
            auto [it, added] = request.headers.emplace(name, value);
            if (!added) {
                it->second = "\n";
            }
        }
        request.body = in.body;
        HttpResponse response;
        worker.Run([&] { response = api->Handle(request); });
        out.status = response.status;
        for (const auto& [key, value] : response.headers) {
            out.set_header(key.c_str(), value);
        }
        out.set_content(response.body, response.contentType.c_str());
    }
};

StudioServer::StudioServer(std::size_t maxBody) : impl_(std::make_unique<Impl>()) {
    httplib::Server& server = impl_->server;
    server.set_payload_max_length(maxBody);
    // The answer's header and body are written separately: without this the body would
    // wait for the acknowledgement of the header (tens of milliseconds on loopback).
    server.set_tcp_nodelay(true);
    // A page makes many small requests while dragging: keep its connection.
    server.set_keep_alive_max_count(kKeepAliveRequests);
    auto handler = [this](const httplib::Request& in, httplib::Response& out) {
        impl_->Answer(in, out);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
}

StudioServer::~StudioServer() { Stop(); }

int StudioServer::Bind(const std::string& address, int port) {
    if (port == 0) {
        return impl_->server.bind_to_any_port(address.c_str());
    }
    return impl_->server.bind_to_port(address.c_str(), port) ? port : -1;
}

bool StudioServer::Serve(StudioApi& api) {
    impl_->api = &api;
    return impl_->server.listen_after_bind();
}

void StudioServer::Stop() { impl_->server.stop(); }

}  // namespace filigra::studio
