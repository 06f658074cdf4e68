#include "app/detail/SessionDetailHeaderView.h"

#include <cctype>
#include <cstdio>

#include "app/detail/KVColoredTracesHelper.h"
#include "app/detail/KVUValueRangeView.h"
#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapColoredTraceCalculator.h"
#include "app/map/KVUMapTraceModel.h"
#include "app/map/KVUMapView.h"
#include "app/elements/StorageAlerts.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/SettingChange.h"
#include "app/tools/Tools.h"
#include "platform/MainLoop.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVFRouteProtocol.h"
#include "platform/NotificationCenter.h"
#include "ui/Animation.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationController.h"
#include "ui/TextLayout.h"

const ui::Rect SessionDetailHeaderView::kMapViewSmallRect{10, 10, 100, 100};
const ui::Rect SessionDetailHeaderView::kMapEnlargeButtonImageSmallRect{5, 5, 21, 21};
const ui::Rect SessionDetailHeaderView::kMapEnlargeButtonImageLargeRect{10, 10, 38, 38};

namespace {

const ui::Color header_kControlBackground{0.078f, 0.076f, 0.07f, 0.9f};
const ui::Color header_kChooserDivider{0.333f, 0.333f, 0.318f, 1};
const ui::Color header_kTraceColor = ui::Color::rgb255(0, 124, 211);
const ui::Color header_kRouteColor{0.059f, 0.075f, 0.082f, 0.6f};
constexpr float header_kLineWidthFactor = 1.4f;
constexpr float header_kControlSize = 38;
constexpr float header_kChooserSize = 40;
constexpr float header_kIconColumnX = 290;
constexpr float header_kIconSize = 20;
constexpr float header_kIconStep = 22;
constexpr float header_kIconTop = 6;
constexpr int header_kLegalCorner = 2;

std::shared_ptr<FennowlarkSettings> header_appSettings() {
    return std::dynamic_pointer_cast<FennowlarkSettings>(KVFramework::sharedKVFramework()->settings());
}

bool header_metricUnits() {
    auto s = KVFramework::sharedKVFramework()->settings();
    return !s || s->isMetric();
}

std::int32_t header_storedColoredTraceType() {
    auto s = header_appSettings();
    return s ? s->mapColoredTraceType() : KVColoredTracesHelper::defaultColoredTraceType();
}

std::shared_ptr<ui::Label> header_headerLabel(const ui::Rect& frame, float size) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::bold(size));
    l->setTextColor(ui::Color::white());
    l->setBackgroundColor(ui::Color::clear());
    l->setTextAlignment(ui::TextAlignment::Left);
    return l;
}

std::string header_upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::shared_ptr<SessionDetailHeaderView> SessionDetailHeaderView::create(const ui::Rect& frame,
                                                                         std::shared_ptr<KVSession> session) {
    auto header = std::make_shared<SessionDetailHeaderView>(frame, std::move(session));
    header->prepareView();
    return header;
}

SessionDetailHeaderView::SessionDetailHeaderView(const ui::Rect& frame, std::shared_ptr<KVSession> session)
    : ui::View(frame), session_(std::move(session)) {}

SessionDetailHeaderView::~SessionDetailHeaderView() = default;

