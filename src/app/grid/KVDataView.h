#pragma once
// The base of every cell of the live-value grid: a title along the bottom, a transparent
// button over the whole cell that selects it while the grid is in edit mode, a pulse and an
// outline with rounded and notched corners while it is selected for change, and the refresh
// hooks. The grid places the cell (slot, padding, corner lists, colours, frame) and calls
// update(); cells built from the catalogue also refresh themselves from their notifications.
// Main thread only.
//
// Built with a zero frame; the grid's setFrame lays it out through setFrames, which a kind
// with views of its own extends (calling this one first).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/grid/KVDataGridPosition.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Path.h"
#include "ui/View.h"

class KVDataGridView;

class KVDataView : public ui::View {
public:
    static constexpr float kDefaultPadding = 2;   // points, until the grid sets its own
    static constexpr float kNotchInset = 10;      // points: radius of the rounded corners
    static constexpr double kPulseDuration = 0.7;  // seconds, one way
    static constexpr float kPulseAlpha = 0.6f;
    static inline const char kPulseAnimation[] = "puls";

    KVDataView();
    ~KVDataView() override;
    std::string className() const override { return "KVDataView"; }

    // The catalogue title key ("Heartrate") as the localized title; "" for an unknown key.
    static std::string localizedStringForTitle(const std::string& key);

    void setFrame(const ui::Rect& frame) override;  // then setFrames
    // Lays out the title and the overlay button.
    virtual void setFrames();

    // Refreshes with an empty notification (name "", no object, no payload).
    virtual void update();
    // The refresh hook: does nothing here.
    virtual void notifyUpdate(const platform::Notification& notification) { (void)notification; }
    // Hooks for cells that run timers; the grid makes a cell inactive before it drops it.
    virtual void setInactive() {}
    virtual void setActive() {}

    void startWiggling();  // only while selected for change
    void stopWiggling();
    // The overlay button's action: selects the cell while the grid is editing.
    void selectedDataView();
    bool selectedForChange() const { return selectedForChange_; }
    // True also tells the grid to select this cell.
    void setSelectedForChange(bool selected);

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;
    // The selection outline in bounds coordinates (what draw() strokes).
    ui::Path outlinePath() const;

    std::shared_ptr<KVDataGridView> dataGridView() const { return dataGridView_.lock(); }
    void setDataGridView(std::weak_ptr<KVDataGridView> grid) { dataGridView_ = std::move(grid); }
    KVDataGridPosition position() const { return position_; }
    void setPosition(KVDataGridPosition p) { position_ = p; }
    // The catalogue entry's properties when the cell was built by name for the picker.
    const platform::Value& properties() const { return properties_; }
    void setProperties(platform::Value p) { properties_ = std::move(p); }
    // Columns and rows the cell covers.
    std::int32_t columnWidth() const { return columnWidth_; }
    std::int32_t rowHeight() const { return rowHeight_; }
    float padding() const { return padding_; }
    void setPadding(float p) { padding_ = p; }
    std::vector<int>& roundedCorners() { return roundedCorners_; }
    const std::vector<int>& roundedCorners() const { return roundedCorners_; }
    std::vector<int>& concaveCorners() { return concaveCorners_; }
    const std::vector<int>& concaveCorners() const { return concaveCorners_; }
    bool updatesPeriodically() const { return false; }
    const std::optional<ui::Color>& contentColor() const { return contentColor_; }
    void setContentColor(std::optional<ui::Color> c) { contentColor_ = std::move(c); }
    const std::optional<ui::Color>& strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<ui::Color> c) { strokeColor_ = std::move(c); setNeedsDisplay(); }
    const ui::Color& textColor() const { return textColor_; }
    const ui::Color& valueColor() const { return valueColor_; }
    ui::Label& titleLabel() { return *titleLabel_; }
    const std::shared_ptr<ui::Label>& titleLabelPtr() const { return titleLabel_; }
    ui::Button& overlayButton() { return *overlayButton_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    static ui::Color defaultTextColor() { return {0.554f, 0.454f, 0.403f, 1}; }
    static ui::Color pulseStrokeColor() { return {179 / 255.0f, 161 / 255.0f, 145 / 255.0f, 1}; }
    static ui::Color restingStrokeColor() { return {0.56f, 0.05f, 0.05f, 1}; }

protected:
    void setColumnWidth(std::int32_t columns) { columnWidth_ = columns; }

private:
    std::weak_ptr<KVDataGridView> dataGridView_;
    KVDataGridPosition position_;
    platform::Value properties_;
    std::int32_t columnWidth_ = 1;
    std::int32_t rowHeight_ = 1;
    float padding_ = kDefaultPadding;
    std::vector<int> roundedCorners_;
    std::vector<int> concaveCorners_;
    std::optional<ui::Color> contentColor_;
    std::optional<ui::Color> strokeColor_;
    ui::Color textColor_ = defaultTextColor();
    ui::Color valueColor_ = ui::Color::white();
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> overlayButton_;
    bool selectedForChange_ = false;
    std::string name_;
};
