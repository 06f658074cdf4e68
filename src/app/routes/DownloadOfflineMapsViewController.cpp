/*
 * Puts a map with an overlaid size box, zoom buttons and a hint panel above two toolbars that
 * share one frame and take turns. Region changes from dragging, from the zoom buttons and from the
 * first load all end in updateSize, which sets the estimate, the download button's state and the
 * hint's dismissal together. The transfer is run by download_: it is started with this screen as
 * the downloader's delegate, gets the downloader's events passed on from here, and drives the
 * progress bar through callbacks given in the constructor. loadView creates the views, viewDidLoad
 * configures them, and nearly all other methods need both to have run.
 */
#include "app/routes/DownloadOfflineMapsViewController.h"

#include <algorithm>
#include <cmath>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/formatter/KVLocalizedText.h"
#include "platform/MainLoop.h"
#include "platform/analytics/Analytics.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Animation.h"
#include "ui/Font.h"
#include "ui/Image.h"

namespace {

constexpr float kToolbarHeight = ui::Toolbar::kHeight;
// The size box over the map's bottom right corner.
constexpr float kSizeViewWidth = 150;
constexpr float kSizeViewHeight = 44;
constexpr float kSizeViewMargin = 8;
constexpr float kSizeViewCornerRadius = 5;
constexpr float offlineTab_kLegalLineRoom = 16;
constexpr float kSizeCaptionHeight = 16;
constexpr float kSizeCaptionFontSize = 11;
constexpr float kSizeFontSize = 17;
constexpr float kSizeMinimumFontSize = 12;
constexpr float kSizeViewPadding = 6;
constexpr float kSizeCaptionMinimumFontSize = 9;
// The hint panel along the map's top edge.
constexpr float kInfoHeight = 52;
constexpr float kInfoInset = 12;
constexpr float kInfoFontSize = 14;
constexpr float kInfoShadowOffset = 3;
constexpr float kInfoShadowOpacity = 0.4f;
constexpr float kProgressHeight = 9;
// The zoom buttons along the map's right edge: the window has no pinch.
constexpr float kZoomButtonSide = 36;
constexpr float kZoomButtonGap = 6;
constexpr float kZoomButtonFontSize = 24;
constexpr double kZoomStep = 2;  // each press halves or doubles the span

// The clear background lets the translucent box or panel behind the text show through.
std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const ui::Font& font, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

}  // namespace

std::shared_ptr<DownloadOfflineMapsViewController> DownloadOfflineMapsViewController::make() {
    return std::make_shared<DownloadOfflineMapsViewController>();
}

// The callbacks hold a plain this, because shared_from_this cannot be used while the object is
// still being constructed; download_ is a member and belongs to this screen. They use the progress
// view and toolbars made in loadView, so no download may report before the view is loaded. The
// last one looks the view up at each call, as none exists yet here.
DownloadOfflineMapsViewController::DownloadOfflineMapsViewController()
    : ui::ViewController("DownloadOfflineMapsViewController"),
      download_(KVOfflineMapDownload::Client{
          [this] { startDownloadProgress(); },
          [this](float f) { downloadProgress_->setProgress(f); },
          [this] { endDownloadProgress(); },
          [this]() -> ui::View* { return view().get(); },
      }) {}

// Drops main-loop work registered under this object's address, which would otherwise run against a
// destroyed screen.
DownloadOfflineMapsViewController::~DownloadOfflineMapsViewController() { platform::MainLoop::main().cancelAll(this); }

// Works only while a shared_ptr owns the screen, hence make(); it must not be called from the
// constructor or destructor.
std::shared_ptr<DownloadOfflineMapsViewController> DownloadOfflineMapsViewController::self() {
    return std::static_pointer_cast<DownloadOfflineMapsViewController>(shared_from_this());
}

std::string DownloadOfflineMapsViewController::sizeClassForBytes(std::int64_t bytes) {
    return KVOfflineMapDownload::sizeClassForBytes(bytes);
}

// ---- the screen ----

