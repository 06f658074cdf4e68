/*
 * Turns parsed answers into small records for social posts, replacing missing parts with defined
 * values so that readers need no checks on the JSON itself.
 */
#include "framework/server/KVServerSocialPostContent.h"

#include "platform/Json.h"

std::shared_ptr<KVServerFacebookPostContent> KVServerFacebookPostContent::contentWithDictionary(
    const platform::Value& answer) {
    auto content = std::make_shared<KVServerFacebookPostContent>();
    const platform::Value& url = answer["url"];
    content->setPostUrl(url.isNull() ? std::nullopt : std::optional<std::string>(url.toString()));
    const platform::Value& post = answer["post"];
    // Anything but a dictionary becomes an empty one, so contentDict() can be read by key.
    content->setContentDict(post.isDictionary() ? post : platform::Value(platform::Dictionary{}));
    return content;
}

std::string KVServerFacebookPostContent::description() const {
    return "url: " + postUrl_.value_or("(none)") + ", post: " + platform::json::dump(contentDict_);
}

std::shared_ptr<KVServerTwitterPostContent> KVServerTwitterPostContent::contentWithDictionary(
    const platform::Value& answer) {
    // Just a null answer gives no record; an answer without "post" still yields one.
    if (answer.isNull()) return nullptr;
    auto content = std::make_shared<KVServerTwitterPostContent>();
    content->setPostContent(answer["post"].toString());
    return content;
}
