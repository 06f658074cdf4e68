#include "app/detail/ElevationDetailViewController.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/elements/KVAlignedContentView.h"
#include "app/elements/KVGradientView.h"
#include "app/ride/RideScreenSettings.h"
#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "ui/Animation.h"
#include "ui/ImageLibrary.h"
#include "ui/TextLayout.h"

namespace elevation_detail {

constexpr float kCardX = 10, kCardY = 90, kCardWidth = 300, kCardHeightInset = 150;
constexpr float kTallScreenShift = 60;     // the card on a 4-inch screen
constexpr float kTallScreenCardInset = 230;
constexpr float kTallScreenHeaderShift = 20;
constexpr float kGraphTop = 30, kGraphHeightInset = 80;
constexpr double kFlipBackDelay = 0.1;  // seconds
// Each value with its unit sits centred under its caption; the two pairs never meet.
constexpr float kHeaderHalfWidth = 160, kValueUnitGap = 4, kPairMargin = 8;  // points
constexpr float kValueY = 35, kValueHeight = 45, kUnitY = 48, kUnitHeight = 30;

std::shared_ptr<ui::Label> headerLabel(const ui::Rect& frame, float size, ui::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::bold(size));
    l->setTextColor(ui::Color::white());
    l->setBackgroundColor(ui::Color::clear());
    l->setTextAlignment(alignment);
    // A climb of thousands of metres still shows whole.
    l->setAdjustsFontSizeToFitWidth(true);
    l->setMinimumScaleFactor(0.5f);
    return l;
}

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string localized(const std::string& text) { return KVLocalizedStringWithComment(text, text); }

}  // namespace elevation_detail

using namespace elevation_detail;

ElevationDetailViewController::ElevationDetailViewController(std::shared_ptr<KVSession> session)
    : ui::ViewController("ElevationDetailViewController"), session_(std::move(session)) {}

std::vector<int> ElevationDetailViewController::graphsToDisplay() const {
    static constexpr int kSecondCodes[] = {SessionGraphView::kGraphSpeed, SessionGraphView::kGraphPace,
                                           SessionGraphView::kGraphHeartrate};
    return {SessionGraphView::kGraphElevation, kSecondCodes[currentGraphToDisplay_]};
}

std::string ElevationDetailViewController::cardTitle() const {
    static const char* const kWords[] = {"Speed", "Pace", "Heart Rate"};
    return upper(localized("Elevation")) + " " + upper(localized("vs.")) + " " + upper(localized(kWords[currentGraphToDisplay_]));
}

void ElevationDetailViewController::viewDidLoad() {
    currentGraphToDisplay_ = kSecondSpeed;
    setTitle(localized("Elevation Chart"));
    view()->setBackgroundColor(ui::Color::rgb255(38, 38, 38));
    const float shift = Tools::isIphone5() ? kTallScreenHeaderShift : 0;

    auto caption = [&](float x, const char* icon, const std::string& text) {
        auto item = std::make_shared<KVAlignedContentView>(ui::Rect(x, 10 + shift, 160, 25), ui::ImageLibrary::shared().image(icon),
                                                           "", 1);
        item->setIconLabelGap(5);
        item->textLabel()->setFont(ui::Font::system(13));
        item->textLabel()->setTextColor(ui::Color::white());
        item->setText(upper(localized(text)));
        view()->addSubview(item);
        return item;
    };
    maxSpeedAlignedView_ = caption(5, "dataGrid_speedAvgIcon.png", "Average Speed");
    maxElevationAlignedView_ = caption(160, "dataGrid_elevationUpIcon.png", "Elevation");
    maxSpeedView_ = headerLabel(ui::Rect(5, kValueY + shift, 95, kValueHeight), 35, ui::TextAlignment::Right);
    maxSpeedUnitView_ = headerLabel(ui::Rect(102, kUnitY + shift, 60, kUnitHeight), 23, ui::TextAlignment::Left);
    maxElevationView_ = headerLabel(ui::Rect(160, kValueY + shift, 95, kValueHeight), 35, ui::TextAlignment::Right);
    maxElevationUnitView_ = headerLabel(ui::Rect(257, kUnitY + shift, 60, kUnitHeight), 23, ui::TextAlignment::Left);
    for (auto& l : {maxSpeedView_, maxSpeedUnitView_, maxElevationView_, maxElevationUnitView_}) view()->addSubview(l);
    updateHeader();

    graphContainer_ = std::make_shared<ui::View>(
        ui::Rect(kCardX, kCardY + (Tools::isIphone5() ? kTallScreenShift : 0), kCardWidth, view()->bounds().height() - kCardHeightInset));
    graphContainer_->setBackgroundColor(ui::Color::white());
    graphContainer_->setCornerRadius(6);
    view()->addSubview(graphContainer_);

    const ui::Image left = ui::ImageLibrary::shared().image("button_graphs_left.png");
    toggleButton_ = std::make_shared<KVImageToggleButton>(ui::Rect(ui::Point{}, left.size()));
    placeToggle();
    toggleButton_->setDelegate(std::static_pointer_cast<ElevationDetailViewController>(shared_from_this()));
    toggleButton_->setToggleImages({left, ui::ImageLibrary::shared().image("button_graphs_right.png")});
    toggleButton_->setToggleLabelTitles({localized(ridescreen::isMetric() ? "Distance (km)" : "Distance (mi)"),
                                         localized("Duration (mm:ss)")});
    view()->insertSubviewAbove(toggleButton_, graphContainer_.get());

    if (auto graph = graphView()) {
        graph->setSession(session_);
        graph->updateGraph();
    }

    titleLabel_ = headerLabel(ui::Rect(5, 0, graphContainer_->bounds().width() - 10, 25), 15, ui::TextAlignment::Left);
    titleLabel_->setTextColor(ui::Color::white(0.2f));
    titleLabel_->setText(cardTitle());
    graphContainer_->addSubview(titleLabel_);

    registerNotifications();
    localizeUI();
}

