#pragma once
// Words laid out as small rounded labels, left to right, wrapping to the next line: the route
// detail's tags.
#include <memory>
#include <string>
#include <vector>

#include "ui/Label.h"

class KVUTagListView : public ui::View {
public:
    static constexpr float kHorizontalPadding = 7, kVerticalPadding = 3;  // inside a tag
    static constexpr float kGap = 6;                                      // between tags and lines

    explicit KVUTagListView(const ui::Rect& frame);
    std::string className() const override { return "KVUTagListView"; }

    void setTags(const std::vector<std::string>& tags);
    const std::vector<std::string>& tags() const { return tags_; }
    void setLabelBackgroundColor(const ui::Color& c);
    // The height the tags take at the view's width.
    ui::Size fittedSize() const;
    void layoutSubviews() override;

private:
    std::vector<ui::Rect> frames(float width) const;

    std::vector<std::string> tags_;
    std::vector<std::shared_ptr<ui::Label>> labels_;
    ui::Color labelColor_ = ui::Color(0.255f, 0.180f, 0.133f, 1);
};
