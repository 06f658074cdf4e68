#include "ui/Animation.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/MainLoop.h"
#include "ui/View.h"

namespace ui {

namespace {

struct Group {
    Animation::Completion completion;
    std::function<void(const std::string&, bool)> didStop;
    std::string name;
    platform::MainLoop::TimerId timer = 0;
    bool done = false;
    bool following = false;  // kept by its view across changes (animateFollowing)
    // The views it moves take no touch until it ends, unless it allows them.
    bool holdsTouches = true;
    // When it ends on the loop's clock (its timer may run late); forever when it repeats so.
    std::int64_t endUs = std::numeric_limits<std::int64_t>::max();
    std::uint64_t seq = 0;  // order of commits: groups ending together finish in it, as their timers
};

struct Entry {
    View* view;
    Animation::Property prop;
    Animation::Value from, to;
    double start, duration;
    AnimationCurve curve;
    float repeat;
    bool autoreverse;
    std::shared_ptr<Group> group;
};

struct TransitionEntry {
    View* view;
    Transition kind;
    double start, duration;
    std::shared_ptr<Group> group;
};

struct Change {
    View* view;
    Animation::Property prop;
    Animation::Value from, to;
};

struct PendingBlock {
    double duration = 0.2;
    double delay = 0;
    AnimationOptions options;
    std::string name;
    std::function<void(const std::string&, bool)> didStop;
    Animation::Completion completion;
    std::vector<Change> changes;
    std::vector<std::pair<View*, Transition>> transitions;
};

struct Engine {
    std::vector<PendingBlock> blocks;
    // Running property animations by view: presentation lookups stay short with many views.
    std::unordered_map<const View*, std::vector<Entry>> entries;
    // Running entries: a kept turn that ended stays in its view's list (see animateFollowing)
    // but runs no more.
    std::size_t entryCount(double t) const;
    template <class Pred> void eraseEntriesIf(Pred pred) {
        for (auto it = entries.begin(); it != entries.end();) {
            auto& list = it->second;
            list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
            if (list.empty()) it = entries.erase(it);
            else ++it;
        }
    }
    std::vector<TransitionEntry> transitions;
    // The kept animation of each view that follows a value, with the property it animates.
    std::unordered_map<const View*, std::pair<Animation::Property, std::shared_ptr<Group>>> following;
    bool enabled = true;
    int suppressed = 0;  // performWithoutAnimation depth
    // The change list of the last followed turn, kept with its room for the next one.
    std::vector<Change> spareChanges;
    std::uint64_t commits = 0;
};

// Never destroyed: views released at exit still reach it from their destructors.
Engine& engine() {
    static Engine* e = new Engine;
    return *e;
}

double now() { return platform::MainLoop::main().now(); }

std::int64_t toMicros(double seconds) { return std::llround(seconds * 1e6); }

// A kept turn has no timer for its end: it is over once the clock reached it, to the microsecond
// as the main loop counts (where a timer would have ended it).
bool keptTurnEnded(const Entry& x, double t) {
    return x.group->following && toMicros(t) >= toMicros(x.start) + toMicros(std::max(0.0, x.duration));
}

std::size_t Engine::entryCount(double t) const {
    std::size_t n = 0;
    for (auto& [v, list] : entries)
        for (auto& x : list) n += keptTurnEnded(x, t) ? 0 : 1;
    return n;
}

bool groupLive(const std::shared_ptr<Group>& g) {
    auto& e = engine();
    for (auto& [v, list] : e.entries)
        for (auto& x : list)
            if (x.group == g) return true;
    for (auto& x : e.transitions)
        if (x.group == g) return true;
    return false;
}

void finishGroup(const std::shared_ptr<Group>& g, bool finished, bool deferred) {
    if (!g || g->done) return;
    g->done = true;
    auto& e = engine();
    if (g->timer) platform::MainLoop::main().cancel(g->timer);
    g->timer = 0;
    e.eraseEntriesIf([&](const Entry& x) { return x.group == g; });
    e.transitions.erase(std::remove_if(e.transitions.begin(), e.transitions.end(),
                                       [&](const TransitionEntry& x) { return x.group == g; }),
                        e.transitions.end());
    // Nothing to tell (most animations): no call posted to the loop for it.
    if (!g->completion && !g->didStop) return;
    auto call = [g, finished] {
        if (g->completion) g->completion(finished);
        if (g->didStop) g->didStop(g->name, finished);
    };
    if (deferred) platform::MainLoop::main().post(call);
    else call();
}

// After entries were dropped: groups left without any finish as interrupted.
void settleOrphans(const std::vector<std::shared_ptr<Group>>& touched) {
    for (auto& g : touched)
        if (!g->done && !groupLive(g)) finishGroup(g, false, true);
}

Animation::Value lerp(const Animation::Value& a, const Animation::Value& b, float t) {
    Animation::Value out;
    out.n = a.n;
    for (int i = 0; i < a.n; ++i) out.v[i] = a.v[i] + (b.v[i] - a.v[i]) * t;
    return out;
}

const Entry* findEntry(const View* v, Animation::Property p) {
    auto& e = engine();
    auto it = e.entries.find(v);
    if (it == e.entries.end()) return nullptr;
    for (auto& x : it->second)
        if (x.prop == p) return &x;
    return nullptr;
}

Animation::Value valueAt(const Entry& x, double t) {
    if (t < x.start) return x.from;
    if (x.duration <= 0) return x.to;
    double cycles = (t - x.start) / x.duration;
    double total = std::max(1.0, double(x.repeat)) * (x.autoreverse ? 2 : 1);
    if (cycles >= total) return x.to;
    double k = std::floor(cycles);
    float frac = float(cycles - k);
    if (x.autoreverse && (long long)k % 2 == 1) frac = 1 - frac;
    return lerp(x.from, x.to, Animation::ease(x.curve, frac));
}

float bezier(float p1, float p2, float t) {
    float u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

void commit(PendingBlock b) {
    auto& e = engine();
    auto g = std::make_shared<Group>();
    g->completion = std::move(b.completion);
    g->didStop = std::move(b.didStop);
    g->name = b.name;
    g->holdsTouches = !b.options.allowUserInteraction;
    g->seq = ++e.commits;
    bool animate = e.enabled && b.duration > 0 && (!b.changes.empty() || !b.transitions.empty());
    if (!animate) {
        finishGroup(g, true, true);
        return;
    }
    double start = now() + std::max(0.0, b.delay);
    std::vector<std::shared_ptr<Group>> touched;
    for (auto& c : b.changes) {
        Animation::Value from = c.from;
        auto& list = e.entries[c.view];
        auto it = std::find_if(list.begin(), list.end(), [&](const Entry& x) { return x.prop == c.prop; });
        if (it != list.end()) {
            if (b.options.beginFromCurrentState) from = valueAt(*it, now());
            touched.push_back(it->group);
            list.erase(it);
        }
        list.push_back({c.view, c.prop, from, c.to, start, b.duration, b.options.curve, b.options.repeatCount,
                             b.options.autoreverse, g});
    }
    for (auto& [view, kind] : b.transitions) e.transitions.push_back({view, kind, start, b.duration, g});
    settleOrphans(touched);
    if (std::isinf(b.options.repeatCount)) return;  // runs until replaced or removed
    double total = std::max(0.0, b.delay) +
                   b.duration * std::max(1.0, double(b.options.repeatCount)) * (b.options.autoreverse ? 2 : 1);
    g->endUs = toMicros(now()) + toMicros(total);
    std::weak_ptr<Group> weak = g;
    g->timer = platform::MainLoop::main().callAfter(total, [weak] {
        if (auto g = weak.lock()) {
            g->timer = 0;
            finishGroup(g, true, false);
        }
    });
}

}  // namespace

float Animation::ease(AnimationCurve curve, float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    float x1, y1, x2, y2;
    switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: x1 = 0.42f, y1 = 0, x2 = 1, y2 = 1; break;
    case AnimationCurve::EaseOut: x1 = 0, y1 = 0, x2 = 0.58f, y2 = 1; break;
    default: x1 = 0.42f, y1 = 0, x2 = 0.58f, y2 = 1; break;
    }
    // Solve x(s) = t, then read y(s). Newton's method converges in a few steps on these
    // curves (every frame of every animation asks); bisection where the slope is too flat.
    float s = t;
    for (int i = 0; i < 8; ++i) {
        const float error = bezier(x1, x2, s) - t;
        if (std::fabs(error) < 1e-7f) return bezier(y1, y2, s);
        const float u = 1 - s;
        const float slope = 3 * u * u * x1 + 6 * u * s * (x2 - x1) + 3 * s * s * (1 - x2);
        if (std::fabs(slope) < 1e-6f) break;
        s -= error / slope;
        if (s < 0 || s > 1) break;
    }
    float lo = 0, hi = 1;
    for (int i = 0; i < 30; ++i) {
        s = (lo + hi) / 2;
        if (bezier(x1, x2, s) < t) lo = s;
        else hi = s;
    }
    return bezier(y1, y2, s);
}

void Animation::animate(double duration, Block animations, Completion completion) {
    animate(duration, 0, AnimationOptions{}, std::move(animations), std::move(completion));
}

void Animation::animate(double duration, double delay, const AnimationOptions& options, Block animations,
                        Completion completion) {
    auto& e = engine();
    PendingBlock b;
    b.duration = duration;
    b.delay = delay;
    b.options = options;
    b.completion = std::move(completion);
    e.blocks.push_back(std::move(b));
    if (animations) animations();
    PendingBlock done = std::move(e.blocks.back());
    e.blocks.pop_back();
    commit(std::move(done));
}

void Animation::animateFollowing(double duration, AnimationCurve curve, Block animations) {
    auto& e = engine();
    {
        PendingBlock& b = e.blocks.emplace_back();
        b.changes = std::move(e.spareChanges);
        b.changes.clear();
        b.duration = duration;
        b.options.curve = curve;
        b.options.beginFromCurrentState = true;
    }
    if (animations) animations();
    // The usual case (one change) is read where it was recorded: the block is never moved.
    PendingBlock& top = e.blocks.back();
    if (!e.enabled || duration <= 0 || top.changes.size() != 1 || !top.transitions.empty()) {
        PendingBlock done = std::move(top);
        e.blocks.pop_back();
        commit(std::move(done));
        return;
    }
    const Change c = std::move(top.changes.front());
    top.changes.clear();
    e.spareChanges = std::move(top.changes);
    e.blocks.pop_back();
    View* view = c.view;
    const Property prop = c.prop;
    auto& kept = e.following[view];
    if (!kept.second || kept.second->done || kept.first != prop) {
        kept.first = prop;
        kept.second = std::make_shared<Group>();
        kept.second->following = true;
    }
    std::shared_ptr<Group> g = kept.second;
    const double t = now();
    auto& list = e.entries[view];
    auto it = std::find_if(list.begin(), list.end(), [&](const Entry& x) { return x.prop == prop; });
    std::shared_ptr<Group> replaced;
    if (it != list.end() && it->group == g) {
        // Still turning: on from where it shows now.
        it->from = valueAt(*it, t);
        it->to = c.to;
        it->start = t;
        it->duration = duration;
        it->curve = curve;
    } else {
        Animation::Value from = c.from;
        if (it != list.end()) {
            from = valueAt(*it, t);
            replaced = it->group;
            list.erase(it);
        }
        list.push_back({view, prop, from, c.to, t, duration, curve, 0, false, g});
    }
    if (replaced) settleOrphans({replaced});
    // No timer for the end: the entry stays after it, showing its final value (the model's), and
    // counts as running no more (keptTurnEnded). The next turn moves it on; a needle turned at
    // every position would otherwise schedule, fire and free a timer each time.
}

void Animation::transition(View* view, double duration, Transition kind, Block animations, Completion completion) {
    if (animations) performWithoutAnimation(animations);
    auto& e = engine();
    PendingBlock b;
    b.duration = duration;
    b.completion = std::move(completion);
    if (view && kind != Transition::None) b.transitions.push_back({view, kind});
    (void)e;
    commit(std::move(b));
}

void Animation::transition(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration,
                           Transition kind, Completion completion) {
    View* container = from ? from->superview() : nullptr;
    transition(
        container, duration, kind,
        [&] {
            if (!container) return;
            if (to) container->insertSubviewAbove(to, from.get());
            from->removeFromSuperview();
        },
        std::move(completion));
}

void Animation::beginAnimations(const std::string& name) {
    PendingBlock b;
    b.name = name;
    engine().blocks.push_back(std::move(b));
}

#define CURRENT_BLOCK_OR_RETURN \
    auto& e = engine();         \
    if (e.blocks.empty()) return; \
    auto& b = e.blocks.back();

void Animation::setAnimationDuration(double s) { CURRENT_BLOCK_OR_RETURN b.duration = s; }
void Animation::setAnimationDelay(double s) { CURRENT_BLOCK_OR_RETURN b.delay = s; }
void Animation::setAnimationCurve(AnimationCurve c) { CURRENT_BLOCK_OR_RETURN b.options.curve = c; }
void Animation::setAnimationBeginsFromCurrentState(bool on) {
    CURRENT_BLOCK_OR_RETURN b.options.beginFromCurrentState = on;
}
void Animation::setAnimationRepeatCount(float c) { CURRENT_BLOCK_OR_RETURN b.options.repeatCount = c; }
void Animation::setAnimationRepeatAutoreverses(bool on) { CURRENT_BLOCK_OR_RETURN b.options.autoreverse = on; }
void Animation::setAnimationAllowsUserInteraction(bool on) {
    CURRENT_BLOCK_OR_RETURN b.options.allowUserInteraction = on;
}
void Animation::setAnimationTransition(Transition kind, View* view) {
    CURRENT_BLOCK_OR_RETURN if (view && kind != Transition::None) b.transitions.push_back({view, kind});
}
void Animation::setAnimationDidStop(std::function<void(const std::string&, bool)> fn) {
    CURRENT_BLOCK_OR_RETURN b.didStop = std::move(fn);
}
#undef CURRENT_BLOCK_OR_RETURN

void Animation::commitAnimations() {
    auto& e = engine();
    if (e.blocks.empty()) return;
    PendingBlock b = std::move(e.blocks.back());
    e.blocks.pop_back();
    commit(std::move(b));
}

void Animation::setAnimationsEnabled(bool on) { engine().enabled = on; }
bool Animation::areAnimationsEnabled() { return engine().enabled; }

void Animation::performWithoutAnimation(const Block& changes) {
    auto& e = engine();
    ++e.suppressed;
    changes();
    --e.suppressed;
}

bool Animation::isInsideBlock() {
    auto& e = engine();
    return !e.blocks.empty() && e.suppressed == 0;
}

void Animation::removeAll(View* view) {
    auto& e = engine();
    std::vector<std::shared_ptr<Group>> touched;
    if (auto it = e.entries.find(view); it != e.entries.end())
        for (auto& x : it->second) touched.push_back(x.group);
    for (auto& x : e.transitions)
        if (x.view == view) touched.push_back(x.group);
    e.entries.erase(view);
    if (auto k = e.following.find(view); k != e.following.end()) {
        touched.push_back(k->second.second);
        e.following.erase(k);
    }
    e.transitions.erase(std::remove_if(e.transitions.begin(), e.transitions.end(),
                                       [&](const TransitionEntry& x) { return x.view == view; }),
                        e.transitions.end());
    for (auto& b : e.blocks) {
        b.changes.erase(std::remove_if(b.changes.begin(), b.changes.end(), [&](const Change& c) { return c.view == view; }),
                        b.changes.end());
        b.transitions.erase(std::remove_if(b.transitions.begin(), b.transitions.end(),
                                           [&](const auto& t) { return t.first == view; }),
                            b.transitions.end());
    }
    settleOrphans(touched);
}

void Animation::viewDestroyed(View* view) { removeAll(view); }

bool Animation::holdsTouches(const View* view) {
    auto& e = engine();
    if (e.entries.empty() && e.transitions.empty()) return false;
    const double t = now();
    const std::int64_t us = toMicros(t);
    auto holds = [&](const Group& g) { return g.holdsTouches && !g.done && us < g.endUs; };
    if (auto it = e.entries.find(view); it != e.entries.end())
        for (auto& x : it->second)
            if (x.group->following ? x.group->holdsTouches && !keptTurnEnded(x, t) : holds(*x.group)) return true;
    for (auto& x : e.transitions)
        if (x.view == view && holds(*x.group)) return true;
    return false;
}

void Animation::finishDue() {
    auto& e = engine();
    const std::int64_t us = toMicros(now());
    // One at a time in the order their timers would have fired: a completion may end or start others.
    for (std::size_t guard = 0; guard < 100000; ++guard) {
        std::shared_ptr<Group> first;
        auto consider = [&](const std::shared_ptr<Group>& g) {
            if (g->done || g->following || g->endUs > us) return;
            if (!first || g->endUs < first->endUs || (g->endUs == first->endUs && g->seq < first->seq)) first = g;
        };
        for (auto& [v, list] : e.entries)
            for (auto& x : list) consider(x.group);
        for (auto& x : e.transitions) consider(x.group);
        if (!first) return;
        finishGroup(first, true, false);
    }
}

bool Animation::isAnimating(const View* view) {
    auto& e = engine();
    double t = now();
    if (auto it = e.entries.find(view); it != e.entries.end())
        for (auto& x : it->second)
            if (t >= x.start && !keptTurnEnded(x, t)) return true;
    for (auto& x : e.transitions)
        if (x.view == view && t >= x.start) return true;
    return false;
}

Transition Animation::currentTransition(const View* view, float* progress) {
    double t = now();
    for (auto& x : engine().transitions) {
        if (x.view != view || t < x.start) continue;
        if (progress) *progress = x.duration > 0 ? float(std::min(1.0, (t - x.start) / x.duration)) : 1;
        return x.kind;
    }
    return Transition::None;
}

void Animation::resetAll() {
    auto& e = engine();
    for (auto& [v, list] : e.entries)
        for (auto& x : list) x.group->done = true;
    for (auto& x : e.transitions) x.group->done = true;
    // A released completion block can hold the last owner of a view, whose destructor calls
    // back into the engine: empty the engine first, let the old contents die afterwards.
    auto entries = std::exchange(e.entries, {});
    for (auto& [v, kept] : e.following) kept.second->done = true;
    auto transitions = std::exchange(e.transitions, {});
    auto blocks = std::exchange(e.blocks, {});
    auto following = std::exchange(e.following, {});
    e.suppressed = 0;
    e.enabled = true;
}

std::size_t Animation::runningCount() { return engine().entryCount(now()) + engine().transitions.size(); }

void Animation::willChange(View* view, Property p, const Value& from, const Value& to) {
    if (!isInsideBlock()) {
        // A change outside any block stops an animation of that property.
        auto& e = engine();
        auto vit = e.entries.find(view);
        if (vit == e.entries.end()) return;
        auto& list = vit->second;
        auto it = std::find_if(list.begin(), list.end(), [&](const Entry& x) { return x.prop == p; });
        if (it != list.end()) {
            auto g = it->group;
            list.erase(it);
            if (list.empty()) e.entries.erase(vit);
            settleOrphans({g});
        }
        return;
    }
    auto& changes = engine().blocks.back().changes;
    for (auto& c : changes)
        if (c.view == view && c.prop == p) {
            c.to = to;  // the first old value and the last new value
            return;
        }
    changes.push_back({view, p, from, to});
}

bool Animation::presentation(const View* view, Property p, Value* out) {
    const Entry* x = findEntry(view, p);
    if (!x) return false;
    const double t = now();
    if (keptTurnEnded(*x, t)) return false;  // at rest: the model value shows
    *out = valueAt(*x, t);
    return true;
}

}  // namespace ui
