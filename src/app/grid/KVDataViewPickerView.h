#pragma once
// The strip of cell kinds below the grid in edit mode: the catalogue's icons side by side in
// a horizontal scroll view; the selected cell's kind is highlighted and scrolled to the middle.
#include <memory>
#include <string>
#include <vector>

#include "app/grid/KVDataViewPickerIcon.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

class KVDataViewPickerView : public ui::View {
public:
    static constexpr float kLayoutSpacing = 10;  // points between icons as laid out
    static constexpr float kShadeHeight = 5;

    KVDataViewPickerView(const ui::Rect& frame, std::vector<std::shared_ptr<KVDataViewPickerIcon>> icons);
    std::string className() const override { return "KVDataViewPickerView"; }

    // Highlights the icon of that kind (and only it) and scrolls it to the middle.
    void selectIconWithName(const std::string& name);
    void scollToItemAtIndex(int index, bool animated);

    const std::vector<std::shared_ptr<KVDataViewPickerIcon>>& dataViewIcons() const { return icons_; }
    ui::ScrollView& scrollView() { return *scrollView_; }
    float iconSpacing() const { return iconSpacing_; }
    void setIconSpacing(float s) { iconSpacing_ = s; }

private:
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<KVDataViewPickerIcon>> icons_;
    float iconSpacing_ = kLayoutSpacing;
};
