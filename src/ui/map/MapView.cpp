/*
 * Shows a map region as three stacked layers: tiles, overlay pictures and annotation views, with
 * the legal mark and a note above them. The centre and the zoom scale are the shared state; every
 * region change ends in applyRegion, which places the annotations and asks the layers to redraw.
 * An animated change has no stepping timer of its own: reading the region brings it up to the
 * current time, and one timer ends it. Overlay pictures are drawn on background threads, but their
 * records are touched only on the main thread.
 */
#include "ui/map/MapView.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/SerialQueue.h"
#include "ui/Animation.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/GraphicsContext.h"
#include "ui/OffscreenImage.h"
#include "ui/Screen.h"
#include "ui/TextLayout.h"
#include "ui/TextMeasurer.h"
#include "ui/map/MapMarkViews.h"

namespace ui {

namespace {

constexpr double kAnimationFrame = 1.0 / 60;  // s between steps of an animated region change
// 16667 microseconds after rounding. Steps are counted in this whole number, so step times do not
// drift from the loop's timers.
const std::int64_t kAnimationFrameUs = std::llround(kAnimationFrame * 1e6);  // as the loop's timers count it
constexpr int kDrawingThreadNice = 5;
// Overlay pictures of lower zoom levels searched while one of the current level is drawn.
constexpr int kOverlayStandInLevels = 2;

// The call-out of a selected annotation.
constexpr float kCalloutPadding = 8;
constexpr float kCalloutGap = 4;
constexpr float kCalloutTitleSize = 14;
constexpr float kCalloutSubtitleSize = 12;
// The note while a map type has no tiles of its own: beside the legal mark (whose place the
// map's owner keeps clear of its own bars and buttons), within the map's width.
constexpr float kNoteGap = 4;           // from the legal mark
constexpr float kNoteMargin = 4;        // from the map's sides
constexpr float kNoteHeight = 22;       // of one line at the full size
constexpr float kNotePadding = 10;
constexpr float kNoteLinePadding = 3;   // above and below wrapped lines
constexpr float kNoteFontSize = 11;
constexpr float kNoteMinimumFontSize = 8;
constexpr int kNoteMaxLines = 3;
constexpr float kNoteMinimumWidth = 120;
// A narrower map (the ride detail's thumbnail) would be mostly covered by the note: it shows none,
// as it shows no hint that the internet cannot be reached.
constexpr float kNoteMinimumMapWidth = 150;

float easeInOut(double t) { return Animation::ease(AnimationCurve::EaseInOut, static_cast<float>(std::clamp(t, 0.0, 1.0))); }

// Drawing threads run below the main thread's priority: a picture may come a little later, a
// touch or a live position must not.
void yieldToTheMainThread() {
    // One flag per thread, so each drawing thread lowers itself once, at its first picture.
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kDrawingThreadNice);
}

// The drawing threads of overlay pictures, shared by every map.
platform::OperationQueue& overlayDrawingQueue() {
    static platform::OperationQueue* queue = [] {
        auto* q = new platform::OperationQueue(2);  // never released
        // A drawing still running when the process ends would paint with Qt's globals gone.
        std::atexit([] {
            // Cancelled first, so that the wait below is for drawings already running and not for
            // the whole queue.
            overlayDrawingQueue().cancelAll();
            overlayDrawingQueue().waitUntilAllFinished();
        });
        return q;
    }();
    return *queue;
}

class CalloutView : public View {
public:
    CalloutView(std::string title, std::string subtitle) : title_(std::move(title)), subtitle_(std::move(subtitle)) {
        const TextMeasurer& m = TextMeasurer::current();
        const float width = std::max(m.width(title_, Font::bold(kCalloutTitleSize)),
                                     subtitle_.empty() ? 0.0f : m.width(subtitle_, Font::system(kCalloutSubtitleSize)));
        float height = m.lineHeight(Font::bold(kCalloutTitleSize));
        if (!subtitle_.empty()) height += m.lineHeight(Font::system(kCalloutSubtitleSize));
        // One kCalloutPadding of extra height is split into half above and half below the text,
        // which is why draw() starts at kCalloutPadding / 2.
        setBounds(Rect(0, 0, std::ceil(width + 2 * kCalloutPadding), std::ceil(height + kCalloutPadding)));
        setBackgroundColor(Color(0.1f, 0.1f, 0.1f, 0.85f));
        setCornerRadius(6);
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "MapCalloutView"; }
    void draw(GraphicsContext& ctx, const Rect&) override {
        const float titleHeight = TextMeasurer::current().lineHeight(Font::bold(kCalloutTitleSize));
        ctx.drawText(title_, Point{kCalloutPadding, kCalloutPadding / 2}, Font::bold(kCalloutTitleSize), Color::white());
        if (!subtitle_.empty())
            ctx.drawText(subtitle_, Point{kCalloutPadding, kCalloutPadding / 2 + titleHeight}, Font::system(kCalloutSubtitleSize),
                         Color::white(0.85f, 1.0f));
    }

private:
    std::string title_, subtitle_;
};

}  // namespace

// ---- the layers of the view tree ----

class MapView::ContentView : public View {
public:
    ContentView() { setAutoresizingMask(FlexibleWidth | FlexibleHeight); }
    std::string className() const override { return "MapContentView"; }
};

class MapView::TileView : public View {
public:
    explicit TileView(MapView& map) : map_(map) {
        setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        setBackgroundColor(MapTileLayer::groundColor());
    }
    std::string className() const override { return "MapTileView"; }
    void draw(GraphicsContext& ctx, const Rect&) override {
        const MapRect visible = map_.visibleMapRect();  // first: it brings a running animation up to now
        map_.tiles_.paint(ctx, visible, map_.zoomScale_);
    }

private:
    MapView& map_;
};

// Pictures of the overlays in tiles of the world, drawn on the drawing threads.
struct MapView::OverlayPictures {
    // The view's address is part of the key. Pictures must be forgotten before their view is
    // released, or a new view at the same address would find them.
    struct Key {
        const MapOverlayView* view;
        int z, x, y;
        auto operator<=>(const Key&) const = default;
    };
    struct Picture {
        Image image;
        // Zero means that no generation has been given yet; nextGeneration() starts at 1.
        std::uint64_t wanted = 0;  // the generation the picture must show
        std::uint64_t shows = 0;   // the generation it shows
        bool drawing = false;
        std::uint64_t lastUse = 0;
    };
    std::map<Key, Picture> pictures;
    std::size_t jobs = 0;
    std::uint64_t useClock = 0;
    std::function<void()> changed;

