#pragma once
// What the web service prepares for a social post: for the social network the address of the
// graph call and its parameters, for the microblogging service the status text.
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

class KVServerFacebookPostContent {
public:
    // From an answer's "url" and "post"; a missing "url" leaves no address (the post fails).
    static std::shared_ptr<KVServerFacebookPostContent> contentWithDictionary(const platform::Value& answer);

    // "" for a new record; nullopt when the answer named none.
    const std::optional<std::string>& postUrl() const { return postUrl_; }
    void setPostUrl(std::optional<std::string> v) { postUrl_ = std::move(v); }
    const platform::Value& contentDict() const { return contentDict_; }
    void setContentDict(platform::Value v) { contentDict_ = std::move(v); }
    std::string description() const;

private:
    std::optional<std::string> postUrl_ = std::string();
    platform::Value contentDict_ = platform::Dictionary{};
};

class KVServerTwitterPostContent {
public:
    // From an answer's "post"; null for no answer.
    static std::shared_ptr<KVServerTwitterPostContent> contentWithDictionary(const platform::Value& answer);

    const std::string& postContent() const { return postContent_; }
    void setPostContent(std::string v) { postContent_ = std::move(v); }
    std::string description() const { return postContent_; }

private:
    std::string postContent_;
};
