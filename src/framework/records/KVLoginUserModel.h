#pragma once
// The user data that login and registration gather; the database finds or creates the
// account's user row from it and builds one from the current user.
//
// Weight is always kilograms and height centimetres; `isMetric` only chooses how the steps
// show them, but it is also the application's unit setting: setting it writes the framework
// settings at once.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Value.h"

class KVLoginUserModel {
public:
    // The unit flag starts as the framework settings' one (metric when there are none).
    KVLoginUserModel();

    // the web service's user id; -1 = none
    std::int64_t globalID() const { return globalID_; }
    void setGlobalID(std::int64_t v) { globalID_ = v; }
    const std::string& email() const { return email_; }
    void setEmail(std::string v) { email_ = std::move(v); }
    // As typed; it only travels to the web service and the secret store.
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
    // kilograms and centimetres; -1 when not set
    float weight() const { return weight_; }
    void setWeight(float v) { weight_ = v; }
    float height() const { return height_; }
    void setHeight(float v) { height_ = v; }
    bool isMetric() const { return isMetric_; }
    // Also switches the application's units, without a change notification.
    void setIsMetric(bool v);

private:
    std::int64_t globalID_ = -1;
    std::string email_;
    std::string password_;
    std::string firstName_;
    std::string lastName_;
    std::optional<platform::Date> birthday_;
    bool isFacebookUser_ = false;
    std::int32_t gender_ = 0;
    float weight_ = -1;
    float height_ = -1;
    bool isMetric_ = true;
};
