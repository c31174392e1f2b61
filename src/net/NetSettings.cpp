#include "net/NetSettings.h"

#include <mutex>

namespace kestrix::net {
namespace {

std::mutex& SettingsMutex() {
    static std::mutex m;
    return m;
}
std::function<ProxySettings()>& Provider() {
    static std::function<ProxySettings()> p;
    return p;
}
NetLimits& Limits() {
    static NetLimits l;
    return l;
}

}  // namespace

void SetProxyProvider(std::function<ProxySettings()> provider) {
    std::lock_guard lock(SettingsMutex());
    Provider() = std::move(provider);
}

ProxySettings CurrentProxy() {
    std::function<ProxySettings()> p;
    {
        std::lock_guard lock(SettingsMutex());
        p = Provider();
    }
    // Called outside the lock: the provider may read window fields or take its own locks.
    return p ? p() : ProxySettings{};
}

void SetNetLimits(const NetLimits& limits) {
    std::lock_guard lock(SettingsMutex());
    Limits() = limits;
}

NetLimits CurrentNetLimits() {
    std::lock_guard lock(SettingsMutex());
    return Limits();
}

}  // namespace kestrix::net
