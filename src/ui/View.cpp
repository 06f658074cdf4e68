#include "ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/GraphicsContext.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace ui {

namespace {

std::function<void()>& repaintHandler() {
    static auto* h = new std::function<void()>;  // views may outlive static destruction
    return *h;
}

Animation::Value val(const Rect& r) { return {{r.x(), r.y(), r.width(), r.height()}, 4}; }
Animation::Value val(Point p) { return {{p.x, p.y}, 2}; }
Animation::Value val(const AffineTransform& t) { return {{t.a, t.b, t.c, t.d, t.tx, t.ty}, 6}; }
Animation::Value val(float f) { return {{f}, 1}; }
Animation::Value val(const Color& c) { return {{c.r, c.g, c.b, c.a}, 4}; }

}  // namespace

View::View() = default;

View::View(const Rect& frame) {
    bounds_ = {0, 0, frame.width(), frame.height()};
    center_ = {frame.x() + frame.width() * anchor_.x, frame.y() + frame.height() * anchor_.y};
}

View::~View() {
    Animation::viewDestroyed(this);
    for (auto& s : subviews_) s->superview_ = nullptr;
}

void View::requestRepaint() {
    if (auto& h = repaintHandler()) h();
}

void View::setNeedsDisplayHandler(std::function<void()> handler) { repaintHandler() = std::move(handler); }

namespace {
std::function<Image(View&, float)>& imageRenderer() {
    static auto* r = new std::function<Image(View&, float)>;
    return *r;
}
}  // namespace

void View::setImageRenderer(std::function<Image(View&, float)> renderer) { imageRenderer() = std::move(renderer); }

Image View::renderToImage(float scale) {
    if (scale <= 0) scale = Screen::main().scale();
    layoutIfNeeded();
    if (auto& r = imageRenderer()) return r(*this, scale);
    return Image("", bounds().size, scale, std::make_shared<ImageData>());
}

std::string View::accessibilityLabel() const { return accessibilityLabel_ ? *accessibilityLabel_ : defaultAccessibilityLabel(); }

// ---- geometry ----

AffineTransform View::transformToSuperview() const {
    Rect b = presentationBounds();
    Point c = presentationCenter();
    return AffineTransform::translation(-(b.x() + anchor_.x * b.width()), -(b.y() + anchor_.y * b.height()))
        .concat(presentationTransform())
        .concat(AffineTransform::translation(c.x, c.y));
}

AffineTransform View::transformToRoot() const {
    AffineTransform t;
    for (const View* v = this; v && v->superview_; v = v->superview_) t = t.concat(v->transformToSuperview());
    return t;
}

Rect View::frame() const {
    AffineTransform m = AffineTransform::translation(-(bounds_.x() + anchor_.x * bounds_.width()),
                                                     -(bounds_.y() + anchor_.y * bounds_.height()))
                            .concat(transform_)
                            .concat(AffineTransform::translation(center_.x, center_.y));
    if (transform_.isIdentity())
        return {center_.x - anchor_.x * bounds_.width(), center_.y - anchor_.y * bounds_.height(), bounds_.width(),
                bounds_.height()};
    return m.apply(bounds_);
}

void View::setFrame(const Rect& f) {
    Rect b = bounds_;
    b.size = f.size;
    setBounds(b);
    setCenter({f.x() + anchor_.x * f.width(), f.y() + anchor_.y * f.height()});
}

void View::setBounds(const Rect& b) {
    if (b == bounds_) return;
    Animation::willChange(this, Animation::Property::Bounds, val(bounds_), val(b));
    Size old = bounds_.size;
    bounds_ = b;
    if (!(old == b.size)) {
        resizeSubviews(old);
        setNeedsLayout();
        if (contentMode_ == ContentMode::Redraw) setNeedsDisplay();
    }
    requestRepaint();
}

void View::setCenter(Point c) {
    if (c == center_) return;
    Animation::willChange(this, Animation::Property::Center, val(center_), val(c));
    center_ = c;
    requestRepaint();
}

void View::setTransform(const AffineTransform& t) {
    if (t == transform_) return;
    Animation::willChange(this, Animation::Property::Transform, val(transform_), val(t));
    transform_ = t;
    requestRepaint();
}

void View::setAnchorPoint(Point p) {
    anchor_ = p;
    requestRepaint();
}

void View::setZPosition(float z) {
    zPosition_ = z;
    requestRepaint();
}

