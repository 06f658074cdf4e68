#include "app/charts/ChartsCell.h"

#include <cmath>
#include <numbers>

#include "framework/common/KVLocalization.h"
#include "framework/records/KVSession.h"
#include "ui/GraphicsContext.h"
#include "ui/ImageLibrary.h"

namespace {
constexpr float charts_kChartSize = 36;
constexpr float charts_kChartX = 15;
}  // namespace

PieChartView::PieChartView(const ui::Rect& frame) : ui::View(frame) { setBackgroundColor(std::nullopt); }

void PieChartView::setShares(std::vector<float> fractions, std::vector<ui::Color> colors) {
    shares_ = std::move(fractions);
    colors_ = std::move(colors);
    setNeedsDisplay();
}

void PieChartView::draw(ui::GraphicsContext& ctx, const ui::Rect&) {
    const ui::Rect b = bounds();
    const ui::Point centre{b.width() / 2, b.height() / 2};
    const float radius = std::min(b.width(), b.height()) / 2 - 1;
    ctx.setFillColor(ui::Color::white(0.25f));
    ctx.fillEllipse(ui::Rect(centre.x - radius, centre.y - radius, radius * 2, radius * 2));
    float total = 0;
    for (float s : shares_) total += std::max(0.0f, s);
    if (total <= 0) return;
    float start = -std::numbers::pi_v<float> / 2;
    for (std::size_t i = 0; i < shares_.size(); ++i) {
        const float sweep = std::max(0.0f, shares_[i]) / total * 2 * std::numbers::pi_v<float>;
        if (sweep <= 0) continue;
        ctx.beginPath();
        ctx.moveTo(centre);
        ctx.addArc(centre, radius, start, start + sweep, false);
        ctx.closePath();
        ctx.setFillColor(i < colors_.size() ? colors_[i] : ui::Color::gray());
        ctx.fillPath();
        start += sweep;
    }
}

std::vector<ui::Color> PieChartView::colorsForHeartrate() {
    return {ui::Color::rgb255(34, 255, 67), ui::Color::rgb255(230, 249, 70), ui::Color::rgb255(255, 254, 72),
            ui::Color::rgb255(252, 103, 37), ui::Color::rgb255(251, 0, 24), ui::Color::white(0.5f)};
}
std::vector<ui::Color> PieChartView::colorsForCadence() {
    return {ui::Color::rgb255(34, 255, 67), ui::Color::rgb255(255, 254, 72), ui::Color::rgb255(252, 103, 37),
            ui::Color::rgb255(251, 0, 24), ui::Color::white(0.5f)};
}
std::vector<ui::Color> PieChartView::colorsForGrade() {
    return {ui::Color::rgb255(60, 150, 230), ui::Color::rgb255(200, 200, 190), ui::Color::rgb255(240, 90, 50)};
}

ChartsCell::ChartsCell(std::shared_ptr<KVSession> session, int chartType, const std::string& headline)
    : SessionDetailBaseCell(ui::TableViewCellStyle::Default, "ChartsCell"), session_(std::move(session)), chartType_(chartType) {
    setFrame(ui::Rect(0, 0, 320, 50));
    setBackgroundColor(std::nullopt);
    headlineLabel_ = std::make_shared<ui::Label>(ui::Rect(60, 7, 230, 18));
    headlineLabel_->setFont(ui::Font::bold(14));
    headlineLabel_->setTextColor(ui::Color::white(0.3f));
    headlineLabel_->setBackgroundColor(std::nullopt);
    headlineLabel_->setText(headline);
    infoLabel_ = std::make_shared<ui::Label>(ui::Rect(60, 26, 230, 16));
    infoLabel_->setFont(ui::Font::system(12));
    infoLabel_->setTextColor(ui::Color::white(0.45f));
    infoLabel_->setBackgroundColor(std::nullopt);
    contentView().addSubview(headlineLabel_);
    contentView().addSubview(infoLabel_);
    const ui::Rect chart(charts_kChartX, 7, charts_kChartSize, charts_kChartSize);
    if (chartType_ == kChartTypePie) {
        pie_ = std::make_shared<PieChartView>(chart);
        contentView().addSubview(pie_);
        spinner_ = std::make_shared<ui::ActivityIndicatorView>();
        spinner_->setFrame(ui::Rect(chart.x() + 8, chart.y() + 8, 20, 20));
        contentView().addSubview(spinner_);
        spinner_->startAnimating();
        loading_ = true;
    } else {
        imageView_ = std::make_shared<ui::ImageView>(chart);
        imageView_->setBackgroundColor(std::nullopt);
        contentView().addSubview(imageView_);
    }
    setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
}

void ChartsCell::setChartImage(const std::string& name) {
    if (imageView_) imageView_->setImage(ui::ImageLibrary::shared().image(name));
}

void ChartsCell::setValueKeys(const std::string& avgKey, const std::string& maxKey) {
    if (!session_) return;
    const bool heart = avgKey == "avgHeartRate";
    const int avg = heart ? session_->avgHeartRate() : session_->avgCadence();
    const int max = maxKey == "maxHeartRate" ? session_->maxHeartRate() : session_->maxCadence();
    auto value = [](int v) { return v < 0 ? std::string("-") : std::to_string(v); };
    const std::string unit = heart ? KVLocalizedStringWithComment("bpm", "bpm") : KVLocalizedStringWithComment("rpm", "rpm");
    setInfoText(KVLocalizedStringWithComment("avg", "avg") + " " + value(avg) + " / " +
                KVLocalizedStringWithComment("max", "max") + " " + value(max) + " " + unit);
}

void ChartsCell::loadingSessionDataFinished() {
    loading_ = false;
    if (spinner_) {
        spinner_->stopAnimating();
        spinner_->setHidden(true);
    }
    if (pie_) pie_->setNeedsDisplay();
}
