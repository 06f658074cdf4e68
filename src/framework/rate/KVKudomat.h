#pragma once
// The bookkeeping of one rating occasion (an identifier) in the user defaults: when it first
// happened, in this version and ever, when the dialog was last shown, how often it happened,
// and which answer the user gave. Its owner's condition decides at each event whether the
// dialog comes now. All state survives restarts in the defaults; the object only holds its
// configuration. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/rate/KVRateViewPresenter.h"
#include "platform/Value.h"

class KVKudomat : public KVRateViewPresenterDelegate, public std::enable_shared_from_this<KVKudomat> {
public:
    // First-event date, this version's first-event date, last reminder date, declined,
    // remind later, rated (this occasion's), and the count including this event.
    using ConditionCheckBlock =
        std::function<bool(std::optional<platform::Date> firstEvent, std::optional<platform::Date> currentVersionFirstEvent,
                           std::optional<platform::Date> lastReminder, bool declined, bool remindMeLater, bool rated,
                           unsigned int eventsCount)>;

    // Registers itself as the presenter's listener; the information dictionary's
    // "CFBundleShortVersionString" is the application's version.
    static std::shared_ptr<KVKudomat> kudomatWithIdentifier(const std::string& identifier,
                                                            std::shared_ptr<KVRateViewPresenter> presenter,
                                                            platform::Dictionary bundleInfoDictionary);
    static std::shared_ptr<KVKudomat> kudomatWithIdentifier(const std::string& identifier,
                                                            std::shared_ptr<KVRateViewPresenter> presenter);
    // Thanks the user once, when they rated no more than `seconds` ago.
    static bool presentThankYouForRatingViewIfUserReturnedToAppAfterTimeoutInSeconds(double seconds);
    // How the rate address is opened (the application installs its own); none: nothing opens.
    static void setURLOpener(std::function<bool(const std::string&)> opener);

    const std::string& identifier() const { return identifier_; }
    const std::shared_ptr<KVRateViewPresenter>& rateViewPresenter() const { return rateViewPresenter_; }
    void setConditionCheckBlock(ConditionCheckBlock block) { conditionCheckBlock_ = std::move(block); }
    const std::optional<std::string>& rateURLString() const { return rateURLString_; }
    void setRateURLString(std::optional<std::string> url) { rateURLString_ = std::move(url); }
    void setBundleInfoDictionary(platform::Dictionary info) { bundleInfoDictionary_ = std::move(info); }
    void setResetRateOnUpdate(bool on) { resetRateOnUpdate_ = on; }
    void setResetCancelOnUpdate(bool on) { resetCancelOnUpdate_ = on; }
    void setResetRemindMeLaterOnUpdate(bool on) { resetRemindMeLaterOnUpdate_ = on; }
    void setResetEventCountOnUpdate(bool on) { resetEventCountOnUpdate_ = on; }

    void eventHappended();
    void presentRateDialog();
    void performActionsAfterAppUpdate();
    std::string localVersionNumber() const;
    bool didVersionChange() const;

    std::optional<platform::Date> firstEventHappendedDate() const { return dateFor(kFirstEventDate); }
    void setFirstEventHappendedDate(platform::Date d) { store(kFirstEventDate, platform::Value(d)); }
    std::optional<platform::Date> currentVersionFirstEventHappendedDate() const { return dateFor(kCurrentVersionFirstEventDate); }
    void setCurrentVersionFirstEventHappendedDate(platform::Date d) { store(kCurrentVersionFirstEventDate, platform::Value(d)); }
    std::optional<platform::Date> lastReminderDate() const { return dateFor(kLastReminder); }
    void setLastReminderDate(platform::Date d) { store(kLastReminder, platform::Value(d)); }
    unsigned int eventsCount() const;
    void incrementEventsCount();
    std::string lastVersionNumber() const;
    void setLastVersionNumber(const std::string& v) { store(kVersionNumber, platform::Value(v)); }
    bool userClickedRate() const { return flag(kUserClickedRate); }
    bool userClickedCancel() const { return flag(kUserClickedCancel); }
    bool userClickedRemindMeLater() const { return flag(kUserClickedRemindMeLater); }
    void reset();

    void rateViewPresenterDidDismissWithButton(KVRateViewPresenter& presenter, int button) override;

    // Keys of every occasion (followed by the identifier) and of all occasions together.
    static constexpr const char* kFirstEventDate = "kKVKudomatFirstEventDate";
    static constexpr const char* kCurrentVersionFirstEventDate = "kKVKudomatCurrentVersionFirstEventDate";
    static constexpr const char* kLastReminder = "kKVKudomatLastReminder";
    static constexpr const char* kVersionNumber = "kKVKudomatVersionNumberKey";
    static constexpr const char* kNumberOfEvents = "kKVKudomatNumberOfEvents";
    static constexpr const char* kUserClickedRate = "kKVKudomatUserClickedRate";
    static constexpr const char* kUserClickedCancel = "kKVKudomatUserClickedCancel";
    static constexpr const char* kUserClickedRemindMeLater = "kKVKudomatUserClickedRemindMeLater";
    static constexpr const char* kDateUserClickedRate = "kKVKudomatDateUserClickedRateKey";
    static constexpr const char* kPresentedThankYou = "kKVKudomatPresentedThankYouForRatingView";

    KVKudomat(std::string identifier, std::shared_ptr<KVRateViewPresenter> presenter, platform::Dictionary bundleInfoDictionary);

private:
    std::string key(const char* prefix) const { return prefix + identifier_; }
    std::optional<platform::Date> dateFor(const char* prefix) const;
    bool flag(const char* prefix) const;
    void store(const char* prefix, platform::Value value);

    std::string identifier_;
    std::shared_ptr<KVRateViewPresenter> rateViewPresenter_;
    ConditionCheckBlock conditionCheckBlock_;
    std::optional<std::string> rateURLString_;
    platform::Dictionary bundleInfoDictionary_;
    bool resetRateOnUpdate_ = false, resetCancelOnUpdate_ = false, resetRemindMeLaterOnUpdate_ = false;
    bool resetEventCountOnUpdate_ = true;
};
