// The route search's place search: the search bar, its suggestion table (current location,
// history, the web service's place names), the forward geocoding of a typed name and the
// history file.
#include <algorithm>

#include "app/routes/search/KVURoutesSearchViewController.h"
#include "framework/common/KVLocalization.h"
#include "framework/records/KVFServerGeolocationName.h"
#include "framework/server/KVServerModule.h"
#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/location/ForwardGeocoder.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

namespace {

std::string placeText(const char* text, const char* comment) {
    // The English text itself is shown if there is no localization object.
    auto loc = KVLocalization::sharedLocalization();
    return loc ? loc->localizedStringWithKeyComment(text, comment) : std::string(text);
}

// Lower case without diacritics, for "begins with" ignoring case and accents (Latin letters).
std::u32string foldedForComparison(const std::string& utf8) {
    // U+00C0 to U+017F by their base letters.
    static const char32_t* const kLatin1 = U"aaaaaaaceeeeiiiidnooooo*ouuuuytsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
    static const char32_t* const kLatinA =
        U"aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiijjjjkkklllllllllln"
        U"nnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
    // Holds one element per code point and not per byte. Callers rely on this when they use size()
    // as the number of typed characters.
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The default takes a single byte as it is. This serves ASCII, and also a sequence cut off
        // at the end of the text, so the loop moves on in every case.
        char32_t cp = c;
        std::size_t n = 1;
        // The length test in each branch keeps the reads of the following bytes inside the string.
        if (c >= 0xF0 && i + 3 < utf8.size() + 0) {
            cp = ((c & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6) | (utf8[i + 3] & 0x3Fu);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < utf8.size()) {
            // É is stored as the bytes C3 89: the low bits 3 and 9 combine to 3 * 64 + 9, which is
            // U+00C9, and the table below turns that into "e".
            cp = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
            n = 2;
        }
        i += n;
        if (cp >= 'A' && cp <= 'Z') cp = cp - 'A' + 'a';
        else if (cp >= 0xC0 && cp <= 0xFF) cp = kLatin1[cp - 0xC0];
        else if (cp >= 0x100 && cp <= 0x17F) cp = kLatinA[cp - 0x100];
        out.push_back(cp);
    }
    return out;
}

bool beginsWithIgnoringCaseAndDiacritics(const std::string& text, const std::string& prefix) {
    const std::u32string t = foldedForComparison(text), p = foldedForComparison(prefix);
    // If the text is shorter than the prefix, the comparison covers only what is there and comes
    // out unequal. "Zur" matches "Zürich", and an empty prefix matches everything.
    return t.compare(0, p.size(), p) == 0;
}

}  // namespace

std::string KVURoutesSearchViewController::routeLocationSearchPlistPath() const {
    return platform::Paths::documents() + "/" + kHistoryFileName;
}

void KVURoutesSearchViewController::showLocationOptions(bool show) {
    // The table may not have been made yet, in which case there is nothing to show or hide.
    if (locationOptionsTableView_) locationOptionsTableView_->setHidden(!show);
}

// Both filter panels call this as they open, so that neither the keyboard nor the suggestions
// cover them.
void KVURoutesSearchViewController::hideSearchBarKeyboard() {
    if (searchBar_) searchBar_->resignFirstResponder();
    showLocationOptions(false);
}

void KVURoutesSearchViewController::onCancelButtonClicked() {
    shrinkSearchbar();
    showLocationOptions(false);
}

// ---- the bar

bool KVURoutesSearchViewController::searchBarShouldBeginEditing(ui::SearchBar&) {
    // Releases the pressed filter button by hand, because
    // changeCurrentlyPressedFilterButtonTo(None) would also shrink the bar, which is about to
    // grow. The button must be deselected before the field is reset, since the field is what finds
    // it.
    if (auto b = filterButton(currentlyPressedFilterButton_)) b->setSelected(false);
    currentlyPressedFilterButton_ = FilterButton::None;
    hideDistanceOrElevationFilter();
    hideSportTypeFilter();
    enlargeSearchBar();
    return true;
}

void KVURoutesSearchViewController::searchBarTextDidBeginEditing(ui::SearchBar& sb) {
    // With no history there is nothing to offer yet; the table then appears once the server's
    // answer comes in.
    if (routeLocationSearchHistory_.empty()) return;
    filterCurrentlyShownLocationOptionsWithText(sb.text());
    if (locationOptionsTableView_) locationOptionsTableView_->reloadData();
    showLocationOptions(true);
}

void KVURoutesSearchViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    // Two characters, counted after folding, are the least that is sent to the server. A single
    // accented letter takes two bytes but counts as one.
    if (foldedForComparison(text).size() < 2) {
        // Back to the current position, without searching.
        lastUsedSearchLocation_.reset();
        setSearchBoundingBoxFromLastLocation();
        routeLocationSearchPredictions_.clear();
    } else {
        sendAutoCompletionRequestWithText(text);
    }
    // Runs on each change without waiting for the server, so matches from the history follow the
    // typing at once. Predictions for the earlier text stay in the list until a new answer
    // replaces them.
    filterCurrentlyShownLocationOptionsWithText(text);
    if (locationOptionsTableView_) locationOptionsTableView_->reloadData();
}

// Also called by onFilterSearchButtonClicked(). A typed text is searched as a place, with
// startSearchWithLocationObject() closing the bar; an empty bar searches with the filter alone.
void KVURoutesSearchViewController::searchBarSearchButtonClicked(ui::SearchBar& sb) {
    showLocationOptions(false);
    const std::string text = sb.text();
    if (!text.empty()) {
        shouldResizeBoundingBox_ = true;
        // The typed name alone: the geocoder turns it into a place.
        startSearchWithLocationObject(KVFServerGeolocationName::geoLocationNameWithName(text));
        return;
    }
    lastUsedSearchLocation_.reset();
    // On the map the box stays where the rider put it.
    if (isShowingListSearch_) setSearchBoundingBoxFromLastLocation();
    startSearchWithCurrentFilter();
    shrinkSearchbar();
}

// ---- suggestions

void KVURoutesSearchViewController::sendAutoCompletionRequestWithText(const std::string& text) {
    const auto languages = platform::Bundle::preferredLanguages();
    // The first preferred language decides the language asked for, with English if the list is
    // empty.
    const std::string language = languages.empty() ? "en" : languages.front();
    // Each call takes a new number, which makes the earlier ones stale. If "Be", "Ber" and "Berl"
    // are typed quickly and get 1, 2 and 3, the first two timers find 3 in the field and send
    // nothing.
    const int checkId = ++lastSentURLRequestCheckId_;
    const platform::Value parameters = platform::Dictionary{{"name", text}, {"language", language}};
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    // Only the last text of a burst of typing is asked for.
    platform::MainLoop::main().callAfter(kAutoCompletionDelay, [weak, checkId, parameters] {
        auto s = weak.lock();
        // The controller may be gone by the time the delay is over, and a newer text may have
        // taken over.
        if (!s || checkId != s->lastSentURLRequestCheckId_) return;
        if (auto server = KVServerModule::sharedKVServerModule())
            server->requestGeolocationNamesWithParametersIdentifierTargetSelector(
                parameters, checkId,
                KVServerCallback::make(std::static_pointer_cast<KVURoutesSearchViewController>(s),
                                       &KVURoutesSearchViewController::autocompletionRequestDidFinish));
    });
}

void KVURoutesSearchViewController::autocompletionRequestDidFinish(const platform::Value& answer) {
    if (answer["identifier"].toInt(-1) != lastSentURLRequestCheckId_) return;  // an older text's answer
    // Entries that cannot be read as a place are left out. An answer without results gives an
    // empty list, which is still passed on so that the old predictions disappear.
    std::vector<PlaceRef> places;
    if (const platform::Array* results = answer["results"].asArray())
        for (const auto& r : *results)
            if (auto place = r.asObject<KVFServerGeolocationName>()) places.push_back(place);
    updateListWithObjects(places);
}

void KVURoutesSearchViewController::updateListWithObjects(const std::vector<PlaceRef>& places) {
    // Reads the bar as it is now, because the text may have changed since the request was sent.
    const std::string text = searchBar_ ? searchBar_->text() : std::string();
    routeLocationSearchPredictions_.clear();
    // Shortening the text below two characters sends no request and so takes no new number. The
    // answer to the longer text can therefore still arrive, and this test drops it.
    if (foldedForComparison(text).size() >= 2) routeLocationSearchPredictions_ = places;
    // The answer may come after the bar was closed; the table must not pop up again then.
    if (isSearchBarEnlarged()) showLocationOptions(true);
    filterCurrentlyShownLocationOptionsWithText(text);
    if (locationOptionsTableView_) locationOptionsTableView_->reloadData();
}

