#pragma once
// The window: the root of the view tree shown on the screen, holding the root view controller
// and overlays above it, and routing touches through hit-testing.
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/View.h"

namespace ui {

class ViewController;

class Window : public View {
public:
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;
    std::string className() const override { return "Window"; }

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    static Window* keyWindow();
    // The controller shown on top: the root, then whatever it or a shown child presents.
    ViewController* topMostViewController() const;

    // Views laid over everything (status overlays, tips); they stay above the root's view.
    void addOverlay(const std::shared_ptr<View>& view);
    void removeOverlay(const View* view);
    const std::vector<std::shared_ptr<View>>& overlays() const { return overlays_; }

    // Touch routing: a touch begins at the view hit there, and its later phases go to that view
    // and the gesture recognizers of it and its ancestors. Points in window coordinates.
    // While a screen or sheet moves (Application::beginMove) no touch begins, and one already
    // down is cancelled at its next phase.
    void sendTouch(TouchPhase phase, Point p);
    // Touch down and up at a point (one tap).
    void tap(Point p);
    // A mouse wheel turned by `notches` over p: to the view hit there, then up its superviews
    // until one uses it. False when none did.
    bool sendWheel(Point p, float notches);
    // Key input to the first responder; false when there is none or it ignored the key.
    bool sendKey(Key key, const std::string& text = {});

    void didAddSubview(View* subview) override;
    // A presented controller's view: above the root and earlier ones, below the overlays.
    void insertPresentedView(const std::shared_ptr<View>& view);
    bool isVisible() const { return visible_; }

private:
    struct TouchState;
    std::shared_ptr<ViewController> root_;
    std::vector<std::shared_ptr<View>> overlays_;
    std::unique_ptr<TouchState> touch_;
    bool visible_ = false;
    // topMostViewController() as of a ViewController::hierarchyVersion().
    mutable ViewController* top_ = nullptr;
    mutable std::uint64_t topVersion_ = 0;
    mutable bool topKnown_ = false;
};

}  // namespace ui