void ElevationDetailViewController::viewDidLayoutSubviews() {
    // The card follows the view's height, as the screen that holds it sizes it (a navigation stack
    // over the tab bar makes it shorter than at loading): the toggle stays above the tab bar.
    layoutCard();
    // One background, renewed at each pass so it always fills the view.
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::make_shared<KVGradientView>(view()->bounds());
    backgroundView_->setUpForElevationGraphView();
    view()->insertSubview(backgroundView_, 0);
}

void ElevationDetailViewController::localizeUI() {
    const bool metric = ridescreen::isMetric();
    maxSpeedUnitView_->setText(metric ? KVLocalizedStringWithComment("kph", "unit kph") : KVLocalizedStringWithComment("mph", "unit mph"));
    maxElevationUnitView_->setText(metric ? KVLocalizedStringWithComment("m", "unit m (meter)")
                                          : KVLocalizedStringWithComment("ft", "unit ft (feet)"));
    layoutHeaderValues();
}

void ElevationDetailViewController::placeToggle() {
    const ui::Rect card = graphContainer_->frame();
    const ui::Size size = toggleButton_->frame().size;
    toggleButton_->setFrame(ui::Rect(card.x(), card.maxY() - size.height + 1, size.width, size.height));
}

std::shared_ptr<SessionGraphView> ElevationDetailViewController::graphView() {
    if (graphView_ || !graphContainer_) return graphView_;
    // A ride entered by hand has no traces to draw.
    if (session_ && session_->manuallyEntered()) return nullptr;
    const ui::Rect card = graphContainer_->bounds();
    graphView_ = std::make_shared<SessionGraphView>(ui::Rect(0, kGraphTop, card.width(), card.height() - kGraphHeightInset));
    graphView_->setUseFastRendering(isLiveSession_);
    graphView_->setGraphsToDisplay(graphsToDisplay());
    graphView_->setGraphBase(toggleButton_ && toggleButton_->selectedIndex() != 0 ? SessionGraphView::kGraphBaseDuration
                                                                                  : SessionGraphView::kGraphBaseDistance);
    graphContainer_->addSubview(graphView_);
    graphTapButton_ = ui::Button::make(ui::Button::Type::Custom, graphView_->bounds());
    graphTapButton_->setBackgroundColor(ui::Color::clear());
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    graphTapButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<ElevationDetailViewController>(weak.lock())) self->graphWasTaped();
        },
        ui::TouchUpInside);
    graphView_->addSubview(graphTapButton_);
    return graphView_;
}

void ElevationDetailViewController::graphWasTaped() {
    const bool heartrate = session_ && !session_->heartrateArray().empty();
    currentGraphToDisplay_ = (currentGraphToDisplay_ + 1) % (heartrate ? 3 : 2);
    if (titleLabel_) titleLabel_->setText(cardTitle());
    if (toggleButton_) toggleButtonSelectedIndex(*toggleButton_, toggleButton_->selectedIndex());
}

