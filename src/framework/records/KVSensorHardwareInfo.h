#pragma once
// The identity of one physical sensor: vendor, connection type ("BT Smart", "ANT+"), model name
// and firmware. A ride keeps one per sensor kind, stored with it and sent to the web service.
// An empty text means none.
#include <string>

class KVSensorHardwareInfo {
public:
    // True when no text is set (the ride table then stores NULLs and reads back no object).
    bool isEmpty() const { return vendor_.empty() && connectionType_.empty() && name_.empty() && firmwareVersion_.empty(); }
    void reset() { *this = KVSensorHardwareInfo(); }
    // "KVSensorHardwareInfo <vendor = '...', connectionType = '...', name = '...', firmwareVersion = '...'>",
    // "(null)" for a text that is none.
    std::string description() const {
        auto text = [](const std::string& s) { return s.empty() ? std::string("(null)") : s; };
        return "KVSensorHardwareInfo <vendor = '" + text(vendor_) + "', connectionType = '" + text(connectionType_) +
               "', name = '" + text(name_) + "', firmwareVersion = '" + text(firmwareVersion_) + "'>";
    }

    const std::string& vendor() const { return vendor_; }
    void setVendor(std::string v) { vendor_ = std::move(v); }
    const std::string& connectionType() const { return connectionType_; }
    void setConnectionType(std::string v) { connectionType_ = std::move(v); }
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    const std::string& firmwareVersion() const { return firmwareVersion_; }
    void setFirmwareVersion(std::string v) { firmwareVersion_ = std::move(v); }

private:
    std::string vendor_{};
    std::string connectionType_{};
    std::string name_{};
    std::string firmwareVersion_{};
};
