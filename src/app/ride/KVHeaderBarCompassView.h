#pragma once
// The compass of the header bar: a ring with a needle turned to the heading and the name of the
// heading's direction. It follows either the magnetic headings or the courses between positions,
// as the setting useGPSCompass chooses at each notification. Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KVHeaderBarCompassView : public ui::View {
public:
    static constexpr float kLabelFontSize = 11;         // points
    static constexpr double kNeedleSeconds = 0.35;      // needle turn
    static constexpr float kRadiansPerDegree = 0.0175f;  // as the needle has always turned

    explicit KVHeaderBarCompassView(const ui::Rect& frame);
    ~KVHeaderBarCompassView() override;
    std::string className() const override { return "KVHeaderBarCompassView"; }

    void registeNotifications();  // spelled so by its callers
    void notifyMagnCompassData(const platform::Notification& n);
    void notifyGPSCompassData(const platform::Notification& n);
    void updateCompassLabel(int heading);
    void rotateNeedle(int heading);

    const std::shared_ptr<ui::Label>& compassLabel() const { return compassLabel_; }
    const std::shared_ptr<ui::ImageView>& compassRingImageView() const { return compassRingImageView_; }
    const std::shared_ptr<ui::ImageView>& compassNeedleImageView() const { return compassNeedleImageView_; }

private:
    static bool useGPSCompass();

    std::shared_ptr<ui::Label> compassLabel_;
    std::shared_ptr<ui::ImageView> compassRingImageView_;
    std::shared_ptr<ui::ImageView> compassNeedleImageView_;
    std::optional<int> labelSector_;  // the sector the label names
    std::uint64_t labelTexts_ = 0;     // the localized texts it was named in
    // The sectors' names in those texts, looked up once each: a heading along a sector's edge
    // changes the label at every other position.
    std::array<std::optional<std::string>, 8> sectorNames_;
    platform::ObserverBag observers_;
};
