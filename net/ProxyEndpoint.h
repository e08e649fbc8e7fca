#pragma once

#include <optional>
#include <string>

namespace inkwarden {

// One proxy of a resolver's answer ("http://user:secret@host:3128", "socks5://host:1080").
struct ProxyEndpoint {
    std::string scheme; // as the transfer library names it: http, https, socks4, socks5, ...
    std::string host;
    int port = 0;
    std::string user; // from the address itself; empty when it carries none
    std::string password;

    // "HOST:PORT", the name a cause and the credentials go by (IPv6 hosts in brackets).
    std::string Name() const;
    // "SCHEME://HOST:PORT", without credentials, for the transfer library.
    std::string Address() const;
};

// The proxy an address names; nullopt for "direct://" and for what is no proxy address at
// all (an unknown scheme, no host, a port out of range).
std::optional<ProxyEndpoint> ParseProxyAddress(const std::string& address);

} // namespace inkwarden
