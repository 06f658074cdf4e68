/*
 * Holds one user's identity, login, body data and sync state as plain fields behind getters and
 * setters. No setter checks its value or touches another field, so isLocal_, userId_ and globalId_
 * change independently: code that turns the local user into a registered one must set each of
 * them. fullname() and description() build their texts from the current fields on each call, so
 * nothing has to be refreshed after a setter.
 */
#pragma once
// The account the application runs for. A new user is the offline local user.
#include <cstdint>
#include <optional>
#include <string>
#include "platform/Value.h"

class KVUser {
public:
    // Read as a signed 64-bit number this is -1, and 0 does not count as "none".
    static constexpr uint64_t kNoGlobalId = ~uint64_t{0};

    // Virtual, so that an object of a derived class can be deleted through a KVUser pointer.
    virtual ~KVUser() = default;

    // The localized "User" for the local user, else "first last".
    std::string fullname() const;
    // For logs; never shows the password.
    std::string description() const;

    // local database id
    int32_t userId() const { return userId_; }
    void setUserId(int32_t v) { userId_ = v; }
    // the web service's id; all bits set: none
    uint64_t globalId() const { return globalId_; }
    void setGlobalId(uint64_t v) { globalId_ = v; }
    bool isLocal() const { return isLocal_; }
    // While this is true, fullname() ignores firstname_ and lastname_, even when both are set.
    void setIsLocal(bool v) { isLocal_ = v; }
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    const std::string& email() const { return email_; }
    void setEmail(std::string v) { email_ = std::move(v); }
    // Held only in memory: the store keeps it in the secret store.
    const std::string& password() const { return password_; }
    void setPassword(std::string v) { password_ = std::move(v); }
    float weightInKg() const { return weightInKg_; }
    void setWeightInKg(float v) { weightInKg_ = v; }
    float heightInCm() const { return heightInCm_; }
    void setHeightInCm(float v) { heightInCm_ = v; }
    bool genderIsMale() const { return genderIsMale_; }
    void setGenderIsMale(bool v) { genderIsMale_ = v; }
    const std::string& firstname() const { return firstname_; }
    void setFirstname(std::string v) { firstname_ = std::move(v); }
    const std::string& lastname() const { return lastname_; }
    void setLastname(std::string v) { lastname_ = std::move(v); }
    const std::optional<platform::Date>& birthday() const { return birthday_; }
    // Passing std::nullopt clears the birthday, and description() then writes "(null)" in its
    // place.
    void setBirthday(std::optional<platform::Date> v) { birthday_ = std::move(v); }
    bool isFacebookUser() const { return isFacebookUser_; }
    void setIsFacebookUser(bool v) { isFacebookUser_ = v; }
    bool isConnectedToMyFitnessPal() const { return isConnectedToMyFitnessPal_; }
    void setIsConnectedToMyFitnessPal(bool v) { isConnectedToMyFitnessPal_ = v; }
    float stepLengthInMeter() const { return stepLengthInMeter_; }
    void setStepLengthInMeter(float v) { stepLengthInMeter_ = v; }
    const std::optional<platform::Date>& lastRouteSyncCompletedAt() const { return lastRouteSyncCompletedAt_; }
    void setLastRouteSyncCompletedAt(std::optional<platform::Date> v) { lastRouteSyncCompletedAt_ = std::move(v); }

private:
    // Stays -1 until setUserId() is called.
    int32_t userId_ = -1;
    uint64_t globalId_ = kNoGlobalId;
    bool isLocal_ = true;
    std::string name_{};
    std::string email_{};
    std::string password_{};
    // Weight and height start with usable values, so a reader cannot tell these defaults from
    // numbers the user entered.
    float weightInKg_ = 75.0f;
    float heightInCm_ = 180.0f;
    bool genderIsMale_ = true;
    std::string firstname_{};
    std::string lastname_{};
    std::optional<platform::Date> birthday_{};
    bool isFacebookUser_ = false;
    bool isConnectedToMyFitnessPal_ = false;
    // 0 until a length is set, so check it before dividing by it.
    float stepLengthInMeter_ = 0;
    std::optional<platform::Date> lastRouteSyncCompletedAt_{};
};