// ---- hierarchy ----

Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::notifyWindowChange(Window* newWindow, bool before) {
    if (before) {
        willMoveToWindow(newWindow);
    } else {
        didMoveToWindow();
        if (controller_) controller_->viewWindowChanged(newWindow != nullptr);
    }
    for (auto& s : std::vector<Ptr>(subviews_)) s->notifyWindowChange(newWindow, before);
}

void View::attach(const Ptr& view, std::size_t index) {
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    Ptr keep = view;  // removal below may drop the last other reference
    Window* oldWindow = view->window();
    Window* newWindow = window();
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t from = std::size_t(it - subviews_.begin());
        subviews_.erase(it);
        if (index > from) --index;
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
        requestRepaint();
        return;
    }
    if (oldWindow != newWindow) view->notifyWindowChange(newWindow, true);
    view->willMoveToSuperview(this);
    if (view->superview_) {
        View* old = view->superview_;
        old->willRemoveSubview(view.get());
        auto& s = old->subviews_;
        s.erase(std::remove(s.begin(), s.end(), view), s.end());
        old->setNeedsLayout();
    }
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    if (oldWindow != newWindow) view->notifyWindowChange(newWindow, false);
    view->setNeedsLayout();
    setNeedsLayout();
}

void View::addSubview(const Ptr& view) { attach(view, subviews_.size()); }

void View::insertSubview(const Ptr& view, std::size_t index) { attach(view, index); }

void View::insertSubviewAbove(const Ptr& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const Ptr& p) { return p.get() == sibling; });
    attach(view, it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const Ptr& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const Ptr& p) { return p.get() == sibling; });
    attach(view, it == subviews_.end() ? 0 : std::size_t(it - subviews_.begin()));
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    Ptr self = shared_from_this();
    Window* oldWindow = window();
    if (oldWindow) notifyWindowChange(nullptr, true);
    willMoveToSuperview(nullptr);
    parent->willRemoveSubview(this);
    auto& s = parent->subviews_;
    s.erase(std::remove(s.begin(), s.end(), self), s.end());
    superview_ = nullptr;
    if (isFirstResponder()) resignFirstResponder();
    didMoveToSuperview();
    if (oldWindow) notifyWindowChange(nullptr, false);
    parent->setNeedsLayout();
    requestRepaint();
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const Ptr& p) { return p.get() == view; });
    if (it == subviews_.end()) return;
    Ptr p = *it;
    subviews_.erase(it);
    subviews_.push_back(p);
    requestRepaint();
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const Ptr& p) { return p.get() == view; });
    if (it == subviews_.end()) return;
    Ptr p = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), p);
    requestRepaint();
}

void View::exchangeSubviews(std::size_t a, std::size_t b) {
    if (a >= subviews_.size() || b >= subviews_.size()) return;
    std::swap(subviews_[a], subviews_[b]);
    requestRepaint();
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

View* View::viewWithTag(int tag) const {
    if (tag_ == tag) return const_cast<View*>(this);
    for (const auto& s : subviews_)
        if (View* v = s->viewWithTag(tag)) return v;
    return nullptr;
}

// ---- appearance ----

void View::setHidden(bool h) {
    if (h == hidden_) return;
    hidden_ = h;
    requestRepaint();
}

void View::setAlpha(float a) {
    a = std::clamp(a, 0.0f, 1.0f);
    if (a == alpha_) return;
    Animation::willChange(this, Animation::Property::Alpha, val(alpha_), val(a));
    alpha_ = a;
    requestRepaint();
}

void View::setBackgroundColor(std::optional<Color> c) {
    if (c && !c->isPattern()) {
        Color from = background_ && !background_->isPattern() ? *background_ : c->withAlpha(0);
        Animation::willChange(this, Animation::Property::BackgroundColor, val(from), val(*c));
    }
    background_ = std::move(c);
    requestRepaint();
}

void View::setClipsToBounds(bool c) { clips_ = c; requestRepaint(); }
void View::setCornerRadius(float r) { cornerRadius_ = std::max(0.0f, r); requestRepaint(); }
void View::setBorderWidth(float w) { borderWidth_ = std::max(0.0f, w); requestRepaint(); }
void View::setBorderColor(const Color& c) { borderColor_ = c; requestRepaint(); }
void View::setShadowColor(const Color& c) { shadowColor_ = c; requestRepaint(); }
void View::setShadowOffset(Size s) { shadowOffset_ = s; requestRepaint(); }
void View::setShadowRadius(float r) { shadowRadius_ = std::max(0.0f, r); requestRepaint(); }
void View::setShadowOpacity(float o) { shadowOpacity_ = std::clamp(o, 0.0f, 1.0f); requestRepaint(); }
void View::setContentMode(ContentMode m) { contentMode_ = m; setNeedsDisplay(); }

// ---- layout ----

void View::setNeedsLayout() {
    needsLayout_ = true;
    for (View* v = superview_; v && !v->descendantNeedsLayout_; v = v->superview_) v->descendantNeedsLayout_ = true;
    requestRepaint();
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        if (controller_) controller_->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller_) controller_->viewDidLayoutSubviews();
        needsLayout_ = false;  // what layoutSubviews itself changed needs no second pass
    }
    if (!descendantNeedsLayout_) return;
    descendantNeedsLayout_ = false;
    for (auto& s : std::vector<Ptr>(subviews_)) s->layoutIfNeeded();
}

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    f.size = s;
    setFrame(f);
}

