/*
 * Passes monitoring calls on in two steps, each of which may find nobody there. A static function
 * looks up the shared module and calls its instance method, which calls the installed agent. The
 * module keeps no queue: a call made before an agent is set is lost, not replayed later.
 */
#include "framework/server/KVFMonitoringModule.h"

KV_REGISTER_MODULE(KVFMonitoringModule)

void KVFMonitoringModule::startupWithApplicationIdServerName(const std::string& applicationId,
                                                             const std::string& serverName) {
    // The shared instance is fetched anew for each call, so nothing here holds on to a module
    // between calls.
    if (auto m = sharedKVFMonitoringModule()) m->startAgentWithApplicationIdServerName(applicationId, serverName);
}
void KVFMonitoringModule::shutdown() {
    if (auto m = sharedKVFMonitoringModule()) m->shutdownAgent();
}
void KVFMonitoringModule::flushEvents() {
    if (auto m = sharedKVFMonitoringModule()) m->flushAgentEvents();
}
void KVFMonitoringModule::enterAction(const std::string& name) {
    if (auto m = sharedKVFMonitoringModule()) m->enterAgentAction(name);
}
void KVFMonitoringModule::leaveAction(const std::string& name) {
    if (auto m = sharedKVFMonitoringModule()) m->leaveAgentAction(name);
}
void KVFMonitoringModule::reportEvent(const std::string& name) {
    if (auto m = sharedKVFMonitoringModule()) m->reportAgentEvent(name);
}
void KVFMonitoringModule::reportValueValue(const std::string& name, int value) {
    if (auto m = sharedKVFMonitoringModule()) m->reportAgentValue(name, value);
}

void KVFMonitoringModule::startAgentWithApplicationIdServerName(const std::string& applicationId,
                                                                const std::string& serverName) {
    // An agent installed after this call is not started by it; startup has to be called again.
    if (!agent_) return;
    // Only the two names are filled in. Certificate checking and the certificate file keep the
    // defaults of StartOptions.
    KVFMonitoringAgent::StartOptions options;
    options.applicationId = applicationId;
    options.serverName = serverName;
    agent_->start(options);
}
void KVFMonitoringModule::shutdownAgent() {
    // The agent stays installed after its shutdown, so a later startup reaches the same object.
    if (agent_) agent_->shutdown();
}
void KVFMonitoringModule::flushAgentEvents() {
    if (agent_) agent_->flushEvents();
}
void KVFMonitoringModule::enterAgentAction(const std::string& name) {
    if (agent_) agent_->enterAction(name);
}
void KVFMonitoringModule::leaveAgentAction(const std::string& name) {
    if (agent_) agent_->leaveAction(name);
}
void KVFMonitoringModule::reportAgentEvent(const std::string& name) {
    if (agent_) agent_->reportEvent(name);
}
void KVFMonitoringModule::reportAgentValue(const std::string& name, int value) {
    if (agent_) agent_->reportValue(name, value);
}
