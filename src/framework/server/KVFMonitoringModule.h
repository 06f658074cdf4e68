#pragma once
// A thin facade in front of a user-experience monitoring agent: callers use the static
// functions, which forward to the module's instance, which forwards to the agent. Without an
// activated module (as in this application) or without an agent every call does nothing.
//
// The agent is a platform service this machine does not have; a host installs one with
// setAgent(). Its start always checks the monitoring server's certificate.
#include <memory>
#include <string>

#include "framework/core/KVModule.h"

// What the monitoring agent offers.
class KVFMonitoringAgent {
public:
    struct StartOptions {
        std::string applicationId;
        std::string serverName;
        // The server's certificate is checked against the system's trusted roots; never off.
        bool validateCertificates = true;
        std::string certificateFile;  // none: the system's roots
    };
    virtual ~KVFMonitoringAgent() = default;
    virtual void start(const StartOptions& options) = 0;
    virtual void shutdown() = 0;
    virtual void flushEvents() = 0;
    virtual void enterAction(const std::string& name) = 0;
    virtual void leaveAction(const std::string& name) = 0;
    virtual void reportEvent(const std::string& name) = 0;
    virtual void reportValue(const std::string& name, int value) = 0;
};

class KVFMonitoringModule : public KVModule {
    KV_MODULE(KVFMonitoringModule)
public:
    // The facade: each forwards to the shared instance, when there is one.
    static void startupWithApplicationIdServerName(const std::string& applicationId, const std::string& serverName);
    static void shutdown();
    static void flushEvents();
    static void enterAction(const std::string& name);
    static void leaveAction(const std::string& name);
    static void reportEvent(const std::string& name);
    static void reportValueValue(const std::string& name, int value);

    void setAgent(std::shared_ptr<KVFMonitoringAgent> agent) { agent_ = std::move(agent); }
    const std::shared_ptr<KVFMonitoringAgent>& agent() const { return agent_; }

    // The instance's side of each facade call.
    void startAgentWithApplicationIdServerName(const std::string& applicationId, const std::string& serverName);
    void shutdownAgent();
    void flushAgentEvents();
    void enterAgentAction(const std::string& name);
    void leaveAgentAction(const std::string& name);
    void reportAgentEvent(const std::string& name);
    void reportAgentValue(const std::string& name, int value);

private:
    std::shared_ptr<KVFMonitoringAgent> agent_;
};
