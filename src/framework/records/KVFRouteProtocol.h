/*
 * Defines the interface through which callers reach a route without knowing its class: its
 * descriptive values, the flags with their dates, the trace in several forms, and the calls that
 * store or delete it. Apart from the small coordinate type nothing here holds data; an
 * implementation brings its own fields. Setting a value and storing it are separate steps, so
 * changes are set first and then handed over with save(), update() or updateGPSTrace().
 */
#pragma once
// A route the rider can bookmark, create, ride or find by search. KVFRoute is the framework's
// record; the application's factory (newRoute) decides the concrete class.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

// Declared only, since shared pointers to it need no full type here; code that looks into the
// points must include its header.
class KVLocation;

struct KVFRouteCoordinate {
    double latitude = 0;
    double longitude = 0;
    // Compares both numbers exactly, with no tolerance, so positions that went through rounding
    // can differ; a NaN makes a coordinate unequal even to itself.
    friend bool operator==(const KVFRouteCoordinate&, const KVFRouteCoordinate&) = default;
};

class KVFRouteProtocol {
public:
    using Date = std::optional<platform::Date>;
    // Virtual so that deleting through a pointer to this interface runs the concrete class's
    // destructor.
    virtual ~KVFRouteProtocol() = default;

    // Not const, because KVFRoute fills its cache of texts on the first call.
    virtual std::vector<std::string> localizedTagStrings() = 0;
    // The shortest of four forms; the longer ones let the caller choose more of the size, colour,
    // app key and app version that KVFRoute otherwise fills in.
    virtual std::string staticMapUrl() const = 0;
    virtual std::string staticMapUrlWithWidthAndHeight(int width, int height) const = 0;
    virtual std::string staticMapUrlWithWidthAndHeightAndColor(int width, int height, const std::string& color) const = 0;
    virtual std::string staticMapUrlWithWidthAndHeightAndColorForAppKeyAndAppVersion(
        int width, int height, const std::string& color, const std::string& appKey,
        const std::string& appVersion) const = 0;
    // KVFRoute uses a storage call of its own for this, apart from the one behind update().
    virtual void updateGPSTrace() = 0;
    virtual void invalidateGPSTrace() = 0;
    // KVFRoute passes this to the storage's saveNewRoute and update() to updateRoute, so the
    // caller has to know whether the route is already stored.
    virtual void save() = 0;
    virtual void update() = 0;
    virtual void deleteEntity() = 0;

    virtual void setStaticMapUrl(const std::string& url) = 0;
    virtual std::int32_t routeId() const = 0;
    virtual void setRouteId(std::int32_t v) = 0;
    // The web service's id of the route; empty: none.
    virtual const std::string& globalRouteId() const = 0;
    virtual void setGlobalRouteId(std::string v) = 0;
    virtual const Date& updatedAt() const = 0;
    virtual void setUpdatedAt(Date v) = 0;
    // Kept apart from updatedAt; in KVFRoute neither date moves by itself when the trace or
    // another field is set.
    virtual const Date& traceChangedAt() const = 0;
    virtual void setTraceChangedAt(Date v) = 0;
    virtual std::int32_t sportType() const = 0;
    virtual void setSportType(std::int32_t v) = 0;
    virtual std::int32_t distance() const = 0;
    virtual void setDistance(std::int32_t v) = 0;
    virtual std::int32_t elevationGain() const = 0;
    virtual void setElevationGain(std::int32_t v) = 0;
    virtual std::int32_t elevationLoss() const = 0;
    virtual void setElevationLoss(std::int32_t v) = 0;
    virtual KVFRouteCoordinate startLocation() const = 0;
    virtual void setStartLocation(KVFRouteCoordinate v) = 0;
    virtual KVFRouteCoordinate endLocation() const = 0;
    virtual void setEndLocation(KVFRouteCoordinate v) = 0;
    virtual float communityRating() const = 0;
    virtual void setCommunityRating(float v) = 0;
    virtual std::int32_t ownRating() const = 0;
    virtual void setOwnRating(std::int32_t v) = 0;
    virtual std::int32_t ratingsCount() const = 0;
    virtual void setRatingsCount(std::int32_t v) = 0;
    virtual const std::string& name() const = 0;
    virtual void setName(std::string v) = 0;
    virtual const std::string& notes() const = 0;
    virtual void setNotes(std::string v) = 0;
    virtual const std::string& encodedTrace() const = 0;
    virtual void setEncodedTrace(std::string v) = 0;
    virtual bool shouldReloadStaticMap() const = 0;
    virtual void setShouldReloadStaticMap(bool v) = 0;
    // The flags do not exclude one another, so a route may be bookmarked, owned and used at once.
    virtual bool isBookmarked() const = 0;
    virtual void setIsBookmarked(bool v) = 0;
    virtual bool isOwned() const = 0;
    virtual void setIsOwned(bool v) = 0;
    virtual bool isUsed() const = 0;
    virtual void setIsUsed(bool v) = 0;
    virtual bool isSearchResult() const = 0;
    virtual void setIsSearchResult(bool v) = 0;
    // Has no value until a date is set; KVFRoute does not derive it from the flag.
    virtual const Date& bookmarkedAt() const = 0;
    virtual void setBookmarkedAt(Date v) = 0;
    virtual const Date& ownedAt() const = 0;
    virtual void setOwnedAt(Date v) = 0;
    virtual const Date& usedAt() const = 0;
    virtual void setUsedAt(Date v) = 0;
    virtual const std::vector<std::string>& tagKeys() const = 0;
    // Drops the localized-tag cache and marks the tag list changed.
    virtual void setTagKeys(std::vector<std::string> keys) = 0;
    virtual bool tagKeysArrayIsDirty() const = 0;
    // Lets a caller clear the mark once it has dealt with the changed tags.
    virtual void setTagKeysArrayIsDirty(bool v) = 0;
    // The trace in the binary route-trace format (20 bytes per point); empty: none.
    virtual const platform::Bytes& binaryGPSTraceData() const = 0;
    // The length is a multiple of the point size: 100 points take 2000 bytes.
    virtual void setBinaryGPSTraceData(platform::Bytes v) = 0;
    virtual const std::vector<std::shared_ptr<KVLocation>>& gpsTrace() const = 0;
    virtual void setGpsTrace(std::vector<std::shared_ptr<KVLocation>> v) = 0;
    virtual std::string description() const = 0;
};