    // One counter for all maps and pictures, so a number is never given twice. A drawing that
    // comes back for a picture dropped and made anew in the meantime cannot pass for the current
    // one.
    static std::uint64_t nextGeneration() {
        static std::atomic<std::uint64_t> generation{0};
        return ++generation;
    }
    static MapRect rectOf(const Key& k) {
        // At level 2 a side is a quarter of the world, so x 3 starts at three quarters of its
        // width.
        const double side = kMapWorldSize / std::exp2(k.z);
        return {k.x * side, k.y * side, side, side};
    }
    // Drops the least used pictures over the limit; never one used since `keepFrom` (the
    // pictures on screen), so a map showing more than the limit does not draw them in circles.
    void evict(std::uint64_t keepFrom) {
        if (pictures.size() <= kMaxOverlayTiles) return;
        std::vector<std::pair<std::uint64_t, Key>> idle;
        for (const auto& [key, p] : pictures)
            if (!p.drawing && p.lastUse < keepFrom) idle.emplace_back(p.lastUse, key);
        std::sort(idle.begin(), idle.end());
        for (const auto& [use, key] : idle) {
            if (pictures.size() <= kMaxOverlayTiles) break;
            pictures.erase(key);
        }
    }
    void forget(const MapOverlayView* view) {
        // A drawing under way for the view is not stopped: it holds the view alive, finds no
        // picture on its return and only gives back its job.
        for (auto it = pictures.begin(); it != pictures.end();) it = it->first.view == view ? pictures.erase(it) : std::next(it);
    }
};

class MapView::OverlayLayerView : public View {
public:
    explicit OverlayLayerView(MapView& map) : map_(map) {
        setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        setBackgroundColor(std::nullopt);
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "MapOverlayLayerView"; }

