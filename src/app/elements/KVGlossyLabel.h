#pragma once
// A label whose text is painted with a glossy band derived from one base colour.
#include <array>

#include "ui/Label.h"

class KVGlossyLabel : public ui::Label {
public:
    KVGlossyLabel() = default;
    explicit KVGlossyLabel(const ui::Rect& frame) : ui::Label(frame) {}
    std::string className() const override { return "KVGlossyLabel"; }

    std::array<float, 4> baseColor() const { return {red_, green_, blue_, alpha_}; }
    void setColorWithRedGreenBlueAlpha(float red, float green, float blue, float alpha);

    // The gradient of the text's fill: three colours at 0.55, 0.57 and 0.73 of the height.
    static std::array<ui::Color, 3> glossyColors(float r, float g, float b, float a);
    static constexpr std::array<float, 3> kGlossyLocations{0.55f, 0.57f, 0.73f};
    // The fill at a fraction of the height (0 top, 1 bottom); the end colours continue.
    ui::Color glossyColorAt(float fraction) const;

    // Where the text goes: the shrunk font's line, centred vertically on a whole point.
    ui::Rect glossyTextRect(ui::Font* shownFont = nullptr) const;

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    float red_ = 1, green_ = 1, blue_ = 1, alpha_ = 1;
};
