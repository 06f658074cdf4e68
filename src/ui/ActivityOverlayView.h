#pragma once
// A short message over a screen: a dark rounded box in the middle of its host with a spinner
// (work under way), a check mark (done) or a cross (failed) over a line of text. Done and
// failure messages fade away by themselves; the spinner stays until it is hidden.
//
//   ui::ActivityOverlayView::showDone(*view(), "Downloading done");
#include <memory>
#include <string>

#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

class ViewController;

class ActivityOverlayView : public View {
public:
    enum class Kind { Activity, Done, Error };
    static constexpr float kSide = 150;
    static constexpr double kShownSeconds = 1.5;  // a done or failure message, before it fades
    static constexpr double kFadeSeconds = 0.3;

    // Each replaces an overlay the host shows already.
    static std::shared_ptr<ActivityOverlayView> showActivity(View& host, const std::string& text);
    static std::shared_ptr<ActivityOverlayView> showDone(View& host, const std::string& text);
    static std::shared_ptr<ActivityOverlayView> showError(View& host, const std::string& text);
    // A wait shown for a screen over host (its window, say): it goes with the screen, and a
    // screen that is leaving or gone shows none.
    static std::shared_ptr<ActivityOverlayView> showActivityFor(ViewController& screen, View& host,
                                                                const std::string& text);
    // The overlay the host shows, or null.
    static std::shared_ptr<ActivityOverlayView> overlayIn(const View& host);
    static void hide(View& host);

    ActivityOverlayView(Kind kind, const std::string& text);
    ~ActivityOverlayView() override;
    std::string className() const override { return "ActivityOverlayView"; }
    Kind kind() const { return kind_; }
    std::string text() const { return label_->text(); }
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    static std::shared_ptr<ActivityOverlayView> show(View& host, Kind kind, const std::string& text);
    Kind kind_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
};

}  // namespace ui
