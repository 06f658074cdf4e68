#pragma once
// The strip above a list's first row that a pull reveals: "Pull down to refresh...", then
// "Release to refresh..." past the threshold, and while refreshing a spinner with "Loading...";
// below, the date the list was last brought up to date. Releasing past the threshold starts the
// action. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

class KVUPullToRefreshView : public ui::View {
public:
    static constexpr float kHeight = 60;  // the pull that starts a refresh, points

    KVUPullToRefreshView();
    std::string className() const override { return "KVUPullToRefreshView"; }

    void setActionHandler(std::function<void()> handler) { actionHandler_ = std::move(handler); }
    // Placed above the scroll view's content; the owner forwards the scroll view's drags.
    void attachTo(ui::ScrollView& scrollView);
    void scrollViewDidScroll(ui::ScrollView& scrollView);
    void scrollViewDidEndDragging(ui::ScrollView& scrollView);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    const std::optional<platform::Date>& lastUpdatedDate() const { return lastUpdated_; }
    void setLastUpdatedDate(std::optional<platform::Date> date);

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& dateLabel() const { return dateLabel_; }

private:
    void updateTitle(bool pastThreshold);

    std::function<void()> actionHandler_;
    ui::ScrollView* scrollView_ = nullptr;
    std::shared_ptr<ui::Label> titleLabel_, dateLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::optional<platform::Date> lastUpdated_;
    bool animating_ = false;
};