    void draw(GraphicsContext& ctx, const Rect&) override {
        if (OffscreenImage::available())
            drawPictures(&ctx);
        else
            drawDirectly(ctx);
    }
    // Without a context: only asks for the pictures the map shows.
    void drawPictures(GraphicsContext* ctx) {
        const MapRect visible = map_.visibleMapRect();
        const double zs = map_.zoomScale_;
        if (visible.isNull() || !(zs > 0)) return;
        // Pictures exist for whole levels only; between two levels the nearest one's pictures are
        // stretched or shrunk to the screen.
        const int level = std::clamp(static_cast<int>(std::lround(zoomLevelForZoomScale(zs))), 0, kMaxZoomLevel);
        auto& pics = *map_.pictures_;
        // The first use number this pass will hand out. With the clock at 40 it is 41, so every
        // picture touched below has 41 or more and evict() spares it.
        const std::uint64_t frame = pics.useClock + 1;
        for (const auto& overlay : map_.overlays_) {
            auto view = map_.viewForOverlay(overlay);
            if (!view) continue;
            const MapRect area = mapRectIntersection(visible, overlay->boundingMapRect());
            if (area.isNull()) continue;
            forEachTile(area, level, [&](int x, int y) {
                const OverlayPictures::Key key{view.get(), level, x, y};
                // Makes an empty picture when there is none. The reference stays good during the
                // walk, since std::map does not move its entries and nothing is erased before
                // evict().
                auto& picture = pics.pictures[key];
                // A new picture gets a generation here, which differs from its shows of 0 and so
                // makes the next test start a drawing.
                if (picture.wanted == 0) picture.wanted = OverlayPictures::nextGeneration();
                picture.lastUse = ++pics.useClock;
                // Pictures over the job limit are left for later: each finished job calls changed,
                // which redraws the layer and comes through here again.
                if (picture.shows != picture.wanted && !picture.drawing && pics.jobs < kMaxOverlayJobs)
                    startDrawing(view, overlay->boundingMapRect(), key, picture);
                if (!ctx) return;
                if (!picture.image.isNull()) {
                    ctx->drawImage(picture.image, screenRect(OverlayPictures::rectOf(key), visible, zs));
                } else {
                    drawStandIn(*ctx, key, visible, zs);
                }
            });
        }
        pics.evict(frame);
    }

private:
    template <class Fn>
    static void forEachTile(const MapRect& area, int level, Fn&& fn) {
        const int n = 1 << level;
        const double side = kMapWorldSize / n;
        // The same walk as the tile layer's, with indexes held within the world: 0 to n - 1.
        const int x0 = std::max(0, static_cast<int>(std::floor(area.minX() / side)));
        const int x1 = std::min(n - 1, static_cast<int>(std::floor(area.maxX() / side)));
        const int y0 = std::max(0, static_cast<int>(std::floor(area.minY() / side)));
        const int y1 = std::min(n - 1, static_cast<int>(std::floor(area.maxY() / side)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) fn(x, y);
    }
    static Rect screenRect(const MapRect& r, const MapRect& visible, double zs) {
        return Rect(static_cast<float>((r.minX() - visible.minX()) * zs), static_cast<float>((r.minY() - visible.minY()) * zs),
                    static_cast<float>(r.size.width * zs), static_cast<float>(r.size.height * zs));
    }

    // A picture of a lower level, cut to the tile, while the tile's own is being drawn.
    void drawStandIn(GraphicsContext& ctx, const OverlayPictures::Key& key, const MapRect& visible, double zs) {
        auto& pics = *map_.pictures_;
        for (int k = 1; k <= kOverlayStandInLevels && key.z - k >= 0; ++k) {
            // Halving the indexes k times gives the picture that covers this tile: x 13 lies in x
            // 6 one level down and in x 3 two levels down.
            auto it = pics.pictures.find({key.view, key.z - k, key.x >> k, key.y >> k});
            if (it == pics.pictures.end() || it->second.image.isNull()) continue;
            it->second.lastUse = ++pics.useClock;
            ctx.save();
            // The lower picture covers more than this tile, and without the clip it would paint
            // over neighbours that already have their own.
            ctx.clipToRect(screenRect(OverlayPictures::rectOf(key), visible, zs));
            ctx.drawImage(it->second.image, screenRect(OverlayPictures::rectOf(it->first), visible, zs));
            ctx.restore();
            return;
        }
    }

    void startDrawing(const std::shared_ptr<MapOverlayView>& view, const MapRect& bounds, const OverlayPictures::Key& key,
                      OverlayPictures::Picture& picture) {
        auto& pics = *map_.pictures_;
        picture.drawing = true;
        ++pics.jobs;
        // Taken now, so that a redraw request arriving during the drawing is noticed: it raises
        // wanted, and the numbers no longer match.
        const std::uint64_t generation = picture.wanted;
        const MapRect tile = OverlayPictures::rectOf(key);
        const double zoomScale = zoomScaleForZoomLevel(key.z);
        const float scale = Screen::main().scale();
        // Weak, so that a drawing does not keep a closed map's pictures alive. The view is
        // captured as a shared pointer, so it outlives its removal from the map until the drawing
        // is done.
        std::weak_ptr<OverlayPictures> weak = map_.pictures_;
        overlayDrawingQueue().add([view, bounds, key, tile, zoomScale, scale, generation, weak] {
            if (weak.expired()) return;
            yieldToTheMainThread();
            const Size size{static_cast<float>(kOverlayTileSize), static_cast<float>(kOverlayTileSize)};
            Image image = OffscreenImage::draw(size, scale, [&](GraphicsContext& ctx) {
                // The overlay is drawn only within its bounding rectangle.
                const MapRect inside = mapRectIntersection(tile, bounds);
                if (inside.isNull()) return;
                // Scaled before clipping, so the clip rectangle is given in map points from the
                // tile's corner, the same units the view draws in.
                ctx.scale(static_cast<float>(zoomScale), static_cast<float>(zoomScale));
                ctx.clipToRect(Rect(static_cast<float>(inside.minX() - tile.minX()), static_cast<float>(inside.minY() - tile.minY()),
                                    static_cast<float>(inside.size.width), static_cast<float>(inside.size.height)));
                // The picture's zero is the tile's corner, so the view must measure from there.
                // The origin holds on this thread until the drawing closure ends.
                const MapOverlayView::DrawingOrigin origin(tile.origin);
                // The view is given the whole tile, even where the bounding rectangle covers only
                // part of it; the clip holds the drawing inside.
                view->drawMapRectZoomScaleInContext(tile, zoomScale, ctx);
            });
            // The records belong to the main thread, so the finished image is handed over there
            // rather than stored from the drawing thread.
            platform::MainLoop::main().post([weak, key, generation, image = std::move(image)] {
                auto pics = weak.lock();
                if (!pics) return;
                // Given back before the picture is looked up, since a picture forgotten meanwhile
                // also took a job; otherwise the limit would fill up with jobs that are over.
                --pics->jobs;
                auto it = pics->pictures.find(key);
                if (it == pics->pictures.end()) return;
                it->second.drawing = false;
                // A picture overtaken by a redraw request still stands in until its successor.
                if (it->second.wanted == generation || it->second.image.isNull()) it->second.image = image;
                // If drawing began for generation 7 and a request has since set wanted to 9, shows
                // stays behind, and the redraw asked for below starts the drawing for 9.
                if (it->second.wanted == generation) it->second.shows = generation;
                if (pics->changed) pics->changed();
            });
        });
    }

    // Used where no offscreen image can be made: the views draw straight into the layer at each
    // paint, on the thread that paints, with no pictures kept.
    void drawDirectly(GraphicsContext& ctx) {
        const MapRect visible = map_.visibleMapRect();
        const double zs = map_.zoomScale_;
        if (visible.isNull() || !(zs > 0)) return;
        for (const auto& overlay : map_.overlays_) {
            auto view = map_.viewForOverlay(overlay);
            if (!view) continue;
            const MapRect area = mapRectIntersection(visible, overlay->boundingMapRect());
            if (area.isNull()) continue;
            ctx.save();
            ctx.clipToRect(screenRect(area, visible, zs));
            ctx.scale(static_cast<float>(zs), static_cast<float>(zs));
            // Here the context's zero is the map's top left corner, so coordinates are measured
            // from the visible rectangle and not from a tile.
            const MapOverlayView::DrawingOrigin origin(visible.origin);
            view->drawMapRectZoomScaleInContext(area, zs, ctx);
            ctx.restore();
        }
    }

    MapView& map_;
};

// ---- construction ----

MapView::MapView(const Rect& frame, platform::TileLoader& loader)
    : View(frame), tiles_(loader), pictures_(std::make_shared<OverlayPictures>()) {
    setClipsToBounds(true);
    setBackgroundColor(MapTileLayer::groundColor());
    setAutoresizesSubviews(true);
    // The standard type gets no note, because it is the one the others fall back to.
    notes_[index(MapType::Satellite)] = "Satellite images are not set up: showing the standard map";
    notes_[index(MapType::Hybrid)] = "Hybrid images are not set up: showing the standard map";

    content_ = std::make_shared<ContentView>();
    content_->setFrame(Rect({0, 0}, bounds().size));
    tileView_ = std::make_shared<TileView>(*this);
    tileView_->setFrame(Rect({0, 0}, bounds().size));
    overlayLayer_ = std::make_shared<OverlayLayerView>(*this);
    overlayLayer_->setFrame(Rect({0, 0}, bounds().size));
    annotationContainer_ = std::make_shared<View>(Rect({0, 0}, bounds().size));
    annotationContainer_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    annotationContainer_->setBackgroundColor(std::nullopt);
    annotationContainer_->setOpaque(false);
    placement_.setContainer(annotationContainer_.get());
    // Added from the bottom up: tiles, then overlays, then annotations. The legal mark and the
    // note are added to the map itself after content_, so they lie above all three.
    content_->addSubview(tileView_);
    content_->addSubview(overlayLayer_);
    content_->addSubview(annotationContainer_);
    addSubview(content_);

    attribution_ = MapLegalMark::make();
    addSubview(attribution_);

    note_ = std::make_shared<View>();
    note_->setBackgroundColor(Color::white(0.0f, 0.65f));
    note_->setCornerRadius(kNoteHeight / 2);
    note_->setUserInteractionEnabled(false);
    noteLabel_ = std::make_shared<Label>();
    noteLabel_->setFont(Font::system(kNoteFontSize));
    noteLabel_->setTextColor(Color::white());
    noteLabel_->setBackgroundColor(Color::clear());
    noteLabel_->setTextAlignment(TextAlignment::Center);
    note_->addSubview(noteLabel_);
    note_->setHidden(true);
    addSubview(note_);

    // Both handlers capture this map, so the destructor takes them away again.
    tiles_.setChangeHandler([this] { tileView_->setNeedsDisplay(); });
    pictures_->changed = [this] { overlayLayer_->setNeedsDisplay(); };

    // The whole world across the map's width, centred, until told otherwise.
    zoomScale_ = clampedZoomScale(0);
    center_ = clampedCenter({kMapWorldSize / 2, kMapWorldSize / 2}, zoomScale_);

    addGestureRecognizer(std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& g) { panGesture(static_cast<PanGestureRecognizer&>(g)); }));
    auto doubleTap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended) zoomInAt(g.locationInView(this), true);
    });
    doubleTap->setNumberOfTapsRequired(2);
    addGestureRecognizer(doubleTap);
    addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended) tapAt(g.locationInView(this));
    }));
    // Comes last because it uses the tile view, the legal mark and the note's label, which must
    // all exist by then.
    applyTileSource();
}

