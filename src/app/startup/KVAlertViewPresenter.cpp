#include "app/startup/KVAlertViewPresenter.h"

#include <cmath>

#include "ui/Animation.h"
#include "ui/Window.h"

void KVAlertViewPresenter::presentAlert(const std::shared_ptr<KVAlertView>& alert) {
    if (!alert) return;
    if (auto old = alertViewFor(alert.get())) old->dismissWithClickedButtonIndex(-1, false);
    // The framework's buttons keep their own indexes: a cancel button is the first one here too.
    std::vector<std::string> others = alert->buttonTitles();
    std::string cancel;
    if (alert->hasCancelButton() && !others.front().empty()) {
        cancel = others.front();
        others.erase(others.begin());
    }
    auto view = ui::AlertView::make(alert->title(), alert->message(), {}, cancel, std::move(others));
    std::weak_ptr<KVAlertView> weak = alert;
    view->setHandler([weak](ui::AlertView&, int index) {
        // The framework closes its alert (and so this one) before its delegate answers.
        if (auto a = weak.lock()) a->clickButtonAtIndex(index);
    });
    shown_[alert.get()] = view;
    view->show();
}

void KVAlertViewPresenter::alertTitleChanged(const std::shared_ptr<KVAlertView>& alert) {
    if (auto view = alert ? alertViewFor(alert.get()) : nullptr) view->setTitle(alert->title());
}

void KVAlertViewPresenter::dismissAlert(const std::shared_ptr<KVAlertView>& alert, bool animated) {
    if (!alert) return;
    auto it = shown_.find(alert.get());
    if (it == shown_.end()) return;
    auto view = std::move(it->second);
    shown_.erase(it);
    view->setHandler({});  // a dismissed question takes no more answers
    view->dismissWithClickedButtonIndex(-1, animated);
}

std::shared_ptr<ui::AlertView> KVAlertViewPresenter::alertViewFor(const KVAlertView* alert) const {
    auto it = shown_.find(alert);
    return it == shown_.end() ? nullptr : it->second;
}

void KVAutoPauseOverlayViewPresenter::showOverlay(const std::string& title, const std::string& message,
                                                  const std::shared_ptr<KVAutoPauseOverlayContainer>& container,
                                                  std::function<void()> onResume) {
    hideOverlay();
    ui::View* host = nullptr;
    if (auto* wrapped = dynamic_cast<KVAutoPauseOverlayViewContainer*>(container.get()))
        if (auto screen = wrapped->screen()) host = screen->view().get();
    if (!host) host = ui::Window::keyWindow();
    if (!host) return;
    const ui::Rect bounds = host->bounds();
    auto box = ui::Button::make(ui::Button::Type::Custom, {0, 0, float(kWidth), float(kHeight)});
    box->setCenter({std::round(bounds.width() / 2), bounds.height() / 2 + float(kCenterYOffset)});
    box->setBackgroundColor(ui::Color::black().withAlpha(float(kBackgroundAlpha)));
    box->setCornerRadius(float(kCornerRadius));
    // Title and message: white with a black shadow, centred, shrinking to fit the 10-point inset;
    // the title ends on the box's middle, the message starts 8 points below it.
    const float inset = 10, width = float(kWidth) - 2 * inset, middle = float(kHeight) / 2;
    auto label = [&](const std::string& text, const ui::Font& font) {
        auto l = std::make_shared<ui::Label>();
        l->setText(text);
        l->setFont(font);
        l->setAdjustsFontSizeToFitWidth(true);
        l->setMinimumFontSize(10);
        l->setBackgroundColor(std::nullopt);
        l->setTextColor(ui::Color::white());
        l->setTextShadowColor(ui::Color::black());
        l->setTextShadowOffset({1, 1});
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setUserInteractionEnabled(false);  // taps reach the box
        const float height = l->sizeThatFits({width, float(kHeight)}).height;
        l->setFrame({inset, 0, width, height});
        box->addSubview(l);
        return l;
    };
    auto titleLabel = label(title, ui::Font::bold(22));
    titleLabel->setFrame({inset, middle - titleLabel->frame().height(), width, titleLabel->frame().height()});
    auto messageLabel = label(message, ui::Font::system(16));
    messageLabel->setFrame({inset, middle + 8, width, messageLabel->frame().height()});
    box->addTarget([onResume = std::move(onResume)](ui::Control&) { if (onResume) onResume(); }, ui::TouchUpInside);
    box->setAlpha(0);
    host->addSubview(box);
    overlay_ = box;
    ui::Animation::animate(kFadeSeconds, [box] { box->setAlpha(1); });
}

void KVAutoPauseOverlayViewPresenter::hideOverlay() {
    auto box = std::move(overlay_);
    overlay_.reset();
    if (!box) return;
    ui::Animation::animate(kFadeSeconds, [box] { box->setAlpha(0); }, [box](bool) { box->removeFromSuperview(); });
}