void SessionDetailHeaderView::prepareView() {
    setBackgroundColor(ui::Color::clear());
    distanceLabel_ = header_headerLabel(ui::Rect(120, 11, 60, 40), 38);
    distanceUnitLabel_ = header_headerLabel(ui::Rect(185, 22, 50, 25), 25);
    timeLabel_ = header_headerLabel(ui::Rect(120, 58, 200, 40), 30);
    const ui::Color captionColor = ui::Color::rgb255(141, 116, 103);
    auto caption = [&](const char* key, const char* icon, float y) {
        auto c = std::make_shared<KVAlignedContentView>(ui::Rect(122, y, 76, 15), ui::ImageLibrary::shared().image(icon),
                                                        header_upper(KVLocalizedStringWithComment(key, key)), 0);
        c->textLabel()->setFont(ui::Font::system(12));
        c->textLabel()->setTextColor(captionColor);
        c->textLabel()->setTextShadowColor(ui::Color(0, 0, 0, 0.8f));
        c->textLabel()->setTextShadowOffset({0, 1});
        addSubview(c);
        return c;
    };
    distanceCaption_ = caption("Distance", "icn_dark_distance", 47);
    durationCaption_ = caption("Duration", "icn_dark_duration", 93);

    options_ = {{KVColoredTracesHelper::kNone, "coloredTrace_noTrace"},
                {KVColoredTracesHelper::kSpeed, "coloredTrace_speedIcon"},
                {KVColoredTracesHelper::kElevation, "coloredTrace_altitudeIcon"},
                {KVColoredTracesHelper::kGrade, "coloredTrace_grade"}};
    if (session_ && session_->hasHeartrateData()) options_.push_back({KVColoredTracesHelper::kHeartRate, "coloredTrace_heartrateIcon"});
    if (session_ && session_->hasCadenceData()) options_.push_back({KVColoredTracesHelper::kCadence, "coloredTrace_cadenceIcon"});

    createMapContainer();
    updateLabels();
    addSubview(distanceLabel_);
    addSubview(distanceUnitLabel_);
    addSubview(timeLabel_);

    if (!session_) return;
    // Placed from the top in reverse: live tracking first.
    const std::pair<bool, const char*> icons[] = {{session_->hasCadenceData(), "dataGrid_cadenceIcon.png"},
                                                  {session_->hasHeartrateData(), "dataGrid_heartrateIcon.png"},
                                                  {session_->hasSensorSpeedData(), "dataGrid_speedIcon.png"},
                                                  {session_->hasGeoImageData(), "history_detail_geotags.png"},
                                                  {session_->isLiveTracking(), "history_detail_livetracking.png"}};
    for (int i = 4; i >= 0; --i) {
        if (!icons[i].first) continue;
        auto v = std::make_shared<ui::ImageView>(
            ui::Rect(header_kIconColumnX, header_kIconTop + header_kIconStep * float(dataIcons_.size()), header_kIconSize, header_kIconSize));
        v->setImage(ui::ImageLibrary::shared().image(icons[i].second));
        v->setBackgroundColor(std::nullopt);
        addSubview(v);
        dataIcons_.push_back(v);
    }
}

