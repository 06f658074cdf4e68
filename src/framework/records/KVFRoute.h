/*
 * Holds a route's values in plain members behind getters and setters that, apart from
 * setTagKeys(), just copy or move the value. No setter writes to the storage: a caller changes the
 * fields, then calls update() or, for the trace, updateGPSTrace(). Values are taken unchecked, so
 * limits such as those of KVFRouteLimits have to be applied before setting. Getters that return
 * references point into the route, so the result lasts no longer than the route and changes with
 * the next set.
 */
#pragma once
// The framework's route record: stores itself through the framework's storage and builds the
// address of its map image.
#include "framework/records/KVFRouteProtocol.h"

// The shared-from-this base lets save(), update() and the other storing methods pass the route
// itself to the storage; it works only for a route owned by a shared_ptr, as both factories make
// it.
class KVFRoute : public KVFRouteProtocol, public std::enable_shared_from_this<KVFRoute> {
public:
    // A new route, stored at once (the storage sets routeId).
    static std::shared_ptr<KVFRoute> createEntity();
    // A new route that is not stored (search results).
    static std::shared_ptr<KVFRoute> createTemporaryEntity();

    std::vector<std::string> localizedTagStrings() override;
    std::string staticMapUrl() const override;
    std::string staticMapUrlWithWidthAndHeight(int width, int height) const override;
    std::string staticMapUrlWithWidthAndHeightAndColor(int width, int height, const std::string& color) const override;
    std::string staticMapUrlWithWidthAndHeightAndColorForAppKeyAndAppVersion(int width, int height,
                                                                             const std::string& color,
                                                                             const std::string& appKey,
                                                                             const std::string& appVersion) const override;
    void updateGPSTrace() override;
    void invalidateGPSTrace() override;
    void save() override;
    void update() override;
    void deleteEntity() override;
    std::string description() const override;