void DownloadOfflineMapsViewController::loadView() {
    ui::ViewController::loadView();
    const ui::Rect b = view()->bounds();
    // The map ends where both toolbars begin, so this one value places the map, the size box, the
    // zoom buttons and the bars.
    const float mapHeight = b.height() - kToolbarHeight;
    view()->setBackgroundColor(ui::Color::black());
    // The hint panel waits above the top edge: nothing of it may show over the status bar.
    view()->setClipsToBounds(true);

    mapView_ = std::make_shared<KVUMapView>(ui::Rect(0, 0, b.width(), mapHeight));
    mapView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    view()->addSubview(mapView_);

    // Above the map's legal line, which runs along its bottom edge.
    sizeView_ = std::make_shared<ui::View>(ui::Rect(b.width() - kSizeViewWidth - kSizeViewMargin,
                                                    mapHeight - kSizeViewHeight - kSizeViewMargin - offlineTab_kLegalLineRoom, kSizeViewWidth,
                                                    kSizeViewHeight));
    // With the left and top margins flexible, the box keeps its distance from the bottom right
    // corner when the view changes size.
    sizeView_->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleTopMargin);
    sizeView_->setBackgroundColor(ui::Color::white(0.0f, 0.65f));
    // Both lines keep clear of the box's rounded sides, however long their text.
    const float inner = kSizeViewWidth - 2 * kSizeViewPadding;
    sizeCaptionLabel_ = makeLabel(ui::Rect(kSizeViewPadding, 3, inner, kSizeCaptionHeight), ui::Font::system(kSizeCaptionFontSize),
                                  ui::Color::white(0.85f, 1.0f));
    // The number sits right under the caption: it starts at 3 + 16 = 19 and is 44 - 16 - 5 = 23
    // high, so it ends at 42, 2 points above the box's lower edge.
    sizeLabel_ = makeLabel(ui::Rect(kSizeViewPadding, 3 + kSizeCaptionHeight, inner, kSizeViewHeight - kSizeCaptionHeight - 5),
                           ui::Font::bold(kSizeFontSize), ui::Color::white());
    sizeCaptionLabel_->setAdjustsFontSizeToFitWidth(true);
    sizeCaptionLabel_->setMinimumFontSize(kSizeCaptionMinimumFontSize);
    sizeLabel_->setAdjustsFontSizeToFitWidth(true);
    sizeLabel_->setMinimumFontSize(kSizeMinimumFontSize);
    sizeView_->addSubview(sizeCaptionLabel_);
    sizeView_->addSubview(sizeLabel_);
    view()->addSubview(sizeView_);

    // The handlers below are stored in controls that this screen owns. A strong pointer in them
    // would form a cycle and keep the screen alive for good.
    std::weak_ptr<DownloadOfflineMapsViewController> weak = self();
    auto zoomButton = [&](const char* title, float y, double factor) {
        auto button = ui::Button::make(ui::Button::Type::Custom,
                                       ui::Rect(b.width() - kSizeViewMargin - kZoomButtonSide, y, kZoomButtonSide, kZoomButtonSide));
        button->setTitle(title);
        button->setTitleColor(ui::Color::white(0.15f, 1.0f));
        button->titleLabel().setFont(ui::Font::bold(kZoomButtonFontSize));
        button->setBackgroundColor(ui::Color::white(1.0f, 0.85f));
        button->setCornerRadius(kSizeViewCornerRadius);
        button->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
        button->addTarget([weak, factor](ui::Control&) {
            if (auto s = weak.lock()) s->zoomBy(factor);
        }, ui::TouchUpInside);
        view()->addSubview(button);
        return button;
    };
    // Centres the pair with its gap on the map's middle, on whole points. For a map 400 high: 200
    // - 36 - 3 = 161, so the buttons cover 161 to 197 and 203 to 239, and the gap's middle is at
    // 200.
    const float zoomTop = std::round(mapHeight / 2 - kZoomButtonSide - kZoomButtonGap / 2);
    zoomInButton_ = zoomButton("+", zoomTop, kZoomStep);
    // The factor divides the span, so 1 / 2 = 0.5 doubles it.
    zoomOutButton_ = zoomButton("\u2212", zoomTop + kZoomButtonSide + kZoomButtonGap, 1 / kZoomStep);

    // Built at its resting place on purpose: viewDidLoad records this frame as the slide's target
    // before moving the panel away.
    infoView_ = std::make_shared<ui::View>(ui::Rect(0, 0, b.width(), kInfoHeight));
    infoView_->setAutoresizingMask(ui::FlexibleWidth);
    infoView_->setBackgroundColor(ui::Color(1.0f, 0.98f, 0.88f, 0.95f));
    infoLabel_ = makeLabel(ui::Rect(kInfoInset, 0, b.width() - 2 * kInfoInset, kInfoHeight), ui::Font::system(kInfoFontSize),
                           ui::Color::white(0.15f, 1.0f));
    infoLabel_->setNumberOfLines(2);
    infoLabel_->setAutoresizingMask(ui::FlexibleWidth);
    infoView_->addSubview(infoLabel_);
    view()->addSubview(infoView_);

    const ui::Rect barFrame(0, mapHeight, b.width(), kToolbarHeight);
    // The title stays empty until localizeUI fills it in, as does the cancel button's.
    downloadButton_ = std::make_shared<ui::BarButtonItem>("", ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) s->downloadClicked();
    });
    toolbar_ = std::make_shared<ui::Toolbar>(barFrame);
    toolbar_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    view()->addSubview(toolbar_);

    cancelButton_ = std::make_shared<ui::BarButtonItem>("", ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) s->downloadCancelClicked();
    });
    downloadProgress_ = std::make_shared<ui::ProgressView>(ui::ProgressView::Style::Bar);
    // The 120 points left over are room for the cancel button beside the bar: a view 320 wide
    // gives a bar of 200.
    downloadProgress_->setFrame(ui::Rect(0, 0, b.width() - 120, kProgressHeight));
    downloadToolbar_ = std::make_shared<ui::Toolbar>(barFrame);
    downloadToolbar_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    downloadToolbar_->setHidden(true);
    view()->addSubview(downloadToolbar_);
}

void DownloadOfflineMapsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    mapView_->setDelegate(std::static_pointer_cast<KVUMapViewDelegate>(self()));
    mapView_->setUpdateTraceWithNewLocations(false);
    mapView_->setShowUserLocation(true);
    const auto framework = KVFramework::sharedKVFramework();
    const auto settings = framework ? framework->settings() : nullptr;
    // Without a framework or its settings the map falls back to metric units.
    mapView_->setUseMetricUnits(settings ? settings->isMetric() : true);
    mapView_->changeMapSourceType(kMapSource);
    mapView_->setMapZoomState(KVUMapView::kZoomStateFree);
    mapView_->setClipsToBounds(true);
    // Gives the size and the button their first values before the user has touched the map. The
    // hideInfoView inside it does nothing yet, since the panel does not count as visible, so the
    // hint is not used up here.
    updateSize(mapView_->visibleRegion());

    sizeView_->setCornerRadius(kSizeViewCornerRadius);
    downloadProgress_->setProgressTintColor(tintColor());
    const ui::Image tile = ui::Image::named("navbar_tile.png").stretchable(0, 0);
    for (const auto& bar : {toolbar_, downloadToolbar_}) {
        bar->setTintColor(tintColor());
        bar->setBackgroundImage(tile);
    }
    toolbar_->setItems({ui::BarButtonItem::flexibleSpace(), downloadButton_, ui::BarButtonItem::flexibleSpace()});
    downloadToolbar_->setItems({std::make_shared<ui::BarButtonItem>(downloadProgress_), ui::BarButtonItem::flexibleSpace(), cancelButton_});

    infoView_->setShadowOffset({0, kInfoShadowOffset});
    infoView_->setShadowOpacity(kInfoShadowOpacity);
    // The order matters: the resting frame is saved first, then the panel moves up by its own
    // height, from y 0 to -52.
    infoViewOriginalFrame_ = infoView_->frame();
    infoViewIsVisible_ = false;
    ui::Rect away = infoViewOriginalFrame_;
    away.origin.y -= away.height();
    infoView_->setFrame(away);
    localizeUI();
}

void DownloadOfflineMapsViewController::localizeUI() {
    infoLabel_->setText(KVLocalizedString("Choose map area for offline use by pinching and dragging",
                                          "Info text for downloading a map for offline use"));
    sizeCaptionLabel_->setText(KVLocalizedString("Size of current selection", "Info text for the data size needed for an offline map"));
    downloadButton_->setTitle(KVLocalizedString("Download Map", "Download map for offline use"));
    cancelButton_->setTitle(KVLocalizedString("Cancel", "Cancel"));
    // Setting the same items again makes each bar take up the changed titles. viewDidLoad
    // therefore calls this method only after filling the bars.
    toolbar_->setItems(toolbar_->items());
    downloadToolbar_->setItems(downloadToolbar_->items());
}

void DownloadOfflineMapsViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // The hint counts as already shown once it has been dismissed, not once it has appeared.
    // Coming back to the tab while it is still out does not slide it in again.
    if (!infoViewAlreadyShown_ && !infoViewIsVisible_) showInfoView();
}

// ---- the hint panel ----

void DownloadOfflineMapsViewController::showInfoView() {
    // Covers the second between the request and the end of the slide (0.5 delay + 0.5 slide), when
    // infoViewIsVisible_ is still false and another viewDidAppear would start a second animation.
    if (infoViewSliding_) return;
    infoViewSliding_ = true;
    std::weak_ptr<DownloadOfflineMapsViewController> weak = self();
    ui::AnimationOptions options;
    ui::Animation::animate(
        kInfoSlide, kInfoDelay, options, [weak] {
            if (auto s = weak.lock()) s->infoView_->setFrame(s->infoViewOriginalFrame_);
        },
        [weak](bool) {
            auto s = weak.lock();
            if (!s) return;
            s->infoViewSliding_ = false;
            // Set only when the slide ends, so a map move before that leaves the hint in place,
            // and a later move sends it away.
            s->infoViewIsVisible_ = true;
        });
}

