/*
 * Follows a scroll view's offset and turns a long enough pull into a refresh. The owner calls
 * attachTo once and then passes on scrolling and the end of each drag; a release past the
 * threshold starts the spinner and runs the handler. animating_ decides both the title and whether
 * another pull counts, and it stays set until the owner calls stopAnimating.
 */
#include "app/routes/KVUPullToRefreshView.h"

#include <cmath>

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVLocalizedText.h"
#include "ui/Font.h"

KVUPullToRefreshView::KVUPullToRefreshView() : ui::View(ui::Rect(0, -kHeight, 320, kHeight)) {
    setAutoresizingMask(ui::FlexibleWidth);
    setBackgroundColor(ui::Color::clear());
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 12, 320, 18));
    dateLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 32, 320, 16));
    for (auto* l : {titleLabel_.get(), dateLabel_.get()}) {
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setBackgroundColor(ui::Color::clear());
        l->setTextColor(ui::Color::white(0.4f));
        l->setAutoresizingMask(ui::FlexibleWidth);
    }
    titleLabel_->setFont(ui::Font::bold(13));
    dateLabel_->setFont(ui::Font::system(11));
    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    spinner_->setCenter({40, kHeight / 2});
    addSubview(titleLabel_);
    addSubview(dateLabel_);
    addSubview(spinner_);
    updateTitle(false);
    setLastUpdatedDate(std::nullopt);
}

// Keeps a plain pointer, so the scroll view must outlive later calls to startAnimating and
// stopAnimating. sharedFromThis needs this view to be held by a shared_ptr already.
void KVUPullToRefreshView::attachTo(ui::ScrollView& scrollView) {
    scrollView_ = &scrollView;
    setFrame({0, -kHeight, scrollView.bounds().width(), kHeight});
    scrollView.addSubview(sharedFromThis());
}

void KVUPullToRefreshView::updateTitle(bool pastThreshold) {
    if (animating_) titleLabel_->setText(KVLocalizedString("Loading...", "Loading..."));
    else if (pastThreshold) titleLabel_->setText(KVLocalizedString("Release to refresh...", "Release to refresh..."));
    else titleLabel_->setText(KVLocalizedString("Pull down to refresh...", "Pull down to refresh..."));
}

void KVUPullToRefreshView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Pulling down makes the offset negative: at -45 the title still says to pull, from -60 on it
    // says to release.
    updateTitle(scrollView.contentOffset().y <= -kHeight);
}

void KVUPullToRefreshView::scrollViewDidEndDragging(ui::ScrollView& scrollView) {
    if (animating_ || scrollView.contentOffset().y > -kHeight) return;
    // Comes before the handler, so a handler that finishes at once can call stopAnimating and
    // leave the strip at rest.
    startAnimating();
    if (actionHandler_) actionHandler_();
}

void KVUPullToRefreshView::startAnimating() {
    animating_ = true;
    spinner_->startAnimating();
    if (scrollView_) {
        ui::EdgeInsets inset = scrollView_->contentInset();
        // The top inset holds the strip open; without it the list would spring back over it.
        inset.top = kHeight;
        scrollView_->setContentInset(inset);
        // At the top of the list the strip comes into sight, also for a refresh no pull started.
        const ui::Point at = scrollView_->contentOffset();
        if (at.y <= 0 && !scrollView_->isDragging()) scrollView_->setContentOffset({at.x, -kHeight});
    }
    updateTitle(false);
}

void KVUPullToRefreshView::stopAnimating() {
    animating_ = false;
    spinner_->stopAnimating();
    if (scrollView_) {
        ui::EdgeInsets inset = scrollView_->contentInset();
        inset.top = 0;
        scrollView_->setContentInset(inset);
        const ui::Point at = scrollView_->contentOffset();
        // Closes the gap only if the list still rests above its top and no finger holds it, so a
        // reader further down is not moved.
        if (at.y < 0 && !scrollView_->isDragging()) scrollView_->setContentOffset({at.x, 0}, true);
    }
    updateTitle(false);
}

void KVUPullToRefreshView::setLastUpdatedDate(std::optional<platform::Date> date) {
    lastUpdated_ = date;
    const std::string when = date ? KVUnitConverter::getShortDateAndTimeStringFromUnixTimestampSeconds(
                                        date->milliseconds() / 1000)
                                  : KVLocalizedString("Never", "Never");
    dateLabel_->setText(KVFillFormat(KVLocalizedString("Last Updated: %@", "Last Updated: %@"), {when}));
}