    void setStaticMapUrl(const std::string& url) override { staticMapText_ = url; }
    std::int32_t routeId() const override { return routeId_; }
    void setRouteId(std::int32_t v) override { routeId_ = v; }
    const std::string& globalRouteId() const override { return globalRouteId_; }
    void setGlobalRouteId(std::string v) override { globalRouteId_ = std::move(v); }
    const Date& updatedAt() const override { return updatedAt_; }
    void setUpdatedAt(Date v) override { updatedAt_ = v; }
    const Date& traceChangedAt() const override { return traceChangedAt_; }
    void setTraceChangedAt(Date v) override { traceChangedAt_ = v; }
    std::int32_t sportType() const override { return sportType_; }
    void setSportType(std::int32_t v) override { sportType_ = v; }
    std::int32_t distance() const override { return distance_; }
    void setDistance(std::int32_t v) override { distance_ = v; }
    std::int32_t elevationGain() const override { return elevationGain_; }
    void setElevationGain(std::int32_t v) override { elevationGain_ = v; }
    std::int32_t elevationLoss() const override { return elevationLoss_; }
    void setElevationLoss(std::int32_t v) override { elevationLoss_ = v; }
    KVFRouteCoordinate startLocation() const override { return startLocation_; }
    void setStartLocation(KVFRouteCoordinate v) override { startLocation_ = v; }
    KVFRouteCoordinate endLocation() const override { return endLocation_; }
    void setEndLocation(KVFRouteCoordinate v) override { endLocation_ = v; }
    float communityRating() const override { return communityRating_; }
    void setCommunityRating(float v) override { communityRating_ = v; }
    std::int32_t ownRating() const override { return ownRating_; }
    void setOwnRating(std::int32_t v) override { ownRating_ = v; }
    std::int32_t ratingsCount() const override { return ratingsCount_; }
    void setRatingsCount(std::int32_t v) override { ratingsCount_ = v; }
    const std::string& name() const override { return name_; }
    void setName(std::string v) override { name_ = std::move(v); }
    const std::string& notes() const override { return notes_; }
    void setNotes(std::string v) override { notes_ = std::move(v); }
    const std::string& encodedTrace() const override { return encodedTrace_; }
    void setEncodedTrace(std::string v) override { encodedTrace_ = std::move(v); }
    bool shouldReloadStaticMap() const override { return shouldReloadStaticMap_; }
    void setShouldReloadStaticMap(bool v) override { shouldReloadStaticMap_ = v; }
    bool isBookmarked() const override { return isBookmarked_; }
    // Sets the flag alone; bookmarkedAt needs its own call, and the owned and used pairs work the
    // same way.
    void setIsBookmarked(bool v) override { isBookmarked_ = v; }
    bool isOwned() const override { return isOwned_; }
    void setIsOwned(bool v) override { isOwned_ = v; }
    bool isUsed() const override { return isUsed_; }
    void setIsUsed(bool v) override { isUsed_ = v; }
    bool isSearchResult() const override { return isSearchResult_; }
    void setIsSearchResult(bool v) override { isSearchResult_ = v; }
    const Date& bookmarkedAt() const override { return bookmarkedAt_; }
    void setBookmarkedAt(Date v) override { bookmarkedAt_ = v; }
    const Date& ownedAt() const override { return ownedAt_; }
    void setOwnedAt(Date v) override { ownedAt_ = v; }
    const Date& usedAt() const override { return usedAt_; }
    void setUsedAt(Date v) override { usedAt_ = v; }
    const std::vector<std::string>& tagKeys() const override { return tagKeys_; }
    void setTagKeys(std::vector<std::string> keys) override;
    bool tagKeysArrayIsDirty() const override { return tagKeysArrayIsDirty_; }
    // The way back to false: setTagKeys() can only raise the flag, and does so even for an
    // unchanged list.
    void setTagKeysArrayIsDirty(bool v) override { tagKeysArrayIsDirty_ = v; }
    const platform::Bytes& binaryGPSTraceData() const override { return binaryGPSTraceData_; }
    // Does not touch gpsTrace_; a caller that replaces one form of the trace has to set the other
    // too if both are to agree.
    void setBinaryGPSTraceData(platform::Bytes v) override { binaryGPSTraceData_ = std::move(v); }
    const std::vector<std::shared_ptr<KVLocation>>& gpsTrace() const override { return gpsTrace_; }
    void setGpsTrace(std::vector<std::shared_ptr<KVLocation>> v) override { gpsTrace_ = std::move(v); }

private:
    std::string staticMapText_;
    // Without a value the texts are not built yet, while a present but empty list is a finished
    // result, for instance for a route without tags.
    std::optional<std::vector<std::string>> localizedTags_;
    // Stays 0 for a route that was never stored, unless a caller sets it.
    std::int32_t routeId_ = 0;
    std::string globalRouteId_;
    Date updatedAt_;
    Date traceChangedAt_;
    std::int32_t sportType_ = 0;
    std::int32_t distance_ = 0;
    std::int32_t elevationGain_ = 0;
    std::int32_t elevationLoss_ = 0;
    // Starts at 0, 0, which is also a real position, so the value alone does not tell whether a
    // start was set.
    KVFRouteCoordinate startLocation_;
    KVFRouteCoordinate endLocation_;
    // Starts at -1, which keeps a rating not yet set apart from a real 0; ownRating_ does the
    // same, while the count starts at 0.
    float communityRating_ = -1.0f;
    std::int32_t ownRating_ = -1;
    std::int32_t ratingsCount_ = 0;
    std::string name_;
    std::string notes_;
    std::string encodedTrace_;
    // Starts true, so a new route asks for its map image until a caller clears the flag; no method
    // but the setter touches it.
    bool shouldReloadStaticMap_ = true;
    bool isBookmarked_ = false;
    bool isOwned_ = false;
    bool isUsed_ = false;
    // Stays false even after createTemporaryEntity(), so the caller that builds a search result
    // has to set it.
    bool isSearchResult_ = false;
    Date bookmarkedAt_;
    Date ownedAt_;
    Date usedAt_;
    std::vector<std::string> tagKeys_;
    bool tagKeysArrayIsDirty_ = false;
    // The trace is held as bytes here and as location objects below; invalidateGPSTrace() is the
    // one method that changes both together.
    platform::Bytes binaryGPSTraceData_;
    std::vector<std::shared_ptr<KVLocation>> gpsTrace_;
};
