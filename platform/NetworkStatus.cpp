// NetworkStatus: the system's interfaces as the sign of a network.
#include "platform/NetworkStatus.h"

#include <QNetworkInterface>

#include <atomic>

namespace {

// Tells whether a network is available through one process-wide object that can be replaced, with
// a check of the system's interfaces when none is installed. The pointer does not own its target,
// so an installed status must outlive its installation.
std::atomic<NetworkStatus*> g_installed{nullptr};

NetworkStatus& builtIn()
{
    static SystemNetworkStatus status;
    return status;
}

} // namespace

NetworkStatus& NetworkStatus::Current()
{
    NetworkStatus* installed = g_installed.load();
    return installed ? *installed : builtIn();
}

void NetworkStatus::Install(NetworkStatus* status) { g_installed.store(status); }

bool SystemNetworkStatus::IsAvailable() const
{
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)) continue;
        if (flags & QNetworkInterface::IsLoopBack) continue;
        if (!face.addressEntries().isEmpty()) return true;
    }
    return false;
}

ScopedNetworkStatus::ScopedNetworkStatus(NetworkStatus& status) : m_previous(g_installed.load())
{
    NetworkStatus::Install(&status);
}

// Puts back the pointer found at construction, null included, so nested scopes must end in reverse
// order.
ScopedNetworkStatus::~ScopedNetworkStatus() { NetworkStatus::Install(m_previous); }