void SessionDetailHeaderView::createMapContainer() {
    mapContainer_ = std::make_shared<ui::View>(kMapViewSmallRect);
    mapContainer_->setClipsToBounds(true);
    mapContainer_->setBackgroundColor(std::nullopt);
    addSubview(mapContainer_);
    const ui::Rect inner(0, 0, kMapViewSmallRect.width(), kMapViewSmallRect.height());
    if (!session_ || !session_->hasLocationData()) {
        noMapImage_ = std::make_shared<ui::ImageView>(inner);
        noMapImage_->setContentMode(ui::ContentMode::ScaleAspectFit);
        noMapImage_->setBackgroundColor(std::nullopt);
        noMapImage_->setImage(ui::ImageLibrary::shared().image(
            session_ && session_->manuallyEntered() ? "history_detail_manual" : "history_detail_nogps"));
        mapContainer_->addSubview(noMapImage_);
        return;
    }
    auto settings = header_appSettings();
    auto self = std::static_pointer_cast<SessionDetailHeaderView>(shared_from_this());
    map_ = std::make_shared<KVUMapView>(inner);
    map_->setDelegate(std::static_pointer_cast<KVUMapViewDelegate>(self));
    map_->setUpdateTraceWithNewLocations(false);
    map_->setShowUserLocation(false);
    map_->setUseMetricUnits(header_metricUnits());
    map_->changeMapSourceType(settings ? settings->mapSourceType() : KVUMapView::kMapSourceStandard);
    map_->setMapZoomState(KVUMapView::kZoomStateFree);
    map_->setCornerRadius(10);
    map_->setClipsToBounds(true);
    mapContainer_->addSubview(map_);

    std::weak_ptr<SessionDetailHeaderView> weak = self;
    mapEnlargeButton_ = ui::Button::make(ui::Button::Type::Custom, inner);
    mapEnlargeButton_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->enlargeMapButtonClicked(); },
                                 ui::TouchUpInside);
    mapContainer_->addSubview(mapEnlargeButton_);
    mapEnlargeButtonImage_ = std::make_shared<ui::ImageView>(kMapEnlargeButtonImageSmallRect);
    mapEnlargeButtonImage_->setImage(ui::ImageLibrary::shared().image("map_fullscreen.png"));
    mapEnlargeButtonImage_->setCornerRadius(4);
    mapEnlargeButtonImage_->setBackgroundColor(header_kControlBackground);
    mapContainer_->addSubview(mapEnlargeButtonImage_);

    zoomToFitButton_ = ui::Button::make(ui::Button::Type::Custom, ui::Rect(0, 0, header_kControlSize, header_kControlSize));
    zoomToFitButton_->setImage(ui::ImageLibrary::shared().image("map_zoomtofit_all.png"));
    zoomToFitButton_->setCornerRadius(8);
    zoomToFitButton_->setImageEdgeInsets({0.5f, 0.5f, 0, 0});
    zoomToFitButton_->setBackgroundColor(header_kControlBackground);
    zoomToFitButton_->setHidden(true);
    zoomToFitButton_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->zoomToFitButtonTouched(); },
                                ui::TouchUpInside);
    mapContainer_->addSubview(zoomToFitButton_);

    const ui::Image curl = ui::ImageLibrary::shared().image("pagecurl.png");
    showOptionsButton_ = ui::Button::make(ui::Button::Type::Custom, ui::Rect(0, 0, curl.size().width, curl.size().height));
    showOptionsButton_->setImage(curl);
    showOptionsButton_->setHidden(true);
    showOptionsButton_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->showOptionsButtonTouched(); },
                                  ui::TouchUpInside);
    mapContainer_->addSubview(showOptionsButton_);

    chooser_ = std::make_shared<KVBubbleChooserView>(ui::Rect(0, 0, header_kChooserSize, header_kChooserSize),
                                                     std::static_pointer_cast<KVBubbleChooserViewDelegate>(self),
                                                     header_kControlBackground, header_kChooserDivider);
    chooser_->setHidden(true);
    mapContainer_->addSubview(chooser_);

    valueRangeView_ = std::make_shared<KVUValueRangeView>(ui::Rect(0, 0, bounds().width(), KVUValueRangeView::kHeight));
    valueRangeView_->setBackgroundColor(ui::Color(0, 0, 0, 0.9f));
    valueRangeView_->setHidden(true);
    mapContainer_->addSubview(valueRangeView_);

    // The stored colouring, else elevation, else none; a fallback is stored.
    const std::int32_t stored = header_storedColoredTraceType();
    int chosen = -1;
    for (int i = 0; i < int(options_.size()); ++i)
        if (options_[i].type == stored) chosen = i;
    if (chosen < 0 || options_[chosen].disabled) {
        chosen = 0;
        for (int i = 0; i < int(options_.size()); ++i)
            if (options_[i].type == KVColoredTracesHelper::kElevation) chosen = i;
        if (settings) {
            settings->setMapColoredTraceType(options_[chosen].type);
            settings->saveToUserDefaults();
        }
    }
    chooser_->setSelectedIndex(chosen);
}

void SessionDetailHeaderView::updateLabels() {
    if (!session_) return;
    char buf[32];
    if (header_metricUnits()) {
        std::snprintf(buf, sizeof buf, "%.1f", session_->distanceInMeter() * 0.001f);
        distanceUnitLabel_->setText(KVLocalizedStringWithComment("km", "unit km (kilometer)"));
    } else {
        std::snprintf(buf, sizeof buf, "%.1f", KVUnitConverter::meterToMiles(session_->distanceInMeter()));
        distanceUnitLabel_->setText(KVLocalizedStringWithComment("mi", "unit mi (miles)"));
    }
    distanceLabel_->setText(buf);
    // As wide as the text within 170 points, plus 5; measured in the label's own bold type so
    // that the figure is never cut.
    const ui::Size text = ui::measureText(buf, distanceLabel_->font(), {170, 0}, ui::LineBreakMode::Clip, 1);
    distanceLabel_->setFrame(ui::Rect(120, 11, std::min(170.0f, text.width) + 5, 40));
    const auto d = distanceLabel_->frame();
    distanceUnitLabel_->setFrame(ui::Rect(d.x() + d.width() + 5, 22, 50, 25));
    timeLabel_->setText(Tools::fullDigitalStringForTimeInSeconds(static_cast<float>(session_->durationInMilliseconds()) * 0.001f));
}