MapView::~MapView() {
    // Drops the animation's end timer and its frame timer, both registered with this map as their
    // owner.
    platform::MainLoop::main().cancelAll(this);
    // A view can live on with the delegate or in a drawing under way, and it holds its target as a
    // plain pointer.
    for (auto& [overlay, view] : overlayViews_) view->setDisplayTarget(nullptr);
    pictures_->changed = nullptr;
    tiles_.setChangeHandler(nullptr);
}

// ---- map types ----

void MapView::setMapType(MapType type) {
    if (type == mapType_) return;
    mapType_ = type;
    applyTileSource();
}

void MapView::setTileSource(MapType type, const platform::TileSource& source) {
    sources_[index(type)] = source;
    // Applied whichever type was set, since the standard source may be on show in place of a
    // missing one.
    applyTileSource();
}

void MapView::setMissingSourceNote(MapType type, std::string text) {
    notes_[index(type)] = std::move(text);
    applyTileSource();
}

void MapView::setMissingSourceNoteKeepClear(std::optional<Rect> strip) {
    if (strip == noteKeepClear_) return;
    noteKeepClear_ = strip;
    placeMissingSourceNote();
}

bool MapView::showsMissingSourceNote() const { return !note_->isHidden(); }

void MapView::applyTileSource() {
    const platform::TileSource& own = sources_[index(mapType_)];
    // Only a type other than the standard one falls back; without a valid standard source the tile
    // layer paints just its grid.
    const bool fallBack = mapType_ != MapType::Standard && !own.isValid();
    const platform::TileSource& shown = fallBack ? sources_[index(MapType::Standard)] : own;
    // The layer ignores a source equal to its present one, so calling this for a changed note
    // keeps the loaded tiles.
    tiles_.setSource(shown);
    tileView_->setNeedsDisplay();

    // The legal mark keeps its place (the edges it lies nearest to, at the margin it has from
    // them); its size follows the text, within the width that margin leaves on both sides, as
    // its owner fitted it.
    const Rect was = attribution_->frame();
    attribution_->setText(shown.attribution.empty() ? std::string("Legal") : shown.attribution);
    // In a map 320 wide, a mark from 250 to 314 has its middle at 282 and so belongs to the right
    // side. Its margin is 6, and the new text may be 308 wide.
    const bool right = was.midX() > bounds().width() / 2;
    const float margin = was.size == Size{} ? kLegalMarkLeft : std::max(0.0f, right ? bounds().width() - was.maxX() : was.x());
    MapLegalMark::fit(*attribution_, bounds().width() - 2 * margin);
    const Size size = attribution_->frame().size;
    if (was.size == Size{}) {
        attribution_->setFrame(Rect(Point{kLegalMarkLeft, bounds().height() - size.height - kLegalMarkBottom}, size));
    } else {
        // The edge on the mark's own side stays where it was and the other one moves with the
        // text's length.
        const float x = right ? was.maxX() - size.width : was.x();
        const float y = was.midY() > bounds().height() / 2 ? was.maxY() - size.height : was.y();
        attribution_->setFrame(Rect(Point{x, y}, size));
    }

    // Set before the note is updated, because placing it measures the label's text.
    if (fallBack) noteLabel_->setText(notes_[index(mapType_)]);
    updateMissingSourceNote();
}

void MapView::updateMissingSourceNote() {
    if (!note_) return;
    const bool fallBack = mapType_ != MapType::Standard && !sources_[index(mapType_)].isValid();
    // Worked out again when the bounds change, so the note comes and goes as the map passes the
    // minimum width.
    note_->setHidden(!fallBack || bounds().width() < kNoteMinimumMapWidth);
    placeMissingSourceNote();
}

void MapView::placeMissingSourceNote() {
    // A hidden note is not measured; it is placed when it is shown, since hiding is decided just
    // before placing.
    if (!note_ || note_->isHidden()) return;
    const TextMeasurer& m = TextMeasurer::current();
    const std::string& text = noteLabel_->text();
    // The column of the legal mark, which the owner keeps clear, is the note's too: as wide as
    // the mark (or kNoteMinimumWidth), on the mark's side of the map.
    const Rect mark = attribution_->frame();
    const float full = std::max(0.0f, bounds().width() - 2 * kNoteMargin);
    // In a map 320 wide, full is 312. A mark 60 wide gives room for 120, the minimum; a mark 200
    // wide gives 200.
    const float room = std::min(full, std::max(mark.width(), kNoteMinimumWidth));
    // One line at the full size where it fits; else wrapped, and smaller until it fits.
    Font font = Font::system(kNoteFontSize);
    float width = std::ceil(m.width(text, font)) + 2 * kNotePadding;
    float height = kNoteHeight;
    int lines = 1;
    if (width > room) {
        const float inner = std::max(1.0f, room - 2 * kNotePadding);
        // Tries 11, 10, 9 and 8 points and stops at the first size that needs no more than three
        // lines, or at 8 in any case.
        for (float size = kNoteFontSize;; size -= 1) {
            font = Font::system(size);
            const Size fits = measureText(text, font, {inner, 0}, LineBreakMode::WordWrap);
            // The line count comes from the measured height divided by the height of one line,
            // rounded to absorb fractions.
            lines = std::max(1, static_cast<int>(std::lround(fits.height / m.lineHeight(font))));
            width = std::min(room, std::ceil(fits.width) + 2 * kNotePadding);
            if (lines <= kNoteMaxLines || size <= kNoteMinimumFontSize) break;
        }
        // At the smallest size the text may still need more lines; the label and the height are
        // then held to three.
        lines = std::min(lines, kNoteMaxLines);
        height = std::ceil(lines * m.lineHeight(font)) + 2 * kNoteLinePadding;
    }
    noteLabel_->setFont(font);
    noteLabel_->setNumberOfLines(lines);
    const bool markAtTop = mark.midY() < bounds().height() / 2;
    // The note grows away from the nearer edge of the map: below a mark in the upper half, above
    // one in the lower half.
    float y = markAtTop ? mark.maxY() + kNoteGap : mark.y() - kNoteGap - height;
    // Tested over the map's whole width, so a strip at the same height counts even if it lies
    // beside the note. The note then moves past the strip, further from the mark.
    if (noteKeepClear_ && Rect(0, y, bounds().width(), height).intersects(*noteKeepClear_))
        y = markAtTop ? noteKeepClear_->maxY() + kNoteGap : noteKeepClear_->y() - kNoteGap - height;
    // The inner maximum keeps the upper limit from falling below zero in a map lower than the
    // note, as std::clamp needs ordered limits.
    y = std::clamp(y, 0.0f, std::max(0.0f, bounds().height() - height));
    const float middle = bounds().width() / 2;
    // A mark within kNoteMargin of the middle counts as centred and gets a centred note; otherwise
    // the note shares the mark's outer edge.
    float x = mark.midX() < middle - kNoteMargin   ? mark.x()
              : mark.midX() > middle + kNoteMargin ? mark.maxX() - width
                                                   : middle - width / 2;
    x = std::clamp(x, kNoteMargin, std::max(kNoteMargin, bounds().width() - kNoteMargin - width));
    // Half the height of a one-line note at most, so a wrapped note keeps the same corners instead
    // of becoming a large oval.
    note_->setCornerRadius(std::min(height, kNoteHeight) / 2);
    note_->setFrame(Rect(std::floor(x), std::floor(y), width, height));
    noteLabel_->setFrame(Rect(0, 0, width, height));
}

