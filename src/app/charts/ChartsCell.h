#pragma once
// A statistics row of the ride detail table: a zone pie (chart type 0) or a picture (type 1)
// at the left, a headline and an info line. A pie shows a loading wheel until the detail
// screen's background load hands it the zone shares.
#include <memory>
#include <string>

#include "app/charts/PieChart.h"
#include "app/detail/SessionDetailBaseCell.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KVSession;

class ChartsCell : public SessionDetailBaseCell {
public:
    static constexpr int kChartTypePie = 0;
    static constexpr int kChartTypeIcon = 1;
    static constexpr float kPieRadius = 16;

    ChartsCell(std::shared_ptr<KVSession> session, int chartType, const std::string& headline);
    std::string className() const override { return "ChartsCell"; }

    int chartType() const { return chartType_; }
    const std::shared_ptr<ui::Label>& headlineLabel() const { return headlineLabel_; }
    const std::shared_ptr<ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<ui::ImageView>& chartImageView() const { return imageView_; }
    // The grey arrow at the row's right, in every row.
    const std::shared_ptr<ui::ImageView>& detailDisclosureArrow() const { return detailDisclosureArrow_; }
    // The pie's shadow under it and its glow over it (null in a picture cell).
    const std::shared_ptr<ui::ImageView>& chartShadow() const { return shadow_; }
    const std::shared_ptr<ui::ImageView>& chartGlow() const { return glow_; }
    // The pie of a pie cell (null in a picture cell); the owner sets its values and colours.
    const std::shared_ptr<PieChart>& chart() const { return chart_; }
    bool isLoading() const { return loading_; }

    void setInfoText(const std::string& text) { infoLabel_->setText(text); }
    void setChartImage(const std::string& name);
    // Names of two integer values of the ride ("avgHeartRate", "maxHeartRate", "avgCadence",
    // "maxCadence"); a pie cell with both shows "avg 142 / max 178".
    void setValue1KeyWithinSession(const std::string& key);
    void setValue2KeyWithinSession(const std::string& key);
    void setValueKeys(const std::string& avgKey, const std::string& maxKey);
    bool singleLineEnabled() const { return singleLine_; }
    void setSingleLineEnabled(bool on);
    void loadingSessionDataFinished();

    void layoutSubviews() override;

private:
    std::shared_ptr<KVSession> session_;
    int chartType_;
    bool loading_ = false;
    bool singleLine_ = false;
    std::string value1Key_, value2Key_;
    std::shared_ptr<ui::Label> headlineLabel_, infoLabel_;
    std::shared_ptr<ui::ImageView> imageView_, shadow_, glow_, detailDisclosureArrow_;
    std::shared_ptr<PieChart> chart_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
};
