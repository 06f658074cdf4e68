#pragma once
// A news item that the web service sends with the account data.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include "platform/Value.h"

class KVNotification {
public:
    static std::shared_ptr<KVNotification> notification();
    // From one item of a web-service answer (a dictionary; anything else gives an empty item).
    static std::shared_ptr<KVNotification> notificationForDictionary(const platform::Value& dictionary);
    // "text/html" 1, "text/plain" 0, anything else -1.
    static int32_t notificationTypeForString(const std::string& typeString);
    std::string description() const;  // for logs

    // 1 HTML, 0 plain text, -1 other or none
    int32_t type() const { return type_; }
    void setType(int32_t v) { type_ = v; }
    // the content type as sent, lower-cased
    const std::string& typeString() const { return typeString_; }
    void setTypeString(std::string v) { typeString_ = std::move(v); }
    const std::string& title() const { return title_; }
    void setTitle(std::string v) { title_ = std::move(v); }
    const std::string& text() const { return text_; }
    void setText(std::string v) { text_ = std::move(v); }
    const std::string& imageUrl() const { return imageUrl_; }
    void setImageUrl(std::string v) { imageUrl_ = std::move(v); }
    const std::string& url() const { return url_; }
    void setUrl(std::string v) { url_ = std::move(v); }
    const std::string& actionLinkUrl() const { return actionLinkUrl_; }
    void setActionLinkUrl(std::string v) { actionLinkUrl_ = std::move(v); }
    const std::string& actionLinkName() const { return actionLinkName_; }
    void setActionLinkName(std::string v) { actionLinkName_ = std::move(v); }
    const std::optional<platform::Date>& date() const { return date_; }
    void setDate(std::optional<platform::Date> v) { date_ = std::move(v); }

private:
    int32_t type_ = -1;
    std::string typeString_{};
    std::string title_{};
    std::string text_{};
    std::string imageUrl_{};
    std::string url_{};
    std::string actionLinkUrl_{};
    std::string actionLinkName_{};
    std::optional<platform::Date> date_{};
};