// ---- the region ----

MapRect MapView::visibleMapRect() const {
    // Must come before the members are read: it may move center_ and zoomScale_. Code that uses
    // zoomScale_ with this rectangle has to call this first, so that both are of the same step.
    syncAnimation();
    if (!(zoomScale_ > 0)) return mapRectNull();
    const double w = bounds().width() / zoomScale_;
    const double h = bounds().height() / zoomScale_;
    return {center_.x - w / 2, center_.y - h / 2, w, h};
}

double MapView::clampedZoomScale(double zoomScale) const {
    // The world never gets smaller than the map's larger side.
    const double fit = std::max<double>(std::max(bounds().width(), bounds().height()), 1.0) / kMapWorldSize;
    // A scale of 0 comes out as the one that spreads the world over the map's larger side, which
    // the constructor relies on.
    return std::clamp(zoomScale, fit, zoomScaleForZoomLevel(kMaxZoomLevel));
}

MapPoint MapView::clampedCenter(MapPoint c, double zoomScale) const {
    // Divides by the scale, so callers pass one that clampedZoomScale has already put in range.
    const double halfW = bounds().width() / zoomScale / 2;
    const double halfH = bounds().height() / zoomScale / 2;
    auto clampAxis = [](double v, double half) {
        // Where the world just fits or is smaller than the view, the centre is fixed to the
        // middle. Otherwise, with a quarter of the world as half the view, it may lie between one
        // and three quarters.
        return half * 2 >= kMapWorldSize ? kMapWorldSize / 2 : std::clamp(v, half, kMapWorldSize - half);
    };
    return {clampAxis(c.x, halfW), clampAxis(c.y, halfH)};
}

LocationCoordinate2D MapView::centerCoordinate() const {
    syncAnimation();
    return coordinateForMapPoint(center_);
}

double MapView::zoomScale() const {
    syncAnimation();
    return zoomScale_;
}

CoordinateRegion MapView::region() const { return coordinateRegionForMapRect(visibleMapRect()); }

double MapView::zoomScaleShowing(const MapSize& size) const {
    // A side without extent sets no limit of its own and gives the largest scale.
    const double zx = size.width > 0 ? bounds().width() / size.width : zoomScaleForZoomLevel(kMaxZoomLevel);
    const double zy = size.height > 0 ? bounds().height() / size.height : zoomScaleForZoomLevel(kMaxZoomLevel);
    // The smaller scale shows both sides whole. For a map of 300 by 200 and a size of 600 by 100
    // the scales are 0.5 and 2, and 0.5 is taken.
    return std::min(zx, zy);
}

void MapView::setVisibleMapRect(const MapRect& rect, bool animated) {
    // The centre is kept and the rectangle's shape is not: the map shows more on the side where
    // its own shape is longer.
    if (!rect.isNull()) changeRegion({rect.midX(), rect.midY()}, zoomScaleShowing(rect.size), animated);
}

void MapView::setRegion(const CoordinateRegion& region, bool animated) {
    // The region's centre stays the map's centre (the projection is not linear in latitude).
    changeRegion(mapPointForCoordinate(region.center), zoomScaleShowing(mapRectForCoordinateRegion(region).size), animated);
}

void MapView::setCenterCoordinate(const LocationCoordinate2D& center, bool animated) {
    changeRegion(mapPointForCoordinate(center), zoomScale_, animated);
}

void MapView::changeRegion(MapPoint center, double zoomScale, bool animated) {
    // Ends a running change first, so its end is reported before the new one begins, and the
    // comparison below is with the region it reached.
    finishAnimation();
    // The scale is limited first, since the centre's limits depend on it.
    zoomScale = clampedZoomScale(zoomScale);
    center = clampedCenter(center, zoomScale);
    if (center == center_ && zoomScale == zoomScale_) return;  // nothing changes, nothing to report
    if (delegate_) delegate_->mapViewRegionWillChangeAnimated(*this, animated);
    if (!animated) {
        applyRegion(center, zoomScale);
        if (delegate_) delegate_->mapViewRegionDidChangeAnimated(*this, false);
        return;
    }
    auto& loop = platform::MainLoop::main();
    animation_ = {};
    animation_.running = true;
    animation_.fromCenter = center_;
    animation_.toCenter = center;
    // Levels and not scales are interpolated, so a zoom looks even: halfway from level 10 to level
    // 12 is level 11.
    animation_.fromLevel = zoomLevelForZoomScale(zoomScale_);
    animation_.toLevel = zoomLevelForZoomScale(zoomScale);
    animation_.start = loop.now();
    animation_.startUs = std::llround(animation_.start * 1e6);
    // Steps fall on the frames from the start; the first that reaches the duration ends it.
    // Counted from a step short of the end by a whole frame: the progress there is below 1 by
    // far more than the start's rounding to a microsecond.
    animation_.lastStep = std::max<std::int64_t>(1, static_cast<std::int64_t>(kAnimationDuration * 1e6 / static_cast<double>(kAnimationFrameUs)) - 1);
    while (animationProgress(animation_.lastStep) < 1) ++animation_.lastStep;
    // If the duration were 0.3 s, steps of 16667 microseconds would give 17 whole ones; the count
    // starts at 16 and stops at 18, the first to reach 300000. The timer runs even when the map is
    // not painted, so the end is always reported unless another change ends it sooner.
    animation_.timer = loop.callAfter(static_cast<double>(animation_.lastStep * kAnimationFrameUs) / 1e6, this, [this] {
        animation_.timer = 0;
        finishAnimation();
    });
    setNeedsLayout();  // a frame to show it
}

double MapView::animationProgress(std::int64_t step) const {
    // Built from whole microseconds as the timers are, so the progress of a step is the same each
    // time it is worked out.
    const double at = static_cast<double>(animation_.startUs + step * kAnimationFrameUs) / 1e6;
    return (at - animation_.start) / kAnimationDuration;
}

