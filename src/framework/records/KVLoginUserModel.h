#pragma once
// The user data that login and registration gather; the database finds or creates the
// account's user row from it and builds one from the current user.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Value.h"

class KVLoginUserModel {
public:
    // the web service's user id
    std::int64_t globalID() const { return globalID_; }
    void setGlobalID(std::int64_t v) { globalID_ = v; }
    const std::string& email() const { return email_; }
    void setEmail(std::string v) { email_ = std::move(v); }
    const std::string& password() const { return password_; }
    void setPassword(std::string v) { password_ = std::move(v); }
    const std::string& firstName() const { return firstName_; }
    void setFirstName(std::string v) { firstName_ = std::move(v); }
    const std::string& lastName() const { return lastName_; }
    void setLastName(std::string v) { lastName_ = std::move(v); }
    const std::optional<platform::Date>& birthday() const { return birthday_; }
    void setBirthday(std::optional<platform::Date> v) { birthday_ = v; }
    bool isFacebookUser() const { return isFacebookUser_; }
    void setIsFacebookUser(bool v) { isFacebookUser_ = v; }
    // 0 male, 1 female
    std::int32_t gender() const { return gender_; }
    void setGender(std::int32_t v) { gender_ = v; }
    // kilograms and centimetres; 0 when missing
    float weight() const { return weight_; }
    void setWeight(float v) { weight_ = v; }
    float height() const { return height_; }
    void setHeight(float v) { height_ = v; }
    bool isMetric() const { return isMetric_; }
    void setIsMetric(bool v) { isMetric_ = v; }

private:
    std::int64_t globalID_ = 0;
    std::string email_;
    std::string password_;
    std::string firstName_;
    std::string lastName_;
    std::optional<platform::Date> birthday_;
    bool isFacebookUser_ = false;
    std::int32_t gender_ = 0;
    float weight_ = 0;
    float height_ = 0;
    bool isMetric_ = false;
};