// Builds the list behind the table: matching history first, then the predictions as the server
// sent them. An entry without a name is listed only while the text is empty.
void KVURoutesSearchViewController::filterCurrentlyShownLocationOptionsWithText(const std::string& text) {
    currentlyShownLocationOptions_.clear();
    for (const auto& place : routeLocationSearchHistory_)
        if (text.empty() || (place->name() && beginsWithIgnoringCaseAndDiacritics(*place->name(), text)))
            currentlyShownLocationOptions_.push_back(place);
    // Has to be taken before the predictions are appended, as it marks the border between the two
    // groups. With 2 history matches and 3 predictions it is 2.
    countOfHistoryItemsInCurrentAutoCompleteList_ = static_cast<int>(currentlyShownLocationOptions_.size());
    currentlyShownLocationOptions_.insert(currentlyShownLocationOptions_.end(), routeLocationSearchPredictions_.begin(),
                                          routeLocationSearchPredictions_.end());
}

int KVURoutesSearchViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    // The extra row is "Current Location", which is always row 0. Row n therefore shows entry n -
    // 1 of the list, here and in the two methods below.
    return static_cast<int>(currentlyShownLocationOptions_.size()) + 1;
}

std::shared_ptr<ui::TableViewCell> KVURoutesSearchViewController::tableViewCellForRowAtIndexPath(ui::TableView& tv,
                                                                                                const ui::IndexPath& ip) {
    // Cells are reused, so title, subtitle and icon are all set on each call. An empty subtitle is
    // written too, or the one from the former row would remain.
    auto cell = tv.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = ui::TableViewCell::make(ui::TableViewCellStyle::Subtitle, "Cell");
    cell->textLabel().setTextColor(ui::Color::white(0.25f, 1));
    cell->textLabel().setFont(ui::Font::bold(17));
    if (auto* detail = cell->detailTextLabel()) detail->setFont(ui::Font::system(13));
    const int row = ip.row;
    std::string title, subtitle;
    const char* icon = "kvu_routeSearch_icn_typeahead_current";
    if (row == 0) {
        title = placeText("Current Location", "Route search: search around the current position");
    } else if (static_cast<std::size_t>(row - 1) < currentlyShownLocationOptions_.size()) {
        const auto& place = currentlyShownLocationOptions_[static_cast<std::size_t>(row - 1)];
        title = place->name().value_or("");
        subtitle = place->description().value_or("");
        // With 2 history matches, row 2 is entry 1 and gets the history icon, while row 3 is entry
        // 2 and gets the location icon.
        icon = row - 1 < countOfHistoryItemsInCurrentAutoCompleteList_ ? "kvu_routeSearch_icn_typeahead_history"
                                                                       : "kvu_routeSearch_icn_typeahead_location";
    }
    cell->textLabel().setText(title);
    if (auto* detail = cell->detailTextLabel()) detail->setText(subtitle);
    cell->imageView().setImage(ui::Image::named(icon));
    return cell;
}

void KVURoutesSearchViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    // Goes back to searching without a place: the text and the remembered place are cleared before
    // the box is set and the search starts.
    if (ip.row == 0) {
        if (searchBar_) searchBar_->setText("");
        lastUsedSearchLocation_.reset();
        setSearchBoundingBoxFromLastLocation();
        startSearchWithCurrentFilter();
        shrinkSearchbar();
        showLocationOptions(false);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(ip.row - 1);
    // Ignores a row that the list no longer reaches.
    if (index >= currentlyShownLocationOptions_.size()) return;
    // A pointer of its own and not a reference into the list, which is rebuilt whenever the text
    // is filtered.
    PlaceRef place = currentlyShownLocationOptions_[index];
    // Must come before the search: for a place without coordinates, the geocoder's callback takes
    // the name from the bar.
    if (searchBar_) searchBar_->setText(place->name().value_or(""));
    startSearchWithLocationObject(place);
}

// ---- searching a place

