// NetworkStatus: whether a network is available, for the choice between online and local help.
#pragma once

class NetworkStatus {
public:
    virtual ~NetworkStatus() = default;
    virtual bool IsAvailable() const = 0;

    static NetworkStatus& Current();
    // Installs a status (not owned); null goes back to the system's.
    static void Install(NetworkStatus* status);
};

// True when some interface other than the loopback is up, running and has an address.
// Nothing is sent: a default install never touches the network to find out.
class SystemNetworkStatus : public NetworkStatus {
public:
    bool IsAvailable() const override;
};

// A fixed answer (tests).
class FixedNetworkStatus : public NetworkStatus {
public:
    explicit FixedNetworkStatus(bool available) : m_available(available) {}
    bool IsAvailable() const override { return m_available; }

private:
    bool m_available;
};

class ScopedNetworkStatus {
public:
    explicit ScopedNetworkStatus(NetworkStatus& status);
    ~ScopedNetworkStatus();
    ScopedNetworkStatus(const ScopedNetworkStatus&) = delete;
    ScopedNetworkStatus& operator=(const ScopedNetworkStatus&) = delete;

private:
    NetworkStatus* m_previous;
};