void SessionDetailHeaderView::gpsDataFinishedLoading() {
    if (!session_ || !session_->hasLocationData() || !map_) return;
    createTrace();
    if (session_->route()) createRoute();
}

void SessionDetailHeaderView::createTrace() {
    auto trace = std::make_shared<KVUMapTraceModel>();
    trace->setShowStartMarker(true);
    trace->setShowEndMarker(true);
    trace->setShowDistanceMarkers(false);
    trace->setSimpleTraceColor(header_kTraceColor);
    trace->setShowColoredTrace(false);
    trace->setLineWidthModifier(header_kLineWidthFactor);
    if (splitCalculatorModel_) trace->setSplitCalculatorModel(splitCalculatorModel_);
    trace->setUseMetricUnits(header_metricUnits());
    trace->setLocationArray(KVUMapTraceModel::sharedLocationsOf(session_));
    trace->setColoredTraceCalculator(std::make_shared<KVUMapColoredTraceCalculator>(session_, trace));
    sessionTraceModel_ = trace;
    keepLegalMarkClear();
    map_->positionLegalHintAtXMarginYMargin(header_kLegalCorner, 5, 3);
    map_->setSessionTrace(trace);
    map_->setColoredTraceType(KVColoredTracesHelper::kNone);
    map_->zoomToFitAnimated(false);
}

void SessionDetailHeaderView::createRoute() {
    auto route = session_->route();
    if (!route) return;
    auto trace = std::make_shared<KVUMapTraceModel>();
    trace->setShowStartMarker(false);
    trace->setShowEndMarker(false);
    trace->setShowDistanceMarkers(false);
    trace->setHighlighted(true);
    trace->setHighlightedTraceColor(header_kRouteColor);
    trace->setLineWidthModifier(header_kLineWidthFactor);
    trace->setUseMetricUnits(header_metricUnits());
    trace->setLocationArray(std::make_shared<const KVULocationList>(route->gpsTrace()));
    routeTraceModel_ = trace;
}

void SessionDetailHeaderView::setSplitCalculatorModel(const std::shared_ptr<KVFSplitCalculatorModel>& model) {
    splitCalculatorModel_ = model;
    if (sessionTraceModel_) sessionTraceModel_->setSplitCalculatorModel(model);
    coloredTraceAllowed_ = model && !model->splitItems().empty();
    setNeedsLayout();
    updateColoredTraceValueRangeBar();
}

void SessionDetailHeaderView::resetMap() {
    if (map_) map_->resetMap();
}

void SessionDetailHeaderView::enlargeMapButtonClicked() {
    if (!map_) return;
    platform::NotificationCenter::defaultCenter().post(isMapEnlarged_ ? "kNotifyShowTabBar" : "kNotifyHideTabBar", this);
    if (mapContainer_->superview() == this) enlarge();
    else shrink();
}

