// What the service API tests share: the fake organisation service on a
// loopback HTTPS server the process trusts, a runtime to run requests on and
// a clock the test moves, so no test waits out a real time limit.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "chat/auth/service_endpoint.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/support/fake_org_service.hpp"

namespace vrk::test {

struct ServiceBed : GatewayBed {
    explicit ServiceBed(FakeOrganisation organisation = {}) : service(fake, std::move(organisation)) {}

    chat::ServiceEndpoint endpoint(const std::string& address) const {
        net::HttpOptions options;
        options.clock = clock;
        return chat::ServiceEndpoint(address, options);
    }
    chat::ServiceEndpoint endpoint() const { return endpoint(fake.origin()); }

    FakeOrgService service;
};

// A loopback port that takes connections and never says a word, not even
// the TLS handshake: a request to it waits for its time limit.
class SilentPort {
public:
    SilentPort() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) { acceptor_.listen(); }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace vrk::test