void KVURoutesSearchViewController::startSearchWithLocationObject(const PlaceRef& place) {
    if (!place) return;
    if (place->latitude() && place->longitude()) {
        storeRouteLocationSearchInfoToPlist(place);
        auto location = std::make_shared<platform::Location>();
        location->latitude = *place->latitude();
        location->longitude = *place->longitude();
        // The box has to be in place before the search starts, both here and in the callback
        // below.
        setSearchBoundingBoxFromLocation(location);
        startSearchWithCurrentFilter();
        shrinkSearchbar();
        showLocationOptions(false);
        return;
    }
    auto geocoder = platform::ForwardGeocoder::create();
    std::weak_ptr<KVURoutesSearchViewController> weak = self();
    // The callback holds the geocoder itself, so it stays alive after this method returns. The
    // controller is held weakly and may be gone when the answer comes.
    geocoder->geocodeAddressString(place->name().value_or(""), [weak, geocoder](std::optional<std::vector<platform::GeoPosition>> found) {
        auto s = weak.lock();
        if (!s) return;
        // No value means that the lookup failed: the old routes are cleared and the "no routes"
        // display appears. An empty list, handled next, leaves the present results as they are.
        if (!found) {
            s->listOfRoutes_.clear();
            s->searchClearData();
            s->showNoRoutes(true, true);
            return;
        }
        if (found->empty()) return;
        auto named = KVFServerGeolocationName::geoLocationNameWithName(s->searchBar_ ? s->searchBar_->text() : std::string());
        // Storing the coordinates with the name means that choosing this entry from the history
        // later needs no geocoder. Of several positions found, the first is used.
        named->setLatitude(found->front().latitude);
        named->setLongitude(found->front().longitude);
        s->storeRouteLocationSearchInfoToPlist(named);
        auto location = std::make_shared<platform::Location>();
        location->latitude = found->front().latitude;
        location->longitude = found->front().longitude;
        s->setSearchBoundingBoxFromLocation(location);
        s->startSearchWithCurrentFilter();
    });
    // Runs right after the request is made, so the bar and the suggestions close without waiting
    // for the geocoder.
    shrinkSearchbar();
    showLocationOptions(false);
}

// ---- the history file

void KVURoutesSearchViewController::loadRouteLocationSearchHistoryFromPlist() {
    // Cleared first, so that loading again replaces the list instead of adding to it. Entries that
    // cannot be unarchived are skipped, and those past kMaxHistoryEntries are ignored.
    routeLocationSearchHistory_.clear();
    // A file that does not read back gives an empty history; the next store rewrites it.
    if (auto text = platform::files::read(routeLocationSearchPlistPath()))
        if (auto root = platform::json::parse(*text))
            if (const platform::Array* all = (*root)["all"].asArray())
                for (const auto& entry : *all)
                    if (auto place = KVFServerGeolocationName::unarchive(entry);
                        place && routeLocationSearchHistory_.size() < kMaxHistoryEntries)
                        routeLocationSearchHistory_.push_back(place);
    // Without a typed text the whole history is shown and there are no predictions, so the count
    // covers the full list.
    currentlyShownLocationOptions_ = routeLocationSearchHistory_;
    countOfHistoryItemsInCurrentAutoCompleteList_ = static_cast<int>(routeLocationSearchHistory_.size());
}

// Puts a place at the front of the history, newest first, and rewrites the file. The argument is a
// reference, so callers must not pass an element of routeLocationSearchHistory_ itself: the erase
// below would change what it refers to.
void KVURoutesSearchViewController::storeRouteLocationSearchInfoToPlist(const PlaceRef& place) {
    if (!place) return;
    auto same = std::find_if(routeLocationSearchHistory_.begin(), routeLocationSearchHistory_.end(),
                             [&](const PlaceRef& p) { return p->isEqualToGeoLocationName(*place); });
    // An equal entry is removed before the insertion, so a repeated search moves the place to the
    // front instead of listing it twice.
    if (same != routeLocationSearchHistory_.end()) routeLocationSearchHistory_.erase(same);
    routeLocationSearchHistory_.insert(routeLocationSearchHistory_.begin(), place);
    // Dropping one entry is enough, since loading respects the limit and each call adds at most
    // one. The oldest is at the back.
    if (routeLocationSearchHistory_.size() > kMaxHistoryEntries) routeLocationSearchHistory_.pop_back();
    platform::Array all;
    for (const auto& p : routeLocationSearchHistory_) all.push_back(p->archive());
    // The full list goes out under the key "all", which is where
    // loadRouteLocationSearchHistoryFromPlist() looks for it; the two must change together.
    platform::files::writeAtomically(routeLocationSearchPlistPath(),
                                     platform::json::dump(platform::Dictionary{{"all", all}}));
}