void SessionDetailHeaderView::enlarge() {
    auto delegate = delegate_.lock();
    auto host = delegate ? delegate->superviewForLargeMap() : nullptr;
    if (!host) return;
    const ui::Rect start = mapContainer_->convertRectTo(mapContainer_->bounds(), host.get());
    host->addSubview(mapContainer_);
    mapContainer_->setFrame(start);
    if (auto* nav = delegate->navigationControllerForLargeMap()) nav->setNavigationBarHidden(true, true);
    mapEnlargeButtonImage_->setCornerRadius(8);
    // The full area is the table's (this header's superview), measured once the bar is gone.
    const View* table = superview();
    const float W = table ? table->bounds().width() : host->bounds().width();
    const float H = table ? table->bounds().height() : host->bounds().height();
    const ui::Rect full(0, 0, W, H + 5);
    map_->setFrame(full);
    map_->setCornerRadius(0);
    map_->positionLegalHintAtXMarginYMargin(header_kLegalCorner, 10, 8);
    map_->zoomToFitAnimated(false);
    map_->setColoredTraceType(header_storedColoredTraceType());
    isMapEnlarged_ = true;
    auto self = std::static_pointer_cast<SessionDetailHeaderView>(shared_from_this());
    ui::Animation::animate(
        kEnlargeSeconds,
        [self, full, H] {
            self->mapContainer_->setFrame(full);
            self->mapEnlargeButtonImage_->setFrame(kMapEnlargeButtonImageLargeRect);
            self->mapEnlargeButton_->setFrame(kMapEnlargeButtonImageLargeRect);
            self->mapEnlargeButtonImage_->setImage(ui::ImageLibrary::shared().image("map_exit_fullscreen.png"));
            const auto o = self->showOptionsButton_->frame();
            self->showOptionsButton_->setFrame(
                ui::Rect(full.width() - o.width(), full.height() - o.height(), o.width(), o.height()));
            const auto c = self->chooser_->frame();
            self->chooser_->setFrame(ui::Rect(10, H - c.height() - 10, c.width(), c.height()));
            const auto z = self->zoomToFitButton_->frame();
            self->zoomToFitButton_->setFrame(ui::Rect(c.width() + 20, H - z.height() - 10, z.width(), z.height()));
        },
        [self](bool) {
            if (!self->isMapEnlarged_) return;
            self->zoomToFitButton_->setHidden(false);
            self->showOptionsButton_->setHidden(false);
            self->chooser_->setHidden(!self->coloredTraceAllowed_);
            self->setNeedsLayout();
            self->layoutIfNeeded();
            self->updateColoredTraceValueRangeBar();
            if (self->routeTraceModel_) self->map_->addTrace(self->routeTraceModel_);
            auto settings = header_appSettings();
            if (self->sessionTraceModel_) {
                self->sessionTraceModel_->setShowDistanceMarkers(settings ? settings->showDistanceMarkers() : true);
                self->map_->renewTrace(self->sessionTraceModel_);
            }
        });
    keepLegalMarkClear();
}

void SessionDetailHeaderView::shrink() {
    auto delegate = delegate_.lock();
    const ui::Rect start = mapContainer_->superview()
                               ? mapContainer_->superview()->convertRectTo(mapContainer_->frame(), this)
                               : mapContainer_->frame();
    addSubview(mapContainer_);
    mapContainer_->setFrame(start);
    map_->positionLegalHintAtXMarginYMargin(header_kLegalCorner, 5, 3);
    if (sessionTraceModel_) {
        sessionTraceModel_->setShowDistanceMarkers(false);
        map_->renewTrace(sessionTraceModel_);
    }
    map_->setColoredTraceType(KVColoredTracesHelper::kNone);
    auto self = std::static_pointer_cast<SessionDetailHeaderView>(shared_from_this());
    ui::Animation::animate(
        kEnlargeSeconds,
        [self] {
            self->chooser_->closeOptionOverlay();
            self->mapContainer_->setFrame(kMapViewSmallRect);
            self->mapEnlargeButtonImage_->setFrame(kMapEnlargeButtonImageSmallRect);
            self->mapEnlargeButtonImage_->setImage(ui::ImageLibrary::shared().image("map_fullscreen.png"));
            self->mapEnlargeButtonImage_->setCornerRadius(4);
            self->map_->setCornerRadius(10);
        },
        [self](bool) {
            if (self->isMapEnlarged_) return;
            const ui::Rect inner(0, 0, kMapViewSmallRect.width(), kMapViewSmallRect.height());
            self->map_->setFrame(inner);
            self->mapEnlargeButton_->setFrame(inner);
            self->showOptionsButton_->setHidden(true);
            self->zoomToFitButton_->setHidden(true);
            self->chooser_->setHidden(true);
            self->map_->zoomToFitAnimated(false);
        });
    if (delegate)
        if (auto* nav = delegate->navigationControllerForLargeMap()) nav->setNavigationBarHidden(false, true);
    if (routeTraceModel_) map_->removeTrace(routeTraceModel_);
    valueRangeView_->setHidden(true);
    map_->setNoteKeepClearStrip(std::nullopt);
    isMapEnlarged_ = false;
    keepLegalMarkClear();
}