void MapView::syncAnimation() const {
    if (!animation_.running) return;
    const std::int64_t nowUs = std::llround(platform::MainLoop::main().now() * 1e6);
    // The last step is the timer's: it also reports the end.
    const std::int64_t step = std::min((nowUs - animation_.startUs) / kAnimationFrameUs, animation_.lastStep - 1);
    // Makes repeated reads within one frame cheap, and ends the recursion when placing the
    // annotations reads the region again.
    if (step <= animation_.appliedStep) return;
    // Reading the region is const for callers, yet it must bring the animation up to date.
    const_cast<MapView*>(this)->applyAnimationStep(step);
}

void MapView::applyAnimationStep(std::int64_t step) {
    animation_.appliedStep = step;  // before placing: placing reads the region again
    const double f = easeInOut(animationProgress(step));
    const MapPoint c{animation_.fromCenter.x + (animation_.toCenter.x - animation_.fromCenter.x) * f,
                     animation_.fromCenter.y + (animation_.toCenter.y - animation_.fromCenter.y) * f};
    // Works from the start and end values and not from the last step, so rounding does not add up
    // over the steps.
    applyRegion(c, zoomScaleForZoomLevel(animation_.fromLevel + (animation_.toLevel - animation_.fromLevel) * f));
}

void MapView::finishAnimation() {
    if (!animation_.running) return;
    // Cleared before the region is applied, because applying it reads the region, and
    // syncAnimation must then leave the final values alone.
    animation_.running = false;
    auto& loop = platform::MainLoop::main();
    // Zero when the timer itself called this, as it clears its number first.
    if (animation_.timer) loop.cancel(animation_.timer);
    if (animation_.frame) loop.cancel(animation_.frame);
    animation_.timer = animation_.frame = 0;
    applyRegion(animation_.toCenter, zoomScaleForZoomLevel(animation_.toLevel));
    // Told last, when the final region is in place and no timer is left, so the delegate may start
    // another change from here.
    if (delegate_) delegate_->mapViewRegionDidChangeAnimated(*this, true);
}

// Neither limits its values nor reports to the delegate: callers pass a region already in range
// and make the reports themselves.
void MapView::applyRegion(MapPoint center, double zoomScale) {
    center_ = center;
    zoomScale_ = zoomScale;
    placeAnnotationViews();
    tileView_->setNeedsDisplay();
    overlayLayer_->setNeedsDisplay();
}

void MapView::setBounds(const Rect& b) {
    // Brings the region up to now while the old size still holds.
    syncAnimation();
    View::setBounds(b);
    if (!tileView_) return;  // still being made
    // A larger map may need a larger scale to stay filled, and with it the centre's limits change.
    // The delegate is not told of this adjustment.
    zoomScale_ = clampedZoomScale(zoomScale_);
    center_ = clampedCenter(center_, zoomScale_);
    content_->setFrame(Rect({0, 0}, b.size));
    placeAnnotationViews();
    updateMissingSourceNote();
}

void MapView::layoutSubviews() {
    View::layoutSubviews();
    // This is how an animation advances on screen: each layout applies the step that is due, then
    // asks for one more frame.
    syncAnimation();
    placeMissingSourceNote();  // the legal mark may have moved
    placeAnnotationViews();
    // While an animation is painted, the next frame is asked for; unseen, it costs nothing.
    if (animation_.running && !animation_.frame)
        animation_.frame = platform::MainLoop::main().callAfter(kAnimationFrame, this, [this] {
            // Cleared before the layout is asked for, since layoutSubviews requests the next frame
            // only when none is waiting.
            animation_.frame = 0;
            setNeedsLayout();
        });
}

Point MapView::pointForMapPoint(const MapPoint& p) const {
    // Read first because it may change zoomScale_. The subtraction is made in double, so the
    // narrow float holds only the small distance on the screen.
    const MapRect visible = visibleMapRect();
    return {static_cast<float>((p.x - visible.minX()) * zoomScale_), static_cast<float>((p.y - visible.minY()) * zoomScale_)};
}

Point MapView::convertCoordinateToPoint(const LocationCoordinate2D& c) const { return pointForMapPoint(mapPointForCoordinate(c)); }

LocationCoordinate2D MapView::convertPointToCoordinate(Point p) const {
    const MapRect visible = visibleMapRect();
    return coordinateForMapPoint({visible.minX() + p.x / zoomScale_, visible.minY() + p.y / zoomScale_});
}

// ---- interaction ----

void MapView::panBy(Point translation) {
    // The new centre is worked out from center_ and zoomScale_, so a running animation must have
    // reached its end before they are read.
    finishAnimation();
    // Content follows the finger, so the centre goes the other way: at a scale of 2, dragging 10
    // points to the right lowers its x by 5 map points.
    changeRegion({center_.x - translation.x / zoomScale_, center_.y - translation.y / zoomScale_}, zoomScale_, false);
}

void MapView::panGesture(PanGestureRecognizer& pan) {
    switch (pan.state()) {
    case GestureState::Began:
        finishAnimation();
        panning_ = true;
        // Each move is measured from this centre and not from the last one, so limits met at the
        // world's edge do not add up.
        panStartCenter_ = center_;
        if (delegate_) delegate_->mapViewRegionWillChangeAnimated(*this, false);
        break;
    case GestureState::Changed: {
        if (!panning_) break;
        const Point t = pan.translationInView(this);
        // Applied directly and not through changeRegion, which would report a beginning and an end
        // for every small move.
        applyRegion(clampedCenter({panStartCenter_.x - t.x / zoomScale_, panStartCenter_.y - t.y / zoomScale_}, zoomScale_), zoomScale_);
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
        if (!panning_) break;
        panning_ = false;
        // A cancelled pan is reported like an ended one, so each beginning told to the delegate
        // gets its end.
        if (delegate_) delegate_->mapViewRegionDidChangeAnimated(*this, false);
        break;
    default: break;
    }
}

void MapView::zoomInAt(Point point, bool animated) {
    finishAnimation();
    const MapRect visible = visibleMapRect();
    const MapPoint under{visible.minX() + point.x / zoomScale_, visible.minY() + point.y / zoomScale_};
    const double zoomScale = clampedZoomScale(zoomScale_ * 2);
    // With the scale doubled f is 0.5: a point 40 map points from the centre ends up 20 from it,
    // the same distance on the screen. At the largest scale f is 1 and changeRegion finds nothing
    // to do.
    const double f = zoomScale_ / zoomScale;  // the point under the finger stays there
    changeRegion({under.x + (center_.x - under.x) * f, under.y + (center_.y - under.y) * f}, zoomScale, animated);
}

void MapView::tapAt(Point point) {
    syncAnimation();
    const Point inContainer = annotationContainer_->convertPointFrom(point, this);
    // Topmost first, as they are drawn: by z position, then the later added.
    std::vector<View*> views;
    for (const auto& v : annotationContainer_->subviews()) views.push_back(v.get());
    // The sort is stable, so views with equal z positions keep the order they were added in;
    // walking backwards then meets the topmost first.
    std::stable_sort(views.begin(), views.end(), [](View* a, View* b) { return a->zPosition() < b->zPosition(); });
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        const View& v = **it;
        // The call-out is passed over, so a tap on it reaches the annotation beneath it or counts
        // as a tap on the map.
        if (v.isHidden() || &v == callout_.get()) continue;
        if (!v.frame().contains(inContainer)) continue;
        // A subview that belongs to no annotation does not end the search; the views below it are
        // still tried.
        if (auto annotation = annotationForView(&v)) {
            selectAnnotation(annotation, true);
            return;
        }
    }
    // Reached only when no annotation was hit: a tap on the bare map clears the selection.
    if (selected_) deselectAnnotation(selected_, true);
}

