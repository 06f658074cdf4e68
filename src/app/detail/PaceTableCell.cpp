#include "app/detail/PaceTableCell.h"

#include <cmath>
#include <cstdio>

#include "framework/common/KVUnitConverter.h"

std::string PaceTableViewObject::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "%d m, %.1f km/h", int(distanceMark), double(KVUnitConverter::mpsToKph(speedInMPS)));
    return text;
}

PaceTableCell::PaceTableCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    setFrame(ui::Rect(0, 0, 320, kHeight));
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    for (int i = 0; i < 5; ++i) {
        auto l = std::make_shared<ui::Label>(ui::Rect(kColumnX[i], 0, kColumnWidth[i], kHeight));
        l->setBackgroundColor(std::nullopt);
        l->setFont(i == 0 ? ui::Font::bold(15) : ui::Font::system(15));
        l->setTextColor(i == 0 ? ui::Color::gray() : ui::Color::white(0.2f));
        l->setTextAlignment(ui::TextAlignment::Center);
        if (i == 0) {
            l->setAdjustsFontSizeToFitWidth(true);
            l->setMinimumFontSize(5);
        }
        contentView().addSubview(l);
        labels_[i] = std::move(l);
    }
}

void PaceTableCell::setObject(const PaceTableViewObject& row, bool metric, bool precise) {
    char text[32];
    const float mark = metric ? row.distanceMark / 1000.0f : KVUnitConverter::meterToMiles(float(row.distanceMark));
    std::snprintf(text, sizeof text, precise ? "%.1f" : "%.0f", double(mark));
    labels_[0]->setText(text);
    std::snprintf(text, sizeof text, "%.1f",
                  double(metric ? KVUnitConverter::mpsToKph(row.speedInMPS) : KVUnitConverter::mpsToMph(row.speedInMPS)));
    labels_[1]->setText(text);
    const float climb = metric ? row.upwardInMeter : KVUnitConverter::meterToFeet(row.upwardInMeter);
    std::snprintf(text, sizeof text, "%d", int(std::lround(climb)));
    labels_[2]->setText(text);
    auto optional = [&](float v) {
        if (v <= 0) return std::string("-");
        std::snprintf(text, sizeof text, "%.0f", double(v));
        return std::string(text);
    };
    labels_[3]->setText(optional(row.cadence));
    labels_[4]->setText(optional(row.heartrate));
}
