#pragma once
// A row of a table: a content view holding an image and one or two labels laid out by the
// cell's style, an accessory at the right, background views, selection and editing states.
#include <functional>
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    // Where a cell of a grouped table sits in its section (its background's rounded corners).
    enum class GroupPosition { None, Top, Middle, Bottom, Single };

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    static std::shared_ptr<TableViewCell> make(TableViewCellStyle style, std::string reuseIdentifier) {
        return std::make_shared<TableViewCell>(style, std::move(reuseIdentifier));
    }
    std::string className() const override { return "TableViewCell"; }

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called before a reused cell is handed out again.
    virtual void prepareForReuse();

    View& contentView() { return *content_; }
    Label& textLabel();
    // Null for the default style.
    Label* detailTextLabel() const { return detail_.get(); }
    ImageView& imageView();

    const std::shared_ptr<View>& backgroundView() const { return background_; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackground_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);

    TableViewCellAccessory accessoryType() const { return accessory_; }
    void setAccessoryType(TableViewCellAccessory a);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellAccessory editingAccessoryType() const { return editingAccessory_; }
    void setEditingAccessoryType(TableViewCellAccessory a) { editingAccessory_ = a; setNeedsLayout(); }

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on, bool animated = false);

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool on, bool animated = false);
    TableViewCellEditingStyle editingStyle() const { return editingStyleShown_; }
    bool showingDeleteConfirmation() const { return confirming_; }
    void showDeleteConfirmation(bool on, const std::string& title = "Delete");
    Button* deleteConfirmationButton() const { return confirm_.get(); }
    Button* editingControl() const { return minus_.get(); }
    int indentationLevel() const { return indentLevel_; }
    void setIndentationLevel(int n) { indentLevel_ = n; setNeedsLayout(); }
    float indentationWidth() const { return indentWidth_; }
    void setIndentationWidth(float w) { indentWidth_ = w; setNeedsLayout(); }

    GroupPosition groupPosition() const { return groupPosition_; }
    // Set by the table.
    void setGroupPosition(GroupPosition p, float groupInset);
    void setEditingStyleShown(TableViewCellEditingStyle s) { editingStyleShown_ = s; setNeedsLayout(); }
    // The line under the row in a plain table (none: no line).
    void setSeparatorColor(std::optional<Color> c) { separator_ = c; setNeedsDisplay(); }
    void setEditingHandlers(std::function<void(TableViewCell&)> onEditingControl,
                            std::function<void(TableViewCell&)> onConfirmDelete,
                            std::function<void(TableViewCell&)> onAccessoryButton);

    // In a grouped table the colour fills the card, not the whole row.
    void setBackgroundColor(std::optional<Color> c) override;
    std::optional<Color> cellBackgroundColor() const { return cardColor_; }

    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;

protected:
    std::string describeExtra() const override;
    // The area left for the content view after insets, editing control and accessory.
    Rect contentFrame() const;

private:
    void refreshHighlight();
    std::shared_ptr<View> makeAccessory(TableViewCellAccessory a);
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_, detail_;
    std::shared_ptr<ImageView> image_;
    std::shared_ptr<View> background_, selectedBackground_;
    TableViewCellAccessory accessory_ = TableViewCellAccessory::None;
    TableViewCellAccessory editingAccessory_ = TableViewCellAccessory::None;
    std::shared_ptr<View> accessoryView_, customAccessory_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    bool selected_ = false, highlighted_ = false, editing_ = false, confirming_ = false;
    TableViewCellEditingStyle editingStyleShown_ = TableViewCellEditingStyle::None;
    std::shared_ptr<Button> minus_, confirm_;
    int indentLevel_ = 0;
    float indentWidth_ = 10;
    GroupPosition groupPosition_ = GroupPosition::None;
    float groupInset_ = 0;
    std::optional<Color> cardColor_ = Color::white();
    std::optional<Color> separator_;
    std::function<void(TableViewCell&)> onEditingControl_, onConfirmDelete_, onAccessoryButton_;
};

}  // namespace ui
