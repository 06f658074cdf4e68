#pragma once
// The view: a rectangle in its superview, with subviews in back-to-front order, drawing,
// layout, hit-testing and touch handling. Owned through shared_ptr; a view owns its subviews.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/AffineTransform.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/Responder.h"

namespace ui {

class GraphicsContext;
class GestureRecognizer;
class ViewController;
class Window;

// What a view is to a screen reader. A view with a role is read as one element (its subviews
// are not read apart); a view without one only holds the elements inside it.
enum class AccessibilityRole { None, StaticText, Button, TextField };

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom,
                         Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

// Autoresizing mask bits.
enum Autoresizing : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    using Ptr = std::shared_ptr<View>;

    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // A readable class name for dumps and the style sheet ("View", "Button", ...).
    virtual std::string className() const { return "View"; }

    // ---- geometry (frame derives from center, bounds size, transform and anchor point) ----
    Rect frame() const;
    virtual void setFrame(const Rect& f);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(const Rect& b);
    Point center() const { return center_; }
    void setCenter(Point c);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t);
    Point anchorPoint() const { return anchor_; }  // unit coordinates, (0.5, 0.5) by default
    void setAnchorPoint(Point p);
    float zPosition() const { return zPosition_; }
    void setZPosition(float z);

    // ---- hierarchy ----
    View* superview() const { return superview_; }
    const std::vector<Ptr>& subviews() const { return subviews_; }
    Window* window() const;
    void addSubview(const Ptr& view);
    void insertSubview(const Ptr& view, std::size_t index);
    void insertSubviewAbove(const Ptr& view, const View* sibling);
    void insertSubviewBelow(const Ptr& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(std::size_t a, std::size_t b);
    bool isDescendantOf(const View* view) const;  // true for the view itself
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // This view or the first descendant (depth first, in subview order) with the tag.
    View* viewWithTag(int tag) const;
    template <class T> T* viewWithTagAs(int tag) const { return dynamic_cast<T*>(viewWithTag(tag)); }
    Ptr sharedFromThis() { return shared_from_this(); }

    // Hooks around hierarchy changes.
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}

    // ---- appearance ----
    bool isHidden() const { return hidden_; }
    void setHidden(bool h);
    float alpha() const { return alpha_; }
    void setAlpha(float a);
    std::optional<Color> backgroundColor() const { return background_; }
    virtual void setBackgroundColor(std::optional<Color> c);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool c);
    float cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(float r);
    float borderWidth() const { return borderWidth_; }
    void setBorderWidth(float w);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c);
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& c);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s);
    float shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(float r);
    float shadowOpacity() const { return shadowOpacity_; }  // 0 by default: no shadow
    void setShadowOpacity(float o);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m);

    // ---- layout ----
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned m) { autoresizing_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs layoutSubviews here (when needed) and then in every subview that needs it; subtrees
    // where nothing asked for layout are not walked.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const { (void)size; return bounds_.size; }
    void sizeToFit();

    // ---- drawing ----
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // The view's own content in its bounds' coordinates; backgrounds and borders are drawn
    // around it by render().
    virtual void draw(GraphicsContext& ctx, const Rect& rect) { (void)ctx; (void)rect; }
    // Draws this view and its subviews (at their animated state) with ctx in this view's
    // bounds coordinates: background, shadow, clip, draw(), subviews, border.
    void render(GraphicsContext& ctx);
    // Called for every display or layout request anywhere (the window schedules a repaint).
    static void setNeedsDisplayHandler(std::function<void()> handler);
    // A picture of this view and its subviews at `scale` (0: the screen's), made by the
    // installed renderer (the Qt layer); without one, an image of the bounds' size and no pixels.
    Image renderToImage(float scale = 0);
    static void setImageRenderer(std::function<Image(View& view, float scale)> renderer);

    // ---- coordinates ----
    Point convertPointTo(Point p, const View* to) const;    // to == nullptr: the root's coordinates
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRectTo(const Rect& r, const View* to) const;
    Rect convertRectFrom(const Rect& r, const View* from) const;
    // Bounds coordinates to the superview's (and back).
    AffineTransform transformToSuperview() const;
    // Bounds coordinates to the root's.
    AffineTransform transformToRoot() const;

    // ---- events ----
    // Makes the first responder inside this view (itself included) resign; with force it
    // cannot refuse. False when it refused.
    bool endEditing(bool force);
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool on) { userInteraction_ = on; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool on) { multipleTouch_ = on; }
    // The deepest visible, interactive view containing p (in this view's bounds coordinates).
    virtual View* hitTest(Point p);
    virtual bool pointInside(Point p) const;
    // A mouse wheel turned over the view by `notches` (positive: away from the rider). False
    // when the view does not use it, so that the view below it may.
    virtual bool wheelTurned(Point locationInWindow, float notches) {
        (void)locationInWindow, (void)notches;
        return false;
    }
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }
    Responder* nextResponder() const override;
    // The view controller whose root view this is (it comes next in the responder chain).
    ViewController* viewController() const { return controller_; }
    void setViewController(ViewController* c) { controller_ = c; }

    // ---- animation support: the values currently shown, which differ from the model
    //      values above while an animation runs ----
    Rect presentationBounds() const;
    Point presentationCenter() const;
    AffineTransform presentationTransform() const;
    float presentationAlpha() const;
    std::optional<Color> presentationBackgroundColor() const;

    // ---- accessibility: what a screen reader is told of the view ----
    // The view's name for a screen reader: the one set, else what the view shows of itself (a
    // label's text, a button's title).
    std::string accessibilityLabel() const;
    void setAccessibilityLabel(const std::string& label) { accessibilityLabel_ = label; }
    virtual AccessibilityRole accessibilityRole() const { return AccessibilityRole::None; }
    // What the element holds beyond its name (a text field's text); empty where nothing may be read.
    virtual std::string accessibilityValue() const { return {}; }

    // A one-line-per-view dump of the tree (tests, debugging).
    std::string describeTree(int indent = 0) const;

