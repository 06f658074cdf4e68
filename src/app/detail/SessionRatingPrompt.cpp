/*
 * Connects one rating occasion to the general asking machinery. create() builds the dialog texts,
 * registers the prompt as the dialog's delegate and gives the kudomat its condition. Later
 * showRateMeAfterDelay queues a main loop call that reports an event to that kudomat, and
 * shouldAsk decides whether an event leads to the question. The delegate callback only logs the
 * answer.
 */
#include "app/detail/SessionRatingPrompt.h"

#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/records/KVSession.h"
#include "platform/analytics/Analytics.h"

namespace {

std::string ratingPrompt_fill(std::string format, const std::string& name) {
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, name);
    return format;
}

}  // namespace

std::shared_ptr<SessionRatingPrompt> SessionRatingPrompt::create() {
    std::shared_ptr<SessionRatingPrompt> p(new SessionRatingPrompt());
    const std::string app = Tools::humanAppName();
    auto presenter = std::make_shared<KVRateViewPresenter>(
        ratingPrompt_fill(KVLocalizedStringWithComment("Rate %@", "Rate %@"), app),
        ratingPrompt_fill(KVLocalizedStringWithComment("If you enjoy using %@, consider rating us 5 stars in the App Store. ",
                                                       "If you enjoy using %@, consider rating us 5 stars in the App Store. "),
                          app),
        KVLocalizedStringWithComment("No, Thanks", "No, Thanks"), std::nullopt,
        KVLocalizedStringWithComment("Rate 5 Stars!", "Rate 5 Stars!"));
    // The delegate is handed over as a shared pointer, so this is done here and not in the
    // constructor, where no owner exists yet.
    presenter->addRateViewPresenterDelegate(p);
    p->kudomat_ = KVKudomat::kudomatWithIdentifier(kIdentifier, presenter);
    p->kudomat_->setRateURLString(Tools::rateAppURLString());
    p->kudomat_->setResetCancelOnUpdate(true);
    p->kudomat_->setResetRemindMeLaterOnUpdate(true);
    p->kudomat_->setResetRateOnUpdate(true);
    p->kudomat_->setResetEventCountOnUpdate(true);
    p->kudomat_->setConditionCheckBlock([](std::optional<platform::Date>, std::optional<platform::Date>,
                                           std::optional<platform::Date>, bool declined, bool, bool rated,
                                           unsigned int count) { return shouldAsk(declined, rated, count); });
    return p;
}

// The call queued by showRateMeAfterDelay captures a raw this and is filed under it, so it has to
// be cancelled before the object goes.
SessionRatingPrompt::~SessionRatingPrompt() { platform::MainLoop::main().cancelAll(this); }

bool SessionRatingPrompt::shouldAsk(bool declined, bool rated, unsigned int eventsCount) {
    if (rated) return false;
    // The count is unsigned: without the first test a 0 would wrap to 4294967295, a multiple of 3,
    // and ask. Count 4 gives 3 % 3 = 0 and asks, count 5 gives 1 and does not.
    if (declined) return eventsCount >= 1 && (eventsCount - 1) % 3 == 0;
    return eventsCount == 1;
}

void SessionRatingPrompt::showRateMeAfterDelay(double seconds, std::shared_ptr<KVSession> session) {
    // The ride is judged when the delay ends, not when the call is queued; the closure holds it
    // until then.
    platform::MainLoop::main().callAfter(seconds, this, [this, session = std::move(session)] {
        if (Tools::couldShowRateMeDialogAfterSession(session)) kudomat_->eventHappended();
    });
}

void SessionRatingPrompt::rateViewPresenterDidDismissWithButton(KVRateViewPresenter&, int button) {
    if (button == KVRateViewPresenter::kButtonDeclined) platform::Analytics::shared().logEvent("Rate app denied");
    else if (button == KVRateViewPresenter::kButtonRate) platform::Analytics::shared().logEvent("Rated app after a few launches");
}