void SessionDetailHeaderView::keepLegalMarkClear() {
    if (!map_) return;
    // The map lies at the container's origin: the controls' frames are the map's coordinates.
    std::vector<ui::Rect> controls{mapEnlargeButtonImage_->frame()};
    if (valueRangeView_ && !valueRangeView_->isHidden() && valueRangeView_->frame().maxY() > 0)
        controls.push_back(valueRangeView_->frame());
    map_->setLegalMarkKeepClear(std::move(controls));
}

void SessionDetailHeaderView::updateColoredTraceValueRangeBar() {
    if (!isMapEnlarged_ || !splitCalculatorModel_ || !coloredTraceAllowed_ || !valueRangeView_ || !session_) return;
    const std::int32_t type = header_storedColoredTraceType();
    const float h = valueRangeView_->bounds().height();
    if (type != KVColoredTracesHelper::kNone) {
        const bool metric = header_metricUnits();
        valueRangeView_->setLeftText(KVColoredTracesHelper::stringForMinValueFromSplitCalculatorModelSessionTrackDisplayOptionsMetric(
                                         splitCalculatorModel_.get(), *session_, type, metric)
                                         .value_or(""));
        valueRangeView_->setRightText(KVColoredTracesHelper::stringForMaxValueFromSplitCalculatorModelSessionTrackDisplayOptionsMetric(
                                          splitCalculatorModel_.get(), *session_, type, metric)
                                          .value_or(""));
        valueRangeView_->setCenterText(KVColoredTracesHelper::stringForTrackDisplayOptions(type).value_or(""));
        valueRangeView_->setIconImage(KVColoredTracesHelper::imageForTrackDisplayOptions(type));
        if (valueRangeView_->isHidden()) {
            const float w = mapContainer_->bounds().width();
            valueRangeView_->setFrame(ui::Rect(0, -h, w, h));
            valueRangeView_->setHidden(false);
            mapContainer_->bringSubviewToFront(valueRangeView_.get());
            // The map's note (a map type without tiles) keeps below the bar.
            map_->setNoteKeepClearStrip(ui::Rect(0, 0, w, h));
            auto self = std::static_pointer_cast<SessionDetailHeaderView>(shared_from_this());
            // The legend comes down over the map while the map and its exit take touches.
            ui::AnimationOptions touchesAllowed;
            touchesAllowed.allowUserInteraction = true;
            ui::Animation::animate(kLegendSlideSeconds, 0, touchesAllowed, [self, w, h] {
                self->valueRangeView_->setFrame(ui::Rect(0, 0, w, h));
                for (const ui::View::Ptr& v : {ui::View::Ptr(self->mapEnlargeButton_), ui::View::Ptr(self->mapEnlargeButtonImage_)}) {
                    auto f = v->frame();
                    v->setFrame(ui::Rect(f.x(), f.y() + h, f.width(), f.height()));
                }
            });
            keepLegalMarkClear();
        }
    } else if (!valueRangeView_->isHidden()) {
        map_->setNoteKeepClearStrip(std::nullopt);
        auto self = std::static_pointer_cast<SessionDetailHeaderView>(shared_from_this());
        const float w = valueRangeView_->bounds().width();
        ui::Animation::animate(
            kLegendSlideSeconds,
            [self, w, h] {
                self->valueRangeView_->setFrame(ui::Rect(0, -h, w, h));
                for (const ui::View::Ptr& v : {ui::View::Ptr(self->mapEnlargeButton_), ui::View::Ptr(self->mapEnlargeButtonImage_)}) {
                    auto f = v->frame();
                    v->setFrame(ui::Rect(f.x(), f.y() - h, f.width(), f.height()));
                }
            },
            [self](bool) {
                self->valueRangeView_->setHidden(true);
                self->keepLegalMarkClear();  // back to its place once the bar has gone
            });
    }
}