// ---- overlays ----

void MapView::addOverlay(const std::shared_ptr<MapOverlay>& overlay) { insertOverlayAtIndex(overlay, overlays_.size()); }

void MapView::insertOverlayAtIndex(const std::shared_ptr<MapOverlay>& overlay, std::size_t at) {
    if (!overlay) return;
    // An overlay already in the map keeps its place; adding it again does not move it.
    if (std::find(overlays_.begin(), overlays_.end(), overlay) != overlays_.end()) return;
    // An index past the end is taken as the end. The order of the list is the drawing order, later
    // ones on top.
    overlays_.insert(overlays_.begin() + static_cast<std::ptrdiff_t>(std::min(at, overlays_.size())), overlay);
    if (!overlayViews_.count(overlay.get())) {
        // Asked for when the overlay is added, so the delegate has to be set before. Without a
        // view the overlay stays in the list but is not drawn.
        std::shared_ptr<MapOverlayView> view = delegate_ ? delegate_->mapViewViewForOverlay(*this, overlay) : nullptr;
        if (view) {
            view->setDisplayTarget(this);
            overlayViews_[overlay.get()] = view;
        }
    }
    overlayLayer_->setNeedsDisplay();
}

void MapView::removeOverlay(const std::shared_ptr<MapOverlay>& overlay) {
    auto it = std::find(overlays_.begin(), overlays_.end(), overlay);
    if (it == overlays_.end()) return;
    overlays_.erase(it);
    auto view = overlayViews_.find(overlay.get());
    if (view != overlayViews_.end()) {
        view->second->setDisplayTarget(nullptr);
        // Done before the view is let go, because the pictures are filed under its address.
        pictures_->forget(view->second.get());
        overlayViews_.erase(view);
    }
    overlayLayer_->setNeedsDisplay();
}

std::shared_ptr<MapOverlayView> MapView::viewForOverlay(const std::shared_ptr<MapOverlay>& overlay) const {
    auto it = overlayViews_.find(overlay.get());
    return it == overlayViews_.end() ? nullptr : it->second;
}

void MapView::overlayViewNeedsDisplayInMapRect(MapOverlayView& view, const MapRect& rect) {
    for (auto& [key, picture] : pictures_->pictures) {
        if (key.view != &view || !mapRectIntersectsRect(OverlayPictures::rectOf(key), rect)) continue;
        // Only marked here; the next paint starts the drawing. The outdated picture stays on
        // screen until then, and several requests before that paint lead to one drawing.
        picture.wanted = OverlayPictures::nextGeneration();
    }
    overlayLayer_->setNeedsDisplay();
}

// ---- annotations ----

View::Ptr MapView::makeViewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation, Point* centerOffset) {
    *centerOffset = {};
    // The delegate is asked for the user's position too, so it can replace the standard dot.
    View::Ptr view = delegate_ ? delegate_->mapViewViewForAnnotation(*this, annotation) : nullptr;
    // Only a MapAnnotationView carries an offset; any other view is centred on the point.
    if (auto own = std::dynamic_pointer_cast<MapAnnotationView>(view)) *centerOffset = own->centerOffset();
    if (view) return view;
    if (auto user = std::dynamic_pointer_cast<MapUserLocation>(annotation)) return std::make_shared<MapUserLocationView>(user);
    *centerOffset = {0, -MapPinView::kHeight / 2};  // the needle's tip on the point
    return std::make_shared<MapPinView>();
}

void MapView::addAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    if (!annotation || annotationViews_.count(annotation.get())) return;
    if (annotation == user_.location()) return;  // the map adds its own
    AnnotationRecord record;
    record.view = makeViewForAnnotation(annotation, &record.centerOffset);
    // Kept beside the view so that updateAnnotationPosition can tell whether the annotation has
    // moved since it was placed.
    record.coordinate = annotation->coordinate();
    // This list keeps the annotation alive; the records and the placement know it only by its
    // address.
    annotations_.push_back(annotation);
    // In the container while on screen: the user's position lies over the other annotations,
    // the call-out over everything.
    placement_.add(annotation.get(), record.view, record.centerOffset, mapPointForCoordinate(record.coordinate), viewport());
    // Moved in last, as the placement call above still reads the record.
    annotationViews_[annotation.get()] = std::move(record);
}

void MapView::addAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& list) {
    for (const auto& a : list) addAnnotation(a);
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    if (!annotation || annotation == user_.location()) return;
    auto it = annotationViews_.find(annotation.get());
    if (it == annotationViews_.end()) return;
    // A selected annotation that is removed takes its call-out with it, and the delegate is not
    // told of a deselection.
    if (selected_ == annotation) {
        hideCallout();
        selected_.reset();
    }
    it->second.view->removeFromSuperview();
    // Uses the key of the record, so it must come before the record is erased.
    placement_.remove(it->first);
    annotationViews_.erase(it);
    annotations_.erase(std::remove(annotations_.begin(), annotations_.end(), annotation), annotations_.end());
}

void MapView::removeAnnotations(const std::vector<std::shared_ptr<MapAnnotation>>& list) {
    for (const auto& a : list) removeAnnotation(a);
}

std::vector<std::shared_ptr<MapAnnotation>> MapView::annotations() const {
    std::vector<std::shared_ptr<MapAnnotation>> out = annotations_;
    // The user's position is not in annotations_; it is added to the copy while it is shown and a
    // position has come.
    if (user_.isShown() && user_.isKnown()) out.push_back(user_.location());
    return out;
}

View::Ptr MapView::viewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation) const {
    if (!annotation) return nullptr;
    auto it = annotationViews_.find(annotation.get());
    return it == annotationViews_.end() ? nullptr : it->second.view;
}

