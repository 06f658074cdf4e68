#pragma once
// The strip of a ride's surface, feeling and weather icons (50 x 38 points), drawn one over the
// other in that order; an unset value (negative) shows its "not set" picture.
#include <memory>
#include <string>

#include "ui/ImageView.h"

class KVSession;

class KVAdditionalInfoImageView : public ui::View {
public:
    static constexpr float kWidth = 50;
    static constexpr float kHeight = 38;

    explicit KVAdditionalInfoImageView(const std::shared_ptr<KVSession>& session);
    std::string className() const override { return "KVAdditionalInfoImageView"; }

    void showSession(const std::shared_ptr<KVSession>& session);
    const std::shared_ptr<ui::ImageView>& addInfoImageSurface() const { return surface_; }
    const std::shared_ptr<ui::ImageView>& addInfoImageFeeling() const { return feeling_; }
    const std::shared_ptr<ui::ImageView>& addInfoImageWeather() const { return weather_; }

    // "surface_2.png" for 2, "surface_notset.png" for a negative value.
    static std::string imageName(const std::string& kind, int value);

private:
    std::shared_ptr<ui::ImageView> surface_, feeling_, weather_;
};