ui::Image SessionDetailHeaderView::bubbleChooserViewImageForArrayIndex(KVBubbleChooserView&, int index) {
    if (index < 0 || index >= int(options_.size())) return ui::Image();
    return ui::ImageLibrary::shared().image(options_[index].image);
}

void SessionDetailHeaderView::bubbleChooserViewDidSelectItemAtIndex(KVBubbleChooserView& chooser, int index) {
    if (index < 0 || index >= int(options_.size())) return;
    const std::int32_t type = options_[index].type;
    if (auto settings = header_appSettings()) {
        const std::int32_t before = settings->mapColoredTraceType();
        settings->setMapColoredTraceType(type);
        settings->saveToUserDefaults();
        // A colouring the disk did not take goes back to the one kept, told why.
        if (const std::string why = keepSavedSettings(this, {{"mapColoredTraceType", before}}); !why.empty()) {
            // The chooser shows the tapped option once this returns: the kept one is shown again
            // right after.
            int kept = -1;
            for (int i = 0; i < int(options_.size()); ++i)
                if (options_[i].type == before) kept = i;
            std::weak_ptr<ui::View> weak = chooser.sharedFromThis();
            platform::MainLoop::main().post([weak, kept] {
                if (auto c = std::static_pointer_cast<KVBubbleChooserView>(weak.lock()); c && kept >= 0) c->setSelectedIndex(kept);
            });
            makeSettingNotSavedAlert(why)->show();
            return;
        }
    }
    if (map_) map_->setColoredTraceType(type);
    updateColoredTraceValueRangeBar();
}

ui::View::Ptr SessionDetailHeaderView::mapViewViewForAnnotation(KVUMapView& map,
                                                                const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation) return nullptr;
    ui::View::Ptr view;
    if (annotation->type() == KVUMapAnnotation::kTypeDistance) {
        view = map.createDefaultDistanceMarkerForAnnotation(annotation);
    } else {
        const char* name = annotation->type() == KVUMapAnnotation::kTypeStart ? "map_start.png" : "map_finish.png";
        auto image = std::make_shared<ui::ImageView>(ui::ImageLibrary::shared().image(name));
        image->setBackgroundColor(std::nullopt);
        view = image;
    }
    if (view) annotation->setAnnotationView(view);
    return view;
}

void SessionDetailHeaderView::mapOptionsChanged() {
    auto settings = header_appSettings();
    if (sessionTraceModel_ && map_) {
        sessionTraceModel_->setShowDistanceMarkers(settings ? settings->showDistanceMarkers() : true);
        map_->renewTrace(sessionTraceModel_);
    }
}

std::optional<bool> SessionDetailHeaderView::changeMapSourceType(std::int32_t sourceType) {
    if (!map_) return false;
    return map_->changeMapSourceType(sourceType);
}

std::optional<std::int32_t> SessionDetailHeaderView::shownMapSourceType() const {
    if (!map_ || !map_->currentMapViewStrategy()) return std::nullopt;
    return map_->mapSourceType();
}

void SessionDetailHeaderView::zoomToFitButtonTouched() {
    if (map_) map_->zoomToFitAnimated(false);
}

void SessionDetailHeaderView::showOptionsButtonTouched() {
    auto delegate = delegate_.lock();
    auto* nav = delegate ? delegate->navigationControllerForLargeMap() : nullptr;
    if (!nav) return;
    auto options = KVUMapOptionsViewController::initWithSupportedMapSourceTypesDisplayElevationGraphOptionDisplayDistanceMarkerOption(
        {0, 1, 2, 3, 4, 5}, false, true);
    options->setDelegate(std::static_pointer_cast<KVUMapOptionsDelegate>(
        std::static_pointer_cast<SessionDetailHeaderView>(shared_from_this())));
    options->setRoutesSettings(header_appSettings());
    nav->presentViewController(options, true);
}

void SessionDetailHeaderView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Without colourings the zoom button takes the chooser's place.
    if (!coloredTraceAllowed_ && zoomToFitButton_ && chooser_ && isMapEnlarged_) zoomToFitButton_->setFrame(chooser_->frame());
}
