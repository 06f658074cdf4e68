#pragma once
// The toolkit's style sheet with the program's one button style: a white rounded button with
// a grey border, yellow while pressed. A style is a chain of links painted from outside in.
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"

struct ToolkitShape { float radius; };
struct ToolkitInset { ui::EdgeInsets insets; };
struct ToolkitShadow { ui::Color color; float blur; ui::Size offset; };
struct ToolkitSolidFill { ui::Color color; };
struct ToolkitSolidBorder { ui::Color color; float width; };
struct ToolkitText { std::optional<ui::Font> font; ui::Color color; ui::Color shadowColor; ui::Size shadowOffset; };
using ToolkitStyleLink =
    std::variant<ToolkitShape, ToolkitInset, ToolkitShadow, ToolkitSolidFill, ToolkitSolidBorder, ToolkitText>;
using ToolkitStyle = std::vector<ToolkitStyleLink>;

// The toolkit's default style sheet: no styles of its own.
class ToolkitDefaultStyleSheet {
public:
    virtual ~ToolkitDefaultStyleSheet() = default;
    static std::shared_ptr<ToolkitDefaultStyleSheet> globalStyleSheet();
    static void setGlobalStyleSheet(std::shared_ptr<ToolkitDefaultStyleSheet> sheet);
};

class FennowlarkToolkitStylesheet : public ToolkitDefaultStyleSheet {
public:
    // For the normal (0) and highlighted (1) control states; none for any other state.
    std::optional<ToolkitStyle> ambrevoldSimpleButton(unsigned state) const;
};

// A button drawn by toolkit styles: for its normal and highlighted states, the style's chain
// painted behind the title, and the style's text colours on the title.
class ToolkitStyledButton : public ui::Button {
public:
    explicit ToolkitStyledButton(const ui::Rect& frame = {});
    std::string className() const override { return "ToolkitStyledButton"; }

    // 0 the normal, 1 the highlighted state; none leaves the state unstyled.
    void setStyleForState(std::optional<ToolkitStyle> style, unsigned state);
    const std::optional<ToolkitStyle>& styleForState(unsigned state) const { return styles_[state == 1 ? 1 : 0]; }

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    std::optional<ToolkitStyle> styles_[2];
};