protected:
    // Drawn after the subviews, inside the clip (for views that draw over or around them).
    virtual void renderAfterSubviews(GraphicsContext& ctx, const Rect& bounds) { (void)ctx, (void)bounds; }
    // Renders the subviews in drawing order (each at its place), as render() does.
    void renderSubviews(GraphicsContext& ctx);
    virtual std::string describeExtra() const { return {}; }
    // The name a view gives itself when none was set.
    virtual std::string defaultAccessibilityLabel() const { return {}; }
    // The subviews in drawing order (zPosition, then index).
    std::vector<View*> drawingOrder() const;

private:
    void attach(const Ptr& view, std::size_t index);
    void resizeSubviews(Size oldSize);
    void notifyWindowChange(Window* newWindow, bool before);
    static void requestRepaint();

    View* superview_ = nullptr;
    std::vector<Ptr> subviews_;
    ViewController* controller_ = nullptr;
    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    Point anchor_{0.5f, 0.5f};
    float zPosition_ = 0;
    int tag_ = 0;
    bool hidden_ = false;
    float alpha_ = 1;
    std::optional<Color> background_;
    bool opaque_ = true;
    bool clips_ = false;
    float cornerRadius_ = 0;
    float borderWidth_ = 0;
    Color borderColor_ = Color::black();
    Color shadowColor_ = Color::black();
    Size shadowOffset_{0, -3};
    float shadowRadius_ = 3;
    float shadowOpacity_ = 0;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    unsigned autoresizing_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    // Some view below asked for layout since this one was last laid out: every ancestor of a
    // view that needs layout carries it, so that a frame walks only where there is work.
    bool descendantNeedsLayout_ = false;
    bool needsDisplay_ = true;
    bool userInteraction_ = true;
    bool multipleTouch_ = false;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    std::optional<std::string> accessibilityLabel_;
};

}  // namespace ui