void ElevationDetailViewController::toggleButtonSelectedIndex(KVImageToggleButton& toggle, int index) {
    // Until the graph has faded back, the toggle takes no press: a second one would turn the base
    // back before the first change shows. The graph itself takes none while it fades.
    toggle.button()->setEnabled(false);
    if (graphView_) {
        graphView_->setGraphsToDisplay(graphsToDisplay());
        graphView_->setGraphBase(index == 0 ? SessionGraphView::kGraphBaseDistance : SessionGraphView::kGraphBaseDuration);
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::Animation::beginAnimations("graphFlip");
    ui::Animation::setAnimationCurve(ui::AnimationCurve::EaseIn);
    ui::Animation::setAnimationDidStop([weak](const std::string&, bool) {
        if (auto self = std::static_pointer_cast<ElevationDetailViewController>(weak.lock())) self->reloadGraphAndFlipBack();
    });
    if (graphView_) graphView_->setAlpha(0);
    ui::Animation::commitAnimations();
}

void ElevationDetailViewController::reloadGraphAndFlipBack() {
    auto graph = graphView();
    if (graph) {
        graph->setGraphsToDisplay(graphsToDisplay());
        graph->setGraphBase(toggleButton_ && toggleButton_->selectedIndex() != 0 ? SessionGraphView::kGraphBaseDuration
                                                                                 : SessionGraphView::kGraphBaseDistance);
        graph->reloadGraph();
    }
    ui::Animation::beginAnimations("graphFlip");
    ui::Animation::setAnimationCurve(ui::AnimationCurve::EaseOut);
    ui::Animation::setAnimationDelay(kFlipBackDelay);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::Animation::setAnimationDidStop([weak](const std::string&, bool) {
        auto self = std::static_pointer_cast<ElevationDetailViewController>(weak.lock());
        if (self && self->toggleButton_) self->toggleButton_->button()->setEnabled(true);
    });
    if (graph) graph->setAlpha(1);
    ui::Animation::commitAnimations();
}

void ElevationDetailViewController::toggleButtonStyleLabel(ui::Label& label) {
    label.setFont(ui::Font::bold(14));
    label.setTextColor(ui::Color::white());
    label.setHighlightedTextColor(ui::Color::gray());
}

void ElevationDetailViewController::setFrame(const ui::Rect& frame) {
    view()->setFrame(frame);
    layoutCard();
}

void ElevationDetailViewController::layoutCard() {
    if (!graphContainer_) return;
    const float h = view()->bounds().height();
    graphContainer_->setFrame(Tools::isIphone5() ? ui::Rect(kCardX, kCardY + kTallScreenShift, kCardWidth, h - kTallScreenCardInset)
                                                 : ui::Rect(kCardX, kCardY, kCardWidth, h - kCardHeightInset));
    if (backgroundView_) backgroundView_->setFrame(view()->bounds());
    if (graphView_) {
        const ui::Rect card = graphContainer_->bounds();
        graphView_->setFrame(ui::Rect(0, kGraphTop, card.width(), card.height() - kGraphHeightInset));
        if (graphTapButton_) graphTapButton_->setFrame(graphView_->bounds());
    }
    if (toggleButton_) placeToggle();
}

void ElevationDetailViewController::registerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyGpsDataValid, nullptr, [this](const platform::Notification&) { updateGraph(); });
    for (const char* name : {kNotifySessionWillResumeOld, kNotifySessionDidStart})
        center.observe(observers_, name, nullptr, [this](const platform::Notification&) { reloadSession(); });
    for (const char* name : {kNotifySessionWillStop, kNotifySessionDelete})
        center.observe(observers_, name, nullptr, [this](const platform::Notification&) { resetGraph(); });
}

void ElevationDetailViewController::setSession(std::shared_ptr<KVSession> session) {
    if (session != session_) {
        session_ = std::move(session);
        if (auto graph = graphView()) {
            graph->setSession(session_);
            graph->updateGraph();
        }
    }
    updateHeader();
}

void ElevationDetailViewController::updateGraph() {
    if (!isLiveSession_) return;
    if (graphView_) graphView_->updateGraph();
    updateHeader();
}

void ElevationDetailViewController::reloadSession() {
    if (!isLiveSession_) return;
    auto module = SessionModule::sharedSessionModule();
    setSession(module ? module->curSession() : nullptr);
}

void ElevationDetailViewController::resetGraph() {
    if (!isLiveSession_) return;
    setSession(nullptr);
}

void ElevationDetailViewController::updateHeader() {
    if (!maxSpeedView_) return;
    const bool metric = ridescreen::isMetric();
    const float speed = session_ ? session_->avgSpeedInMeterPerSecond() : 0;
    const float up = session_ ? float(session_->upwardInMeter()) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(metric ? speed * 3.6f : KVUnitConverter::mpsToMph(speed)));
    maxSpeedView_->setText(text);
    std::snprintf(text, sizeof text, "%.0f", double(metric ? up : KVUnitConverter::meterToFeet(up)));
    maxElevationView_->setText(text);
    layoutHeaderValues();
}

void ElevationDetailViewController::layoutHeaderValues() {
    // Centred on the caption above (its frame's middle); a value too wide for its half of the
    // header gets a smaller font rather than running into the other pair.
    auto place = [](ui::Label& value, ui::Label& unit, const ui::View& caption) {
        const ui::TextMeasurer& m = ui::TextMeasurer::current();
        const float unitWidth = std::ceil(m.width(unit.text(), unit.font()));
        const float room = kHeaderHalfWidth - 2 * kPairMargin - kValueUnitGap - unitWidth;
        const ui::Font font = value.font().withSize(ui::fittingFontSize(value.text(), ui::Font::bold(35), room, 18));
        value.setFont(font);
        const float valueWidth = std::ceil(m.width(value.text(), font));
        const float left = std::round(caption.frame().midX() - (valueWidth + kValueUnitGap + unitWidth) / 2);
        value.setFrame(ui::Rect(left, value.frame().y(), valueWidth, kValueHeight));
        unit.setFrame(ui::Rect(left + valueWidth + kValueUnitGap, unit.frame().y(), unitWidth, kUnitHeight));
    };
    if (maxSpeedAlignedView_) place(*maxSpeedView_, *maxSpeedUnitView_, *maxSpeedAlignedView_);
    if (maxElevationAlignedView_) place(*maxElevationView_, *maxElevationUnitView_, *maxElevationAlignedView_);
}
