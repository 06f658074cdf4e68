#pragma once
// A photo taken during a ride. The database stores it; the file lives in the image folder.
#include <cstdint>
#include <optional>
#include <string>
#include "platform/Value.h"
#include "platform/location/Location.h"

class KVGeoImage {
public:
    // local database id
    int32_t imageId() const { return imageId_; }
    void setImageId(int32_t v) { imageId_ = v; }
    // the web service's id; -1 until uploaded
    int64_t globalId() const { return globalId_; }
    void setGlobalId(int64_t v) { globalId_ = v; }
    int32_t width() const { return width_; }
    void setWidth(int32_t v) { width_ = v; }
    int32_t height() const { return height_; }
    void setHeight(int32_t v) { height_ = v; }
    int32_t fileSize() const { return fileSize_; }
    void setFileSize(int32_t v) { fileSize_ = v; }
    const std::string& note() const { return note_; }
    void setNote(std::string v) { note_ = std::move(v); }
    const std::optional<platform::Date>& timestamp() const { return timestamp_; }
    void setTimestamp(std::optional<platform::Date> v) { timestamp_ = std::move(v); }
    // local id of the ride
    int32_t sessionId() const { return sessionId_; }
    void setSessionId(int32_t v) { sessionId_ = v; }
    // the ride's duration (ms) and distance (m) when the photo was taken
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    float distance() const { return distance_; }
    void setDistance(float v) { distance_ = v; }
    bool isUploaded() const { return isUploaded_; }
    void setIsUploaded(bool v) { isUploaded_ = v; }
    const platform::LocationRef& currentLocation() const { return currentLocation_; }
    void setCurrentLocation(platform::LocationRef v) { currentLocation_ = std::move(v); }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string v) { fileName_ = std::move(v); }

private:
    int32_t imageId_ = 0;
    int64_t globalId_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t fileSize_ = 0;
    std::string note_{};
    std::optional<platform::Date> timestamp_{};
    int32_t sessionId_ = 0;
    int32_t duration_ = 0;
    float distance_ = 0;
    bool isUploaded_ = false;
    platform::LocationRef currentLocation_{};
    std::string fileName_{};
};