std::shared_ptr<MapAnnotation> MapView::annotationForView(const View* view) const {
    if (!view) return nullptr;
    for (const auto& [annotation, record] : annotationViews_) {
        if (record.view.get() != view) continue;
        // Checked apart, since the user's position has a record here but no place in annotations_.
        if (annotation == user_.location().get()) return user_.location();
        for (const auto& a : annotations_)
            if (a.get() == annotation) return a;
    }
    return nullptr;
}

// The braces are evaluated from left to right, so visibleMapRect has brought the animation up to
// now before zoomScale_ is read.
MapMarkPlacement::Viewport MapView::viewport() const { return {visibleMapRect(), zoomScale_, bounds().size, 0}; }

void MapView::placeAnnotationView(const MapAnnotation& annotation, AnnotationRecord& record) {
    record.coordinate = annotation.coordinate();
    placement_.move(&annotation, mapPointForCoordinate(record.coordinate), viewport());
}

void MapView::placeAnnotationViews() {
    placement_.place(viewport());
    // Comes after the views, because the call-out is placed from the frame of the selected one.
    placeCallout();
}

void MapView::updateAnnotationPosition(const std::shared_ptr<MapAnnotation>& annotation) {
    if (!annotation) return;
    auto it = annotationViews_.find(annotation.get());
    // Unmoved, it lies where the region changes since it was placed put it (a ride's start
    // marker, asked after at every position).
    if (it == annotationViews_.end() || annotation->coordinate() == it->second.coordinate) return;
    placeAnnotationView(*annotation, it->second);
    if (selected_ == annotation) placeCallout();
}

void MapView::updateAnnotationPositions() {
    // Places every record without comparing coordinates, unlike the update of a single one.
    for (auto& [annotation, record] : annotationViews_) placeAnnotationView(*annotation, record);
    placeCallout();
}

void MapView::selectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool) {
    if (!annotation || annotation == selected_) return;
    auto view = viewForAnnotation(annotation);
    if (!view) return;
    // The former selection ends before the new one is stored, so the delegate hears of the
    // deselection first.
    if (selected_) deselectAnnotation(selected_, false);
    selected_ = annotation;
    // Its view stays in the map and placed wherever it lies, and the call-out with it.
    placement_.setPinned(annotation.get(), true);
    placeAnnotationView(*annotation, annotationViews_.at(annotation.get()));
    showCallout();
    // Told last, with the view placed and the call-out up, so the delegate finds the selection
    // complete.
    if (delegate_) delegate_->mapViewDidSelectAnnotationView(*this, view);
}

void MapView::deselectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool) {
    if (!annotation || annotation != selected_) return;
    auto view = viewForAnnotation(annotation);
    selected_.reset();
    placement_.setPinned(annotation.get(), false);
    hideCallout();
    if (delegate_ && view) delegate_->mapViewDidDeselectAnnotationView(*this, view);
}

void MapView::showCallout() {
    hideCallout();
    // Without a title there is no call-out, even when there is a subtitle; the annotation still
    // counts as selected.
    if (!selected_ || selected_->title().empty()) return;
    auto view = viewForAnnotation(selected_);
    if (!view) return;
    // Only a MapAnnotationView can refuse the call-out; pins, the user's dot and other views get
    // one.
    if (auto own = std::dynamic_pointer_cast<MapAnnotationView>(view); own && !own->canShowCallout()) return;
    callout_ = std::make_shared<CalloutView>(selected_->title(), selected_->subtitle());
    annotationContainer_->addSubview(callout_);
    placeCallout();
}

void MapView::placeCallout() {
    if (!callout_ || !selected_) return;
    auto view = viewForAnnotation(selected_);
    if (!view) return;
    const Rect anchor = view->frame();
    const Size size = callout_->bounds().size;
    // Centred above the view: for a middle of 100, a top of 50 and a call-out of 80 by 30, it lies
    // at x 60 and y 16, which leaves the gap of 4.
    callout_->setFrame(Rect(std::round(anchor.midX() - size.width / 2), std::round(anchor.minY() - kCalloutGap - size.height),
                            size.width, size.height));
}

void MapView::hideCallout() {
    if (callout_) callout_->removeFromSuperview();
    callout_.reset();
}

// ---- the user's position ----

void MapView::setShowsUserLocation(bool show) {
    // Goes on only when the position was shown and is now hidden. When showing starts there is
    // nothing to do here, as the view is made when a position arrives.
    if (!user_.setShown(show) || show) return;
    const auto& userLocation = user_.location();
    auto it = annotationViews_.find(userLocation.get());
    if (it != annotationViews_.end()) {
        // Deselected while its record still exists, so the delegate can be given the view.
        if (selected_ == userLocation) deselectAnnotation(userLocation, false);
        it->second.view->removeFromSuperview();
        placement_.remove(it->first);
        annotationViews_.erase(it);
    }
}

void MapView::showUserLocationView() {
    auto it = annotationViews_.find(user_.location().get());
    // The view is made at the first position after showing starts; later positions only move it.
    if (it == annotationViews_.end()) {
        AnnotationRecord record;
        record.view = makeViewForAnnotation(user_.location(), &record.centerOffset);
        record.coordinate = user_.location()->coordinate();
        placement_.add(user_.location().get(), record.view, record.centerOffset, mapPointForCoordinate(record.coordinate),
                       viewport(), true);
        it = annotationViews_.emplace(user_.location().get(), std::move(record)).first;
    } else {
        placeAnnotationView(*user_.location(), it->second);
    }
    it->second.view->setNeedsDisplay();
}

bool MapView::isUserLocationVisible() const {
    return user_.isShown() && user_.isKnown() && mapRectContainsPoint(visibleMapRect(), mapPointForCoordinate(user_.location()->coordinate()));
}

// A new heading redraws the mark without moving it, and has no effect before the first position
// has made a view.
void MapView::userLocationChanged(MapUserLocationTracker::Change change) {
    if (change == MapUserLocationTracker::Change::Position)
        showUserLocationView();
    else if (auto view = viewForAnnotation(user_.location()))
        view->setNeedsDisplay();
}

// ---- work on its way ----

void MapView::prepareContent() {
    // Starts the same loading and drawing as a paint would, but without a context, so the content
    // can be on its way before the map is painted.
    const MapRect visible = visibleMapRect();
    tiles_.requestTiles(visible, zoomScale_);
    if (OffscreenImage::available()) overlayLayer_->drawPictures(nullptr);
}

// Counts what is in flight. Work held back by the limits on requests and jobs is not included; it
// is started by a later paint or another prepareContent.
std::size_t MapView::pendingWorkCount() const { return tiles_.pendingCount() + pictures_->jobs; }

}  // namespace ui