void View::resizeSubviews(Size old) {
    if (!autoresizesSubviews_) return;
    float dw = bounds_.width() - old.width, dh = bounds_.height() - old.height;
    for (auto& s : subviews_) {
        unsigned m = s->autoresizing_;
        if (m == AutoresizingNone) continue;
        Rect f = s->frame();
        auto share = [](float delta, float flexA, float flexB, float flexC, bool a, bool b, bool c, float* outA,
                        float* outB, float* outC) {
            float total = (a ? flexA : 0) + (b ? flexB : 0) + (c ? flexC : 0);
            int n = int(a) + int(b) + int(c);
            *outA = *outB = *outC = 0;
            if (n == 0) return;
            if (total <= 0) {
                if (a) *outA = delta / n;
                if (b) *outB = delta / n;
                if (c) *outC = delta / n;
                return;
            }
            if (a) *outA = delta * flexA / total;
            if (b) *outB = delta * flexB / total;
            if (c) *outC = delta * flexC / total;
        };
        float l, w, r, t, h, b;
        share(dw, f.x(), f.width(), old.width - f.maxX(), m & FlexibleLeftMargin, m & FlexibleWidth,
              m & FlexibleRightMargin, &l, &w, &r);
        share(dh, f.y(), f.height(), old.height - f.maxY(), m & FlexibleTopMargin, m & FlexibleHeight,
              m & FlexibleBottomMargin, &t, &h, &b);
        s->setFrame({f.x() + l, f.y() + t, f.width() + w, f.height() + h});
    }
}

// ---- drawing ----

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    requestRepaint();
}

std::vector<View*> View::drawingOrder() const {
    std::vector<View*> order;
    order.reserve(subviews_.size());
    for (auto& s : subviews_) order.push_back(s.get());
    // Most containers set no z position, or keep their children in its order: nothing to sort.
    auto byZ = [](View* a, View* b) { return a->zPosition_ < b->zPosition_; };
    if (!std::is_sorted(order.begin(), order.end(), byZ)) std::stable_sort(order.begin(), order.end(), byZ);
    return order;
}

void View::render(GraphicsContext& ctx) {
    if (hidden_) return;
    float a = presentationAlpha();
    if (a <= 0) return;
    layoutIfNeeded();
    ctx.save();
    ctx.setAlpha(ctx.state().alpha * a);
    Rect b = presentationBounds();
    bool shadow = shadowOpacity_ > 0 && !shadowColor_.isClear();
    if (shadow) ctx.setShadow(shadowOffset_, shadowRadius_, shadowColor_.withAlpha(shadowColor_.a * shadowOpacity_));
    auto bg = presentationBackgroundColor();
    if (bg && !bg->isClear()) {
        ctx.setFillColor(*bg);
        ctx.fill(cornerRadius_ > 0 ? Path::roundedRect(b, cornerRadius_) : Path::rect(b), FillRule::Winding);
    }
    ctx.save();
    if (clips_) ctx.clip(cornerRadius_ > 0 ? Path::roundedRect(b, cornerRadius_) : Path::rect(b), FillRule::Winding);
    draw(ctx, b);
    needsDisplay_ = false;
    ctx.clearShadow();
    renderSubviews(ctx);
    renderAfterSubviews(ctx, b);
    ctx.restore();
    if (borderWidth_ > 0 && !borderColor_.isClear()) {
        ctx.clearShadow();
        ctx.setStrokeColor(borderColor_);
        ctx.setLineWidth(borderWidth_);
        Rect in = b.insetBy(borderWidth_ / 2, borderWidth_ / 2);
        ctx.stroke(cornerRadius_ > 0 ? Path::roundedRect(in, std::max(0.0f, cornerRadius_ - borderWidth_ / 2))
                                     : Path::rect(in));
    }
    ctx.restore();
}

