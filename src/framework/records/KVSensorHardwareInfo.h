#pragma once
// The hardware information of one sensor used in a ride. An empty text means none.
#include <string>

class KVSensorHardwareInfo {
public:
    // True when no text is set (the ride table then stores NULLs and reads back no object).
    bool isEmpty() const { return vendor_.empty() && connectionType_.empty() && name_.empty() && firmwareVersion_.empty(); }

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
