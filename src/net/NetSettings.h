#pragma once
// Process-wide settings of the network layer: the live proxy settings and the limits that
// protect the program from hostile or broken servers.

#include <cstddef>
#include <functional>
#include <string>

namespace kestrix::net {

// The proxy as the user typed it. A proxy switched on with an empty host means that requests
// go direct (there is no proxy host to use). The port is passed on as typed, unchecked: a port
// that is not a number makes the request fail rather than silently going direct.
struct ProxySettings {
    bool Enabled = false;
    std::string Host;
    std::string Port;
};

// Installs the function that every request (HTTP and FTP) calls at the moment it starts, so the
// proxy window's fields act as the live settings. An empty function means "no proxy". The
// provider is called on the thread that starts the request (the main thread in practice).
void SetProxyProvider(std::function<ProxySettings()> provider);

// The settings the provider answers right now (no proxy when none is installed).
ProxySettings CurrentProxy();

struct NetLimits {
    // Largest reply body kept per document. A transfer that reaches it is stopped; the bytes that
    // arrived up to the cap are delivered as the reply (see HttpRequest::Truncated()).
    std::size_t BodyCap = 8 * 1024 * 1024;
    // Redirections followed per request; one more is an error.
    int MaxRedirects = 10;
};

// Read at the start of each request.
void SetNetLimits(const NetLimits& limits);
NetLimits CurrentNetLimits();

}  // namespace kestrix::net
