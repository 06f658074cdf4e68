/*
 * Implements the parts of a route that reach beyond its own fields: storage, translated tags and
 * the address of the map image. The storing methods follow one path, taking a shared pointer to
 * the route and the framework's current storage and handing the route over; when either is missing
 * they return silently with nothing written. The map address methods form a chain in which each
 * adds further defaults and the last builds the text. The tag texts are built on first request and
 * cached until setTagKeys() drops them.
 */
#include "framework/records/KVFRoute.h"

#include <algorithm>
#include <cstdio>

#include "framework/common/KVHelper.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/formatter/KVLocalizedText.h"

namespace {

// Asked for anew on each call, so a route holds no storage pointer of its own and follows the
// framework's current one.
std::shared_ptr<KVStorageDelegate> storage() {
    auto fw = KVFramework::sharedKVFramework();
    return fw ? fw->storage() : nullptr;
}

struct TagGroup {
    std::initializer_list<std::pair<const char*, const char*>> tags;  // key -> English word
};

// The order of the groups is the order of the resulting texts; a key that stands in no group
// yields no text.
const TagGroup kTagGroups[] = {
    {{{"asphalt", "Asphalt"}, {"gravel", "Gravel"}, {"road", "Road"}, {"trail", "Trail"}, {"sand", "Sand"},
      {"grass", "Grass"}}},
    {{{"exercise", "Exercise"}, {"groups", "Groups"}, {"family", "Family"}, {"pets", "Pets"}, {"events", "Events"},
      {"sightseeing", "Sightseeing"}, {"fun", "Fun"}}},
    {{{"flat", "Flat"}, {"undulating", "Undulating"}, {"steep", "Steep"}}},
    {{{"less", "Less Frequented"}, {"normal", "Normal Frequented"}, {"high", "High Frequented"}}},
    {{{"marked", "Marked"}, {"illuminated", "Illuminated"}, {"accessible", "Accessible"}}},
};

}  // namespace

// The route must be owned by a shared pointer before save() runs, since save() takes its pointer
// from weak_from_this(); a constructor could not do this. Without a storage the route still comes
// back, with routeId 0.
std::shared_ptr<KVFRoute> KVFRoute::createEntity() {
    auto route = std::make_shared<KVFRoute>();
    route->save();
    return route;
}

std::shared_ptr<KVFRoute> KVFRoute::createTemporaryEntity() { return std::make_shared<KVFRoute>(); }

void KVFRoute::setTagKeys(std::vector<std::string> keys) {
    localizedTags_.reset();
    tagKeys_ = std::move(keys);
    tagKeysArrayIsDirty_ = true;
}

// Texts are sorted inside their group, not across the whole list: the keys trail, flat, gravel
// give Gravel, Trail, Flat when no localization is present.
std::vector<std::string> KVFRoute::localizedTagStrings() {
    if (localizedTags_) return *localizedTags_;
    std::vector<std::string> result;
    auto loc = KVLocalization::sharedLocalization();
    for (const auto& group : kTagGroups) {
        std::vector<std::string> texts;
        for (const auto& key : tagKeys_)
            for (const auto& [k, word] : group.tags)
                if (key == k) {
                    std::string comment = std::string("Route Tag: ") + word;
                    texts.push_back(loc ? loc->localizedStringWithKeyComment(word, comment) : std::string(word));
                }
        // Sorted after translation, so the order within a group follows the translated words and
        // not the keys.
        std::sort(texts.begin(), texts.end());
        result.insert(result.end(), texts.begin(), texts.end());
    }
    localizedTags_ = result;
    return result;
}

std::string KVFRoute::staticMapUrl() const { return staticMapUrlWithWidthAndHeight(112, 112); }

std::string KVFRoute::staticMapUrlWithWidthAndHeight(int width, int height) const {
    return staticMapUrlWithWidthAndHeightAndColor(width, height, "007CD3");
}

std::string KVFRoute::staticMapUrlWithWidthAndHeightAndColor(int width, int height, const std::string& color) const {
    return staticMapUrlWithWidthAndHeightAndColorForAppKeyAndAppVersion(
        width, height, color, KVHelper::bundleIdentifierInWebsiteFormat(), KVHelper::appVersionInWebsiteFormat());
}

std::string KVFRoute::staticMapUrlWithWidthAndHeightAndColorForAppKeyAndAppVersion(
    int width, int height, const std::string& color, const std::string& appKey, const std::string& appVersion) const {
    auto fw = KVFramework::sharedKVFramework();
    std::string format = fw ? fw->routeStaticMapUrlFormat() : std::string();
    // The configured format carries one text placeholder, the route's server id.
    std::string url = KVFillFormat(format, {globalRouteId_});
    // The query starts here, so the configured format must not bring a question mark of its own.
    // The placeholders carry no numbers, so the values must stand in their order, which differs
    // from the parameter order: the colour comes last.
    url += KVFillFormat("?width=%d&height=%d&app_key=%@&app_version=%@&color=%@",
                        {width, height, appKey, appVersion, color});
    return url;
}

void KVFRoute::updateGPSTrace() {
    auto self = weak_from_this().lock();  // a route not held by a shared pointer cannot be stored
    if (auto s = storage(); s && self) s->updateRouteGPSTrace(self);
}

// Both in-memory forms are emptied before the storage gets the route, so that it finds no old
// points there; encodedTrace_ stays as it is.
void KVFRoute::invalidateGPSTrace() {
    binaryGPSTraceData_.clear();
    gpsTrace_.clear();
    updateGPSTrace();
}

void KVFRoute::save() {
    auto self = weak_from_this().lock();  // a route not held by a shared pointer cannot be stored
    if (auto s = storage(); s && self) s->saveNewRoute(self);
}

void KVFRoute::update() {
    auto self = weak_from_this().lock();  // a route not held by a shared pointer cannot be stored
    if (auto s = storage(); s && self) s->updateRoute(self);
}

// The local pointer keeps the route alive during the call, and the object lives on afterwards for
// whoever still holds it.
void KVFRoute::deleteEntity() {
    auto self = weak_from_this().lock();  // a route not held by a shared pointer cannot be stored
    if (auto s = storage(); s && self) s->deleteRoute(self);
}

// Only the figures go through the fixed buffer, which snprintf never overruns; name and notes are
// appended as strings of any length. The rating part gives community rating, number of ratings and
// own rating, so a new route shows -1.00 / 0 /-1.
std::string KVFRoute::description() const {
    char numbers[256];
    std::snprintf(numbers, sizeof numbers, " / book %d owned %d used %d search %d / dist = %d / ele %d - %d / rating (%.2f / %d /%d)",
                  isBookmarked_ ? 1 : 0, isOwned_ ? 1 : 0, isUsed_ ? 1 : 0, isSearchResult_ ? 1 : 0, distance_,
                  elevationGain_, elevationLoss_, static_cast<double>(communityRating_), ratingsCount_, ownRating_);
    return "(" + std::to_string(routeId_) + ") " + globalRouteId_ + ": " + name_ + numbers + " / note: '" + notes_ + "'";
}