void View::renderSubviews(GraphicsContext& ctx) {
    for (View* s : drawingOrder()) {
        ctx.save();
        ctx.concat(s->transformToSuperview());
        s->render(ctx);
        ctx.restore();
    }
}

// ---- coordinates ----

Point View::convertPointTo(Point p, const View* to) const {
    Point root = transformToRoot().apply(p);
    return to ? to->transformToRoot().inverted().apply(root) : root;
}

Point View::convertPointFrom(Point p, const View* from) const {
    Point root = from ? from->transformToRoot().apply(p) : p;
    return transformToRoot().inverted().apply(root);
}

Rect View::convertRectTo(const Rect& r, const View* to) const {
    AffineTransform t = transformToRoot();
    if (to) t = t.concat(to->transformToRoot().inverted());
    return t.apply(r);
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
    AffineTransform t = from ? from->transformToRoot() : AffineTransform{};
    return t.concat(transformToRoot().inverted()).apply(r);
}

// ---- events ----

bool View::endEditing(bool force) {
    auto* v = dynamic_cast<View*>(Responder::firstResponder());
    if (!v || !v->isDescendantOf(this)) return true;
    if (force) {
        v->forceResignFirstResponder();
        return true;
    }
    return v->resignFirstResponder();
}

bool View::pointInside(Point p) const { return presentationBounds().contains(p); }

View* View::hitTest(Point p) {
    // A view fading out is still drawn, and still under the finger until it has gone.
    if (hidden_ || !userInteraction_ || (alpha_ < 0.01f && presentationAlpha() < 0.01f)) return nullptr;
    if (!pointInside(p)) return nullptr;
    auto order = drawingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        View* s = *it;
        Point q = s->transformToSuperview().inverted().apply(p);
        if (View* hit = s->hitTest(q)) return hit;
    }
    return this;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> g) {
    if (!g) return;
    g->attach(this);
    gestures_.push_back(std::move(g));
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](const auto& p) { return p.get() == g; });
    if (it == gestures_.end()) return;
    (*it)->attach(nullptr);
    gestures_.erase(it);
}

Responder* View::nextResponder() const {
    if (controller_) return controller_;
    return superview_;
}

// ---- presentation ----

Rect View::presentationBounds() const {
    Animation::Value v;
    if (Animation::presentation(this, Animation::Property::Bounds, &v)) return {v.v[0], v.v[1], v.v[2], v.v[3]};
    return bounds_;
}

Point View::presentationCenter() const {
    Animation::Value v;
    if (Animation::presentation(this, Animation::Property::Center, &v)) return {v.v[0], v.v[1]};
    return center_;
}

AffineTransform View::presentationTransform() const {
    Animation::Value v;
    if (Animation::presentation(this, Animation::Property::Transform, &v))
        return {v.v[0], v.v[1], v.v[2], v.v[3], v.v[4], v.v[5]};
    return transform_;
}

float View::presentationAlpha() const {
    Animation::Value v;
    if (Animation::presentation(this, Animation::Property::Alpha, &v)) return v.v[0];
    return alpha_;
}

std::optional<Color> View::presentationBackgroundColor() const {
    Animation::Value v;
    if (background_ && !background_->isPattern() &&
        Animation::presentation(this, Animation::Property::BackgroundColor, &v))
        return Color{v.v[0], v.v[1], v.v[2], v.v[3]};
    return background_;
}

std::string View::describeTree(int indent) const {
    Rect f = frame();
    char buf[128];
    std::snprintf(buf, sizeof buf, " (%g %g; %g %g)", f.x(), f.y(), f.width(), f.height());
    std::string out(std::size_t(indent) * 2, ' ');
    out += className() + buf;
    if (tag_) out += " tag=" + std::to_string(tag_);
    if (hidden_) out += " hidden";
    std::string extra = describeExtra();
    if (!extra.empty()) out += " " + extra;
    out += "\n";
    for (const auto& s : subviews_) out += s->describeTree(indent + 1);
    return out;
}

}  // namespace ui
