/*
 * Turns one dictionary from the web service into a news item, with its type text mapped to a
 * number and its link processed, and gives a log line for it. Text fields whose value is not a
 * string become empty, and a date that is not a number stays unset.
 */
#include "framework/records/KVNotification.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "framework/common/KVHelper.h"
#include "framework/records/KVRecordFormat.h"

std::shared_ptr<KVNotification> KVNotification::notification() { return std::make_shared<KVNotification>(); }

std::shared_ptr<KVNotification> KVNotification::notificationForDictionary(const platform::Value& d) {
    auto item = notification();
    if (!d.isDictionary()) return item;
    auto text = [&](const char* key) { return d[key].isString() ? *d[key].asString() : std::string(); };
    std::string type = text("notificationType");
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    item->typeString_ = type;
    item->text_ = text("notificationText");
    item->title_ = text("notificationTitle");
    item->imageUrl_ = text("notificationImageUrl");
    item->url_ = text("notificationUrl");
    item->actionLinkUrl_ = text("actionLink");
    item->actionLinkName_ = text("actionLinkName");
    if (d["date"].isNumber()) {
        // Whole seconds: the milliseconds below the second are dropped.
        const double seconds = std::trunc(d["date"].toDouble() / 1000.0);
        // For example, 1335873600999 ms becomes 1335873600 s.
        item->date_ = platform::Date{seconds};
    }
    item->type_ = notificationTypeForString(item->typeString_);
    // Only url_ goes through the helper; imageUrl_ and actionLinkUrl_ stay as sent.
    if (!item->url_.empty()) item->url_ = KVHelper::processRemoteUrls(item->url_);
    return item;
}

// Lower-cases its own copy, so callers may pass any case. The whole text must match: "text/html;
// charset=utf-8" gives -1.
int32_t KVNotification::notificationTypeForString(const std::string& typeString) {
    std::string t = typeString;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t == "text/html") return 1;
    if (t == "text/plain") return 0;
    return -1;
}

std::string KVNotification::description() const {
    return (date_ ? kvDateDescription(*date_) : std::string("(null)")) + ": " + title_;
}