void DownloadOfflineMapsViewController::hideInfoView() {
    // updateSize comes through here on each region change, so this test is the usual way out.
    // Clearing the flag before the animation keeps further moves from restarting the slide.
    if (!infoViewIsVisible_) return;
    infoViewIsVisible_ = false;
    infoViewAlreadyShown_ = true;
    ui::Rect away = infoViewOriginalFrame_;
    away.origin.y -= away.height();
    // The animation holds the panel itself and so does not depend on the screen staying alive.
    auto panel = infoView_;
    ui::Animation::animate(kInfoSlide, [panel, away] { panel->setFrame(away); });
}

// ---- the map ----

void DownloadOfflineMapsViewController::resetMap() {
    if (mapView_) mapView_->resetMap();
}

void DownloadOfflineMapsViewController::zoomBy(double factor) {
    // A factor of zero would divide by zero below, and a negative one would swap the area's
    // corners.
    if (!mapView_ || factor <= 0) return;
    const KVUMapRegion r = mapView_->visibleRegion();
    const double midLatitude = (r.northEast.latitude + r.southWest.latitude) / 2;
    const double midLongitude = (r.northEast.longitude + r.southWest.longitude) / 2;
    // Latitudes 50 to 52 have their middle at 51 and a half span of 1. Factor 2 makes that 0.5,
    // giving 50.5 to 51.5; factor 0.5 makes it 2, giving 49 to 53.
    const double halfLatitude = (r.northEast.latitude - r.southWest.latitude) / 2 / factor;
    const double halfLongitude = (r.northEast.longitude - r.southWest.longitude) / 2 / factor;
    // Each edge is limited on its own, so near a limit the middle shifts: a middle of 80 with a
    // half span of 10 gives 70 to 85, not 70 to 90.
    mapView_->zoomToRegion({{std::clamp(midLatitude + halfLatitude, -85.0, 85.0), std::min(midLongitude + halfLongitude, 180.0)},
                            {std::clamp(midLatitude - halfLatitude, -85.0, 85.0), std::max(midLongitude - halfLongitude, -180.0)}});
    // The map's own zooms are not reported as moves: the size follows here.
    updateSize(mapView_->visibleRegion());
}

void DownloadOfflineMapsViewController::mapViewRegionDidChange(KVUMapView&, const KVUMapRegion& region) { updateSize(region); }

void DownloadOfflineMapsViewController::updateSize(const KVUMapRegion& region) {
    const KVOfflineMapDownload::Estimate estimate = KVOfflineMapDownload::estimate(region);
    currentBytes_ = estimate.bytes;
    // This is how an area that is too large is refused here: downloadClicked makes no size check
    // of its own.
    downloadButton_->setEnabled(estimate.allowed);
    sizeLabel_->setText(estimate.text);
    // Hands the bar its items again so that it takes up the button's new state.
    toolbar_->setItems(toolbar_->items());
    hideInfoView();
}

// ---- the download ----

void DownloadOfflineMapsViewController::downloadClicked() {
    // The area is read from the map at the moment of the press. As the delegate, this screen then
    // receives the three mapDownloader calls at the end of the file.
    download_.start(mapView_->visibleRegion(), std::static_pointer_cast<KVMapDownloaderDelegate>(self()));
}

// The toolbars are left alone here; they change back when download_ calls endDownloadProgress.
void DownloadOfflineMapsViewController::downloadCancelClicked() { download_.cancel(); }

void DownloadOfflineMapsViewController::startDownloadProgress() {
    // Reset before the bar is revealed, so the fill of an earlier download is not seen.
    downloadProgress_->setProgress(0);
    toolbar_->setHidden(true);
    downloadToolbar_->setHidden(false);
}

void DownloadOfflineMapsViewController::endDownloadProgress() {
    downloadToolbar_->setHidden(true);
    // updateSize also runs while this bar is hidden, so its button already matches the area now
    // framed.
    toolbar_->setHidden(false);
}

void DownloadOfflineMapsViewController::mapDownloaderFinishedProcessingOfTotal(KVMapDownloader& downloader, int processed, int total) {
    // No download state is kept in this class: this event and the two below go straight to
    // download_, which answers through the constructor's callbacks.
    download_.processed(downloader, processed, total);
}

void DownloadOfflineMapsViewController::mapDownloaderFinishedDownloadingAllTiles(KVMapDownloader& downloader) {
    download_.finished(downloader);
}

void DownloadOfflineMapsViewController::mapDownloaderWasCancelled(KVMapDownloader& downloader) { download_.cancelled(downloader); }
