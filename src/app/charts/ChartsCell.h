#pragma once
// A statistics row of the ride detail table (50 points): a zone pie (chart type 0) or a
// picture (type 1) at the left, a headline and an info line. A pie shows a loading wheel until
// the detail screen's background load hands it the zone shares.
#include <memory>
#include <string>
#include <vector>

#include "app/detail/SessionDetailBaseCell.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KVSession;

// The zone shares of a ride drawn as a pie, one colour per zone.
class PieChartView : public ui::View {
public:
    explicit PieChartView(const ui::Rect& frame);
    std::string className() const override { return "PieChartView"; }
    void setShares(std::vector<float> fractions, std::vector<ui::Color> colors);
    const std::vector<float>& shares() const { return shares_; }
    const std::vector<ui::Color>& colors() const { return colors_; }
    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

    // Green through red for the heart-rate (5) and cadence (4) zones; down, flat, up for grade.
    static std::vector<ui::Color> colorsForHeartrate();
    static std::vector<ui::Color> colorsForCadence();
    static std::vector<ui::Color> colorsForGrade();

private:
    std::vector<float> shares_;
    std::vector<ui::Color> colors_;
};

class ChartsCell : public SessionDetailBaseCell {
public:
    static constexpr int kChartTypePie = 0;
    static constexpr int kChartTypeIcon = 1;

    ChartsCell(std::shared_ptr<KVSession> session, int chartType, const std::string& headline);
    std::string className() const override { return "ChartsCell"; }

    int chartType() const { return chartType_; }
    const std::shared_ptr<ui::Label>& headlineLabel() const { return headlineLabel_; }
    const std::shared_ptr<ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<ui::ImageView>& chartImageView() const { return imageView_; }
    const std::shared_ptr<PieChartView>& pie() const { return pie_; }
    bool isLoading() const { return loading_; }

    void setInfoText(const std::string& text) { infoLabel_->setText(text); }
    void setChartImage(const std::string& name);
    // The keys of the ride's average and maximum ("avgHeartRate", "maxHeartRate"); the info line
    // shows them with their unit.
    void setValueKeys(const std::string& avgKey, const std::string& maxKey);
    void loadingSessionDataFinished();

private:
    std::shared_ptr<KVSession> session_;
    int chartType_;
    bool loading_ = false;
    std::shared_ptr<ui::Label> headlineLabel_, infoLabel_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<PieChartView> pie_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
};
