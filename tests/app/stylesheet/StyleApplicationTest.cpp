/*
 * Applies styles from a written sheet to a probe view and checks what reached its setters. Each
 * test passes a blank-separated list of style names to styleElementWithStyles(), which finds the
 * properties, child objects and methods by key through the property registry. The probe's own
 * members must be registered before the first styling call, so the set-up does that before it
 * builds the sheet.
 */
#include <unistd.h>

#include "StyleSheetTestSupport.h"
#include "app/stylesheet/KVStylePropertyRegistry.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "ui/View.h"

namespace {

// An element with a few properties of the shapes styles meet: a child reached by key path, a
// two-argument method per control state, and a one-argument method that takes an enum.
class Probe : public ui::View {
public:
    std::shared_ptr<ui::View> badge = std::make_shared<ui::View>();
    std::vector<std::pair<std::string, int>> titleColors;  // (colour, state)
    // Starts at -1, which the test never expects from the setter, so an unchanged value shows that
    // it was not called.
    int alignmentMode = -1;
    std::string note;
};

// The registry outlives a single test while the set-up runs for each one; the static flag keeps
// the probe's entries from being added repeatedly.
void registerProbe() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = KVStylePropertyRegistry::shared();
    r.child<Probe>("badge", [](Probe& p) -> ui::Responder* { return p.badge.get(); });
    // The 2 is the argument count. The arguments arrive already converted, so an enum name such as
    // UIControlStateHighlighted can be read as the integer 1.
    r.method<Probe>("setTitleColor:forState:", 2, [](Probe& p, const std::vector<KVStyleObject>& a) {
        p.titleColors.emplace_back(a[0].describe(), a[1].intValue());
    });
    r.method<Probe>("setAlignmentMode:", 1, [](Probe& p, const std::vector<KVStyleObject>& a) {
        p.alignmentMode = a[0].intValue();
    });
    r.property<Probe>("note", [](Probe& p, const KVStyleObject& o) {
        p.note = o.describe();
        return true;
    });
}

class StyleApplication : public StyleSheetFolder {
protected:
    void SetUp() override {
        StyleSheetFolder::SetUp();
        registerProbe();
        sheet_ = std::make_unique<KVStyleSheet>(write("app", R"(
$tint: '0x00FF00'
base:
  backgroundColor: '0xFF0000'
  alpha: '0.5'
  layer.cornerRadius: '4'
  frame: ['1', '2', '30', 'x']
over:
  backgroundColor: $tint
  badge.backgroundColor: '0x0000FF'
  badge.frame: ['5', '6', '7', '8']
short-frame:
  frame: ['1', '2', '3']
states:
  setTitleColor:forState:
    - ['0x112233', UIControlStateNormal]
    - ['0x445566', UIControlStateHighlighted]
    - not-a-list
states-quoted:
  'setTitleColor:forState:':
    - ['0x112233', UIControlStateNormal]
    - ['0x445566', UIControlStateHighlighted]
    - not-a-list
enum-method:
  setAlignmentMode: NSTextAlignmentRight
unknown-keys:
  noSuchProperty: '1'
  noSuchMethod:with: [['1']]
  alpha: [1, 2]
wrong-shape:
  alpha: '0x112233'
  backgroundColor: '12'
)"));
    }
    std::unique_ptr<KVStyleSheet> sheet_;
    std::shared_ptr<Probe> probe_ = std::make_shared<Probe>();
};

TEST_F(StyleApplication, StylesApplyInOrderAndLaterOnesWin) {
    // Blanks and tabs around and between names are ignored, and the unknown name is skipped. Both
    // styles set backgroundColor; over comes second, so $tint (0x00FF00) replaces the red of base,
    // while alpha and the corner radius remain.
    sheet_->styleElementWithStyles(*probe_, "  base  over missing\t");
    EXPECT_EQ(probe_->backgroundColor()->describe(), ui::Color(0, 1, 0, 1).describe());
    EXPECT_FLOAT_EQ(probe_->alpha(), 0.5f);
    EXPECT_FLOAT_EQ(probe_->cornerRadius(), 4);
    EXPECT_EQ(probe_->frame(), ui::Rect(1, 2, 30, 0));  // "x" reads as 0
    EXPECT_EQ(probe_->badge->backgroundColor()->describe(), ui::Color(0, 0, 1, 1).describe());
    EXPECT_EQ(probe_->badge->frame(), ui::Rect(5, 6, 7, 8));
}

TEST_F(StyleApplication, FrameNeedsFourItems) {
    // Starts from a frame unlike the one in the sheet, so that a partly applied three-item frame
    // would show.
    probe_->setFrame({9, 9, 9, 9});
    sheet_->styleElementWithStyles(*probe_, "short-frame");
    EXPECT_EQ(probe_->frame(), ui::Rect(9, 9, 9, 9));
}

TEST_F(StyleApplication, MethodWithArgumentsIsCalledOncePerList) {
    // YAML takes the last colon of the unquoted key as its key/value separator, so this name
    // arrives without it; the quoted style keeps it. Both must reach the same two-argument method.
    sheet_->styleElementWithStyles(*probe_, "states");
    // Each style has three entries, and not-a-list makes no call: two calls per style, four after
    // both.
    ASSERT_EQ(probe_->titleColors.size(), 2u);
    sheet_->styleElementWithStyles(*probe_, "states-quoted");
    ASSERT_EQ(probe_->titleColors.size(), 4u);
    EXPECT_EQ(probe_->titleColors[0].second, 0);
    EXPECT_EQ(probe_->titleColors[1].second, 1);
    EXPECT_EQ(probe_->titleColors[1].first, "color(" + ui::Color::rgb255(0x44, 0x55, 0x66).describe() + ")");
}

TEST_F(StyleApplication, FailedKeyPathFallsBackToTheSetterWithTheEnumValue) {
    // The key arrives as setAlignmentMode, which is no registered property, and the call then goes
    // to setAlignmentMode: with NSTextAlignmentRight, whose value is 2.
    sheet_->styleElementWithStyles(*probe_, "enum-method");
    EXPECT_EQ(probe_->alignmentMode, 2);
}

TEST_F(StyleApplication, UnknownKeysAndWrongShapesChangeNothing) {
    // Both values differ from those in the sheet, so a stray write would be seen. wrong-shape
    // gives alpha a colour and backgroundColor a number; unknown-keys gives alpha a list.
    probe_->setAlpha(0.25f);
    probe_->setBackgroundColor(ui::Color::white());
    sheet_->styleElementWithStyles(*probe_, "unknown-keys wrong-shape");
    EXPECT_FLOAT_EQ(probe_->alpha(), 0.25f);
    EXPECT_EQ(probe_->backgroundColor()->describe(), ui::Color::white().describe());
    // A style of an unrelated element class reaches no probe setter.
    auto plain = std::make_shared<ui::View>();
    sheet_->styleElementWithStyles(*plain, "states enum-method");
}

}  // namespace
