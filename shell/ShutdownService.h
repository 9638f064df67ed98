#pragma once
// Powering off and restarting the computer go through one service so that
// tests can record the request instead of acting on it.

#include <memory>

class ShutdownService {
public:
    enum class Action { PowerOff, Reboot };

    virtual ~ShutdownService() = default;

    // The service in use; tests install their own with set().
    static ShutdownService& instance();
    static void set(std::unique_ptr<ShutdownService> service); // nullptr restores systemctl

    // Asks the system; false when the request could not even be started.
    virtual bool request(Action action) = 0;
};

// Runs `systemctl poweroff` or `systemctl reboot`.
class SystemctlShutdownService : public ShutdownService {
public:
    bool request(Action action) override;
};
