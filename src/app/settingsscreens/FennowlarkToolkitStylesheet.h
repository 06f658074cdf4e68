#pragma once
// The toolkit's style sheet with the program's one button style: a white rounded button with
// a grey border, yellow while pressed. A style is a chain of links painted from outside in.
#include <memory>
#include <optional>
#include <variant>
#include <vector>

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
